# The message box: its layout, font and picture, and MessageBoxA with no one to see it (headless).
vortiq_test(message_box_test SOURCES message_box_test.cpp LIBS vortiq_platform)

# Boxes met and answered on an X server of the test's own, in-process, with the windowed-mode
# question of the program's own WinMain.
vortiq_test(message_box_screen_test
  SOURCES message_box_screen_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/private_x_server.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/x_screen.cpp
  LIBS vortiq_app vortiq_scene_writer X11 Xtst
  ENVIRONMENT SDL_VIDEODRIVER=x11)

# The real program's "ERROR" box on an X server of the test's own.
vortiq_test(message_box_program_test
  SOURCES message_box_program_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/child_program.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/private_x_server.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/x_screen.cpp
  LIBS vortiq_platform X11 Xtst
  LABELS e2e)
add_dependencies(message_box_program_test vortiq)
