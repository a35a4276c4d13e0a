// Telling which option asks the tool about itself, and answering it.

#include "command_line/tool_questions.h"

#include <cstdio>

ToolQuestion toolQuestion(const std::string& name) {
    // Only exact names match. Help has the short form -h, but version has none.
    if (name == "--help" || name == "-h") return ToolQuestion::help;
    if (name == "--version") return ToolQuestion::version;
    return ToolQuestion::none;
}

bool answerToolQuestion(ToolQuestion question, const std::string& usage, const std::string& nameAndVersion) {
    if (question == ToolQuestion::help) std::fputs(usage.c_str(), stdout);
    if (question == ToolQuestion::version) std::printf("%s\n", nameAndVersion.c_str());
    // Returns true exactly when something was printed. ToolQuestion::none prints nothing.
    return question != ToolQuestion::none;
}
