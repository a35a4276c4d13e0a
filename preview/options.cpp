// Reading the preview's command line, with one plain message for the first thing wrong.

#include "preview/options.h"

#include "preview/preview_clock.h"

#include "command_line/command_line_values.h"

// Reads the words left to right and returns at the first error, at --help or --version, or at --;
// a word after those is never read.
ParsedPreviewOptions parsePreviewOptions(const std::vector<std::string>& arguments) {
    ParsedPreviewOptions parsed;
    PreviewOptions& options = parsed.options;
    bool folderGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const OptionWord word = splitOptionWord(arguments[i]);
        const std::string& name = word.name;
        // Checked for every word before its other meanings, so --help after good words wins, but a
        // bad word before it is reported instead.
        options.question = toolQuestion(name);
        if (options.question != ToolQuestion::none) return parsed;
        // "--paused" with an attached value is not taken here; it falls through to the
        // unknown-option error.
        if (name == "--paused" && !word.attached) {
            options.paused = true;
            continue;
        }
        if (name == "--") {
            // -- must be followed by exactly one word, the last one. For example, ["--", "show"]
            // has i = 0 and size 2, so it passes, while a lone "--" or a folder given earlier is
            // an error.
            if (i + 2 != arguments.size() || folderGiven) {
                parsed.error = "give one show folder after -- (see --help)";
                return parsed;
            }
            // A word after -- is the folder even when it starts with "-".
            options.showDir = arguments[i + 1];
            return parsed;
        }
        if (name == "--at" || name == "--size") {
            // Gets the address of the loop index, so reading a value may move the index on.
            const std::optional<std::string> given = optionValue(word, arguments, &i);
            if (!given) {
                parsed.error = name + " needs a value (see --help)";
                return parsed;
            }
            const std::string& value = *given;
            // Besides readSeconds' own checks, a time past showEnd (94) is refused; the message's
            // range must follow showEnd.
            if (name == "--at" && (!readSeconds(value, &options.at) || options.at > showEnd)) {
                parsed.error = "--at " + value + ": give a time in seconds from 0 to 94";
                return parsed;
            }
            // The message's 16 to 8192 range must match what readSize accepts.
            if (name == "--size" && !readSize(value, &options.width, &options.height)) {
                parsed.error = "--size " + value + ": give WxH, each from 16 to 8192 pixels";
                return parsed;
            }
            continue;
        }
        // Any remaining word starting with "-", a lone "-" included, is refused.
        if (name.rfind("-", 0) == 0) {
            parsed.error = "unknown option " + name + " (see --help)";
            return parsed;
        }
        // Only one folder may be given; a second one is an error.
        if (folderGiven) {
            parsed.error = "unexpected argument " + name + ": give one show folder (see --help)";
            return parsed;
        }
        options.showDir = name;
        folderGiven = true;
    }
    // Without a folder, showDir stays empty and the default search in the usage text applies.
    return parsed;
}

// The numbers here (94, 90, 1280x720, 1/60) repeat showEnd, fadeOutAt, the PreviewOptions defaults
// and previewFramesPerSecond, and must follow them when they change.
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
