# The real executable with the bundled show, on the X display that ./test starts.
vortiq_test(program_test
  SOURCES program_test.cpp support/child_program.cpp support/x_screen.cpp
  LIBS X11 Xtst
  LABELS e2e)
add_dependencies(program_test vortiq show_scene show_music)
