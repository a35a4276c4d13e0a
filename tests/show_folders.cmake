# The Linux programs from show folders of any name: the capture tool headless, and the launcher
# with the program on the X display that ./test starts, one case at a time like the other tests
# that look at the whole screen.
include(${CMAKE_SOURCE_DIR}/packaging/layout.cmake)
file(RELATIVE_PATH programFromLauncher /${vortiq_launcher_dir} /${vortiq_program_dir})
vortiq_test(show_folders_test
  SOURCES show_folders_test.cpp support/child_program.cpp support/heard_music.cpp support/music_level.cpp support/working_directory.cpp
          support/x_screen.cpp
  LIBS X11 Xtst SndFile::sndfile
  LABELS e2e
  RESOURCE_LOCK test_display)
target_compile_definitions(show_folders_test PRIVATE CAPTURE_TOOL="$<TARGET_FILE:vortiq-capture>"
  PROGRAM="$<TARGET_FILE:vortiq>" LAUNCHER="${CMAKE_BINARY_DIR}/packaging/vortiq"
  PROGRAM_FROM_LAUNCHER="${programFromLauncher}")
add_dependencies(show_folders_test vortiq vortiq-capture show_scene show_music)
