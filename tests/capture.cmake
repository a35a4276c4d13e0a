# The capture tool, run as a program on the bundled show and on shows the test writes.
vortiq_test(capture_test
  SOURCES capture_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/box_show.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/child_program.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
  LIBS vortiq_scene_writer PkgConfig::DevIL PkgConfig::SNDFILE util
  LABELS e2e)
target_compile_definitions(capture_test PRIVATE CAPTURE_TOOL="$<TARGET_FILE:vortiq-capture>"
                                                VORTIQ_VERSION="${PROJECT_VERSION}")
add_dependencies(capture_test vortiq-capture show_scene show_music)
