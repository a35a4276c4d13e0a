// Reading the command line into CaptureOptions, with one plain message for the first thing wrong.

#include "capture/options.h"

#include "command_line/command_line_values.h"

#include <cctype>

namespace {

// Upper limit for --fps.
constexpr int fastestRate = 1000;

// The test ignores case, so "Shot.PNG" counts; names under four characters are refused, while
// ".png" itself passes.
bool endsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// Checks that only hold between options, once all are read.
std::string checkCombination(CaptureOptions& options) {
    // Only a positive --from counts as given, so "--from 0" is accepted beside --still.
    if (options.still) {
        if (!options.framesDir.empty() || !options.sheet.empty() || options.to || options.from > 0.0) {
            return "--still makes one picture; it does not combine with --frames, --sheet, --from or --to";
        }
        // Returning here skips the default MP4 and the even-size rule, so a still may have an odd
        // width or height.
        if (options.out.empty() || !endsWithPng(options.out)) return "--still needs --out FILE.png";
        return "";
    }
    if (!options.out.empty() && endsWithPng(options.out)) {
        return "--out " + options.out + ": a PNG is written only with --still T";
    }
    if (!options.out.empty() && !options.framesDir.empty()) {
        return "--out and --frames are two different outputs; give one";
    }
    if (options.to && *options.to < options.from) return "--to must not come before --from";
    if (!options.sheet.empty() && !endsWithPng(options.sheet)) {
        return "--sheet " + options.sheet + ": the sheet is a PNG file";
    }
    // The default MP4 is set before the --from/--to check. Because of that order, "--from 5" alone
    // gets vortiq.mp4 and passes, while "--from 5 --sheet s.png" has an output already, gets no
    // default, and fails the check below.
    if (options.out.empty() && options.framesDir.empty() && options.sheet.empty()) options.out = "vortiq.mp4";
    if ((options.to || options.from > 0.0) && options.out.empty() && options.framesDir.empty()) {
        return "--from and --to choose part of a video; give --out or --frames too";
    }
    // The default output counts too: "--size 1001x600" with no other options fails here.
    if (!options.out.empty() && (options.width % 2 != 0 || options.height % 2 != 0)) {
        return "--size: an MP4 needs an even width and height";
    }
    return "";
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    CaptureOptions& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const OptionWord word = splitOptionWord(arguments[i]);
        const std::string& name = word.name;
        // Each word is checked for --help or --version before anything else. The first one found
        // returns at once, so later words are never checked and checkCombination does not run.
        options.question = toolQuestion(name);
        if (options.question != ToolQuestion::none) return parsed;
        static const char* const valued[] = {"--size", "--fps", "--out", "--frames", "--sheet",
                                             "--show", "--from", "--to", "--still"};
        bool known = false;
        for (const char* option : valued) known = known || name == option;
        if (!known) {
            // The rfind call tests whether the word starts with a dash, which tells a mistyped
            // option from a stray argument.
            parsed.error = name.rfind("-", 0) == 0 ? "unknown option " + name + " (see --help)"
                                                   : "unexpected argument " + name + " (see --help)";
            return parsed;
        }
        const std::optional<std::string> given = optionValue(word, arguments, &i);
        if (!given) {
            parsed.error = name + " needs a value (see --help)";
            return parsed;
        }
        const std::string& value = *given;
        double seconds = 0.0;
        long whole = 0;
        if (name == "--size") {
            if (!readSize(value, &options.width, &options.height)) {
                parsed.error = "--size " + value + ": give WxH, each from 16 to 8192 pixels";
                return parsed;
            }
        } else if (name == "--fps") {
            if (!readWhole(value, &whole) || whole < 1 || whole > fastestRate) {
                parsed.error = "--fps " + value + ": give a whole number of frames per second from 1 to 1000";
                return parsed;
            }
            options.fps = static_cast<int>(whole);
        } else if (name == "--from" || name == "--to" || name == "--still") {
            if (!readSeconds(value, &seconds)) {
                parsed.error = name + " " + value + ": give a time in seconds, 0 or more";
                return parsed;
            }
            if (name == "--from") options.from = seconds;
            if (name == "--to") options.to = seconds;
            if (name == "--still") options.still = seconds;
        } else if (value.empty()) {
            parsed.error = name + " needs a non-empty value";
            return parsed;
        } else if (name == "--out") {
            options.out = value;
        } else if (name == "--frames") {
            options.framesDir = value;
        } else if (name == "--sheet") {
            options.sheet = value;
        } else {
            // Only --show is left at this point.
            options.showDir = value;
        }
    }
    // The combination rules run only after every word is read, so the order of options on the line
    // does not matter.
    parsed.error = checkCombination(options);
    return parsed;
}

std::string usageText() {
    return "Usage: vortiq-capture [options]\n"
           "Renders the show offscreen, frame by frame at a steady rate, and writes it with its\n"
           "music as a video. The show is the one in --show DIR, else the one in the current folder\n"
           "when it holds a scene.fbx, else the show installed with the tool.\n"
           "\n"
           "  --size WxH       picture size (default 1920x1080; even for MP4)\n"
           "  --fps N          frames per second of show time (default 60)\n"
           "  --out FILE       MP4 file, H.264 and AAC, relative to where the tool was started\n"
           "                   (default vortiq.mp4 when no other output is asked for)\n"
           "  --frames DIR     PNG frames (frame_00000.png ...) and audio.wav instead of an MP4\n"
           "  --from S         leave out the frames before S seconds (the show still starts at 0)\n"
           "  --to S           stop after the first frame at or after S seconds\n"
           "  --still T --out FILE.png\n"
           "                   one picture: the frame at T seconds\n"
           "  --sheet FILE.png contact sheet: a frame every 5 s from 0 to 90 s, labelled;\n"
           "                   combines with --out or --frames\n"
           "  --show DIR       the show's folder (with scene.fbx and vortiq.ogg)\n"
           "  --help           this text\n"
           "  --version        the tool's version\n"
           "\n"
           "Exit status: 0 done, 2 bad arguments or a failure, 130 interrupted by Ctrl+C, 143 by\n"
           "SIGTERM (either way the file written so far is finished and kept).\n";
}
