# The program's entry and frame loop, run in-process with a driven clock and offline audio.
vortiq_test(driver_test
  SOURCES driver_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
  LIBS vortiq_app vortiq_scene_writer PkgConfig::SNDFILE)
