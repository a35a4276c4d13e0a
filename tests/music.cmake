# The show's music generator: a full render, encoded and decoded again through libsndfile.
vortiq_test(music_test SOURCES music_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
  LIBS vortiq_music)
