vortiq_test(fade_test
  SOURCES fade_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/gl_test_context.cpp
  LIBS vortiq_app)
