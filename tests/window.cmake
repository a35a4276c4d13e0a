vortiq_test(window_test SOURCES window_test.cpp LIBS vortiq_window)
vortiq_test(win32_mouse_test SOURCES win32_mouse_test.cpp LIBS vortiq_platform)
