# The program heard in real time on a private PulseAudio server, with a CPU hog on every core. It
# needs the whole machine: any other test running beside it would take the hog's part and be
# slowed by it in turn.
vortiq_test(realtime_audio_test
  SOURCES realtime_audio_test.cpp support/child_program.cpp support/heard_music.cpp support/pulse_server.cpp
  LIBS PkgConfig::SNDFILE
  LABELS e2e
  RUN_SERIAL)
add_dependencies(realtime_audio_test vortiq show_music)

# How those tests read a recording, on made-up music.
vortiq_test(heard_music_test SOURCES heard_music_test.cpp support/heard_music.cpp LIBS PkgConfig::SNDFILE)
