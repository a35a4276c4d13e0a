// The questions --help and --version as both tools tell them from other options and answer them.

#include "command_line/tool_questions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Only exact, case-sensitive names ask: "-h" is help while "-v" is no question, and "--helpful" or
// "help" ask nothing.
TEST(ToolQuestions, OnlyTheWholeNamesAsk) {
    struct Case {
        std::string name;
        ToolQuestion question;
    };
    for (const Case& c : std::vector<Case>{
             {"--help", ToolQuestion::help},
             {"-h", ToolQuestion::help},
             {"--version", ToolQuestion::version},
             {"-v", ToolQuestion::none},
             {"--helpful", ToolQuestion::none},
             {"help", ToolQuestion::none},
             {"--Help", ToolQuestion::none},
             {"", ToolQuestion::none},
         }) {
        SCOPED_TRACE("\"" + c.name + "\"");
        EXPECT_EQ(toolQuestion(c.name), c.question);
    }
}

TEST(ToolQuestions, TheAnswerGoesToStandardOutput) {
    struct Case {
        ToolQuestion question;
        bool answered;
        std::string printed;
    };
    for (const Case& c : std::vector<Case>{
             {ToolQuestion::help, true, "Usage: tool\n  --help\n"},
             {ToolQuestion::version, true, "tool 1.2.3\n"},
             {ToolQuestion::none, false, ""},
         }) {
        // The enum is cast to int so that the trace can print it.
        SCOPED_TRACE(static_cast<int>(c.question));
        // The expected text shows the version line gaining a newline while the usage text is
        // printed exactly as given.
        testing::internal::CaptureStdout();
        const bool answered = answerToolQuestion(c.question, "Usage: tool\n  --help\n", "tool 1.2.3");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(answered, c.answered);
    }
}
