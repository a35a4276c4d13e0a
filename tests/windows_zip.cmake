# The Windows zips that scripts/build-windows makes, 64-bit and 32-bit (./test builds them before
# the tests run).
vortiq_test(windows_zip_test SOURCES windows_zip_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
  LABELS windows)
target_compile_definitions(windows_zip_test PRIVATE VORTIQ_VERSION="${PROJECT_VERSION}")
