// Reading the preview's command line, with one plain message for the first thing wrong.

#include "preview/options.h"

#include "preview/preview_clock.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

constexpr long smallestSide = 16;
constexpr long largestSide = 8192;

bool readSeconds(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(*value) && *value >= 0.0 && *value <= showEnd;
}

bool readWhole(const std::string& text, long* value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool readSize(const std::string& text, int* width, int* height) {
    const auto cross = text.find('x');
    if (cross == std::string::npos) return false;
    long w = 0, h = 0;
    if (!readWhole(text.substr(0, cross), &w) || !readWhole(text.substr(cross + 1), &h)) return false;
    if (w < smallestSide || h < smallestSide || w > largestSide || h > largestSide) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

}  // namespace

ParsedPreviewOptions parsePreviewOptions(const std::vector<std::string>& arguments) {
    ParsedPreviewOptions parsed;
    PreviewOptions& options = parsed.options;
    bool folderGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string attached;
        bool hasAttached = false;
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            attached = name.substr(equals + 1);
            hasAttached = true;
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            return parsed;
        }
        if (name == "--version") {
            options.version = true;
            return parsed;
        }
        if (name == "--paused" && !hasAttached) {
            options.paused = true;
            continue;
        }
        if (name == "--") {
            if (i + 2 != arguments.size() || folderGiven) {
                parsed.error = "give one show folder after -- (see --help)";
                return parsed;
            }
            options.showDir = arguments[i + 1];
            return parsed;
        }
        if (name == "--at" || name == "--size") {
            if (!hasAttached && i + 1 == arguments.size()) {
                parsed.error = name + " needs a value (see --help)";
                return parsed;
            }
            const std::string value = hasAttached ? attached : arguments[++i];
            if (name == "--at" && !readSeconds(value, &options.at)) {
                parsed.error = "--at " + value + ": give a time in seconds from 0 to 94";
                return parsed;
            }
            if (name == "--size" && !readSize(value, &options.width, &options.height)) {
                parsed.error = "--size " + value + ": give WxH, each from 16 to 8192 pixels";
                return parsed;
            }
            continue;
        }
        if (name.rfind("-", 0) == 0) {
            parsed.error = "unknown option " + name + " (see --help)";
            return parsed;
        }
        if (folderGiven) {
            parsed.error = "unexpected argument " + name + ": give one show folder (see --help)";
            return parsed;
        }
        options.showDir = name;
        folderGiven = true;
    }
    return parsed;
}

std::string previewUsageText() {
    return "Usage: vortiq-preview [options] [DIR]\n"
           "Plays the show in a window on a clock you control, and shows every change to its files\n"
           "as soon as they are saved. The show is the one in DIR, else the one in the current folder\n"
           "when it holds a scene.fbx, else the installed show.\n"
           "\n"
           "  --at SECONDS   start at this time of the show (0 to 94)\n"
           "  --paused       start paused\n"
           "  --size WxH     the window's inside size (default 1280x720)\n"
           "  --help         this text\n"
           "  --version      the preview's version\n"
           "\n"
           "Keys:\n"
           "  Space              pause or play (picture and music)\n"
           "  Left, Right        1 s back or on\n"
           "  Page Up, Page Down 10 s back or on\n"
           "  Home, End          to 0 s, to 90 s (the fade-out)\n"
           "  , and .            one frame (1/60 s) back or on, while paused\n"
           "  [ and ]            the loop's start or end at the present time\n"
           "  L                  looping on or off\n"
           "  R                  reload the scene, its textures and the music now\n"
           "  Tab                show or hide the overlay and the timeline\n"
           "  Escape             quit\n"
           "\n"
           "Mouse: a click or a drag on the timeline (along the window's bottom with the overlay,\n"
           "0 to 94 s) moves the picture there; the wheel over the picture steps one frame while paused.\n"
           "\n"
           "The scene.fbx, the textures it names and vortiq.ogg are watched: a saved change is shown\n"
           "within about half a second, at the same time. A file that cannot be used leaves the last\n"
           "good one on screen, and the title says what is wrong with it.\n"
           "\n"
           "Exit status: 0 when closed, 2 bad arguments or no show to open.\n";
}
