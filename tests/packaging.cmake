# The release's Debian package (dist/, made by scripts/release), installed, tried and removed. It
# needs the release, root (dpkg -i) and the X display of ./test; without them it is skipped, or
# fails in CI. It runs alone: its programs' windows have the same title as the other end-to-end
# tests' windows.
add_executable(package_test package_test.cpp support/box_show.cpp support/child_program.cpp support/test_images.cpp support/working_directory.cpp support/x_screen.cpp)
target_link_libraries(package_test PRIVATE GTest::gtest vortiq_scene_writer X11 Xtst)
target_compile_definitions(package_test PRIVATE VORTIQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VORTIQ_BINARY_DIR="${CMAKE_BINARY_DIR}"
                                                VORTIQ_VERSION="${PROJECT_VERSION}")
# The installed capture tool's frame is held to this build's.
add_dependencies(package_test vortiq-capture show_scene)
# One process for the whole suite: the package is installed once, the tests run in order.
add_test(NAME package COMMAND package_test)
set_tests_properties(package PROPERTIES
  LABELS e2e
  RUN_SERIAL TRUE
  TIMEOUT 600
  SKIP_RETURN_CODE 77)
