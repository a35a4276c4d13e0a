# The command line's values and the questions --help and --version, as both tools read them.
vortiq_test(command_line_values_test SOURCES command_line_values_test.cpp LIBS vortiq_command_line)
vortiq_test(tool_questions_test SOURCES tool_questions_test.cpp LIBS vortiq_command_line)
