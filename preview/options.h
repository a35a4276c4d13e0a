// The preview's command line.
#pragma once

#include "command_line/tool_questions.h"

#include <string>
#include <vector>

struct PreviewOptions {
    std::string showDir;  // empty: the current folder when it holds a scene.fbx, else the installed show
    double at = 0.0;
    bool paused = false;
    int width = 1280;
    int height = 720;
    ToolQuestion question = ToolQuestion::none;  // --help or --version: the words after it are left unread
};

struct ParsedPreviewOptions {
    PreviewOptions options;
    std::string error;  // empty when the command line is good
};

ParsedPreviewOptions parsePreviewOptions(const std::vector<std::string>& arguments);
std::string previewUsageText();
