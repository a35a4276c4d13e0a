# The music layer, heard through SDL's disk driver: each test points SDL_DISKAUDIOFILE at a file of its own.
vortiq_test(audio_test SOURCES audio_test.cpp LIBS vortiq_platform ENVIRONMENT "SDL_AUDIODRIVER=disk")
