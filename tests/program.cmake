# The real executable with the bundled show, on the X display that ./test starts: one case at a
# time, since each looks for the program's window on the whole screen.
vortiq_test(program_test
  SOURCES program_test.cpp support/child_program.cpp support/heard_music.cpp support/music_level.cpp support/x_screen.cpp
  LIBS X11 Xtst SndFile::sndfile
  LABELS e2e
  RESOURCE_LOCK test_display)
add_dependencies(program_test vortiq show_scene show_music)
