# The scene layer on a real GL context (llvmpipe through SDL's offscreen driver), with real imports
# of FBX files written by the scene writer and real image decoding.
set(scene_test_support
  ${CMAKE_CURRENT_SOURCE_DIR}/support/gl_test_context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/gl_feedback.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/scene_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp)

foreach(area loading texture_cache material node_renderer camera_path)
  vortiq_test(scene_${area}_test SOURCES scene_${area}_test.cpp ${scene_test_support}
              LIBS vortiq_scene vortiq_scene_writer)
endforeach()
