vortiq_test(window_test SOURCES window_test.cpp LIBS vortiq_window)
