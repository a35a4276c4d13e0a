# The recorded mesh drawing held to the immediate-mode reference on a real GL context: in-memory
# scenes of every kind, and the bundled show, which the normal build generates beside the tests.
vortiq_test(scene_drawing_equivalence_test
  SOURCES scene_drawing_equivalence_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/gl_test_context.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/gl_feedback.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/scene_builder.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
  LIBS vortiq_scene)
if(TARGET show_scene)
  add_dependencies(scene_drawing_equivalence_test show_scene)
endif()
