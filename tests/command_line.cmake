# The values on the tools' command lines, read by the one module both tools use.
vortiq_test(command_line_values_test SOURCES command_line_values_test.cpp LIBS vortiq_command_line)
