# The Windows zip that scripts/build-windows makes (./test builds it before the tests run).
vortiq_test(windows_zip_test SOURCES windows_zip_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
  LABELS windows)
target_compile_definitions(windows_zip_test PRIVATE VORTIQ_VERSION="${PROJECT_VERSION}")
