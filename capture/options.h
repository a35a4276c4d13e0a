// The command line of the capture tool: what to render, at which size and rate, and where to.
#pragma once

#include "command_line/tool_questions.h"

#include <optional>
#include <string>
#include <vector>

struct CaptureOptions {
    int width = 1920;
    int height = 1080;
    int fps = 60;
    std::string out;        // MP4 file, or the PNG of --still; empty: no such output
    std::string framesDir;  // --frames: PNG frames and a WAV file instead of the MP4
    std::string sheet;      // --sheet: contact sheet PNG
    std::string showDir;    // --show: the folder to run the show in
    double from = 0.0;
    std::optional<double> to;
    std::optional<double> still;
    ToolQuestion question = ToolQuestion::none;  // --help or --version: the words after it are left unread
};

struct ParsedOptions {
    CaptureOptions options;
    std::string error;  // empty when the command line is good
};

ParsedOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();
