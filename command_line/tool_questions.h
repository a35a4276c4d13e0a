// --help (or -h) and --version: the questions both tools answer as soon as they read one, the rest
// of the command line unread, and how: the usage text, or the tool's name and version, on stdout.
#pragma once

#include <string>

enum class ToolQuestion { none, help, version };

// The question an option's name asks, if any.
ToolQuestion toolQuestion(const std::string& name);

// Prints the answer to the question; false when there was none.
bool answerToolQuestion(ToolQuestion question, const std::string& usage, const std::string& nameAndVersion);
