vortiq_test(paths_test SOURCES paths_test.cpp LIBS vortiq_platform)
