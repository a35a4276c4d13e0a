/*
 * Drives a preview from the outside through its title. A polling helper asks a condition until it
 * holds or a deadline passes, and the title's clock is parsed into seconds and a paused flag. The
 * scripted steps type keys through the subclass's press, wait on the title, and collect pictures.
 * Every check reads the title again through titleText, so each result follows what the subclass
 * reports at that moment.
 */
#include "tests/support/running_preview.h"

#include "tests/support/preview_files.h"

#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Asks `done` every `poll` until it says yes; false when it did not within `seconds`.
template <class Done>
bool waitUntil(Done done, double seconds, std::chrono::milliseconds poll) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // The condition is asked at least once, even when `seconds` is zero. After the sleep that
    // crosses the deadline, it is not asked again.
    do {
        if (done()) return true;
        std::this_thread::sleep_for(poll);
    } while (Clock::now() < deadline);
    return false;
}

}  // namespace

std::string clockText(double seconds) {
    // The time is rounded to whole milliseconds first, so all three fields agree. For example,
    // 67.05 s becomes 67050 and prints as 01:07.050.
    const long long millis = std::llround(seconds * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", millis / 60000, millis / 1000 % 60, millis % 1000);
    return text;
}

PreviewTitle readPreviewTitle(const std::string& title) {
    PreviewTitle read;
    read.text = title;
    int minutes = 0, seconds = 0, millis = 0;
    char state[16] = {};
    // All four fields must match; otherwise time stays -1 and paused stays false. For example,
    // "vortiq-preview 01:07.050 paused" gives 67.05 and paused true. The state word is cut at 15
    // characters.
    if (std::sscanf(title.c_str(), "vortiq-preview %d:%d.%d %15s", &minutes, &seconds, &millis, state) == 4) {
        read.time = minutes * 60.0 + seconds + millis / 1000.0;
        read.paused = std::string(state) == "paused";
    }
    return read;
}

bool RunningPreview::waitForAnyTitle(const std::vector<std::string>& texts, double seconds) const {
    return waitUntil(
        [&] {
            const std::string title = titleText();
            for (const std::string& text : texts)
                if (title.find(text) != std::string::npos) return true;
            return false;
        },
        seconds, std::chrono::milliseconds(20));
}

bool RunningPreview::waitForTitleWithout(const std::string& text, double seconds) const {
    return waitUntil([&] { return titleText().find(text) == std::string::npos; }, seconds, std::chrono::milliseconds(20));
}

bool RunningPreview::waitForTime(double seconds, double limit) const {
    return waitUntil([&] { return title().time >= seconds; }, limit, std::chrono::milliseconds(10));
}

testing::AssertionResult RunningPreview::lookPaused(double time, double settle, std::vector<Seen>& seen,
                                                    bool hideOverlay) const {
    // The title must show this exact clock followed by "paused", so a preview paused at another
    // time fails here and reports its title.
    if (!waitForTitle(clockText(time) + " paused")) {
        return testing::AssertionFailure() << "wanted " << clockText(time) << ", the title is " << titleText();
    }
    if (hideOverlay) press(XK_Tab);
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    seen.push_back({time, picture()});
    // The second Tab restores the overlay, so later steps see the preview as it was.
    if (hideOverlay) press(XK_Tab);
    return testing::AssertionSuccess();
}

testing::AssertionResult RunningPreview::walkIntoTheCameraPause(double settle, std::vector<Seen>& seen) const {
    // The waits that follow expect 67 s after the seven Right presses and 67.05 s after the three
    // "." presses.
    press(XK_Right, 7);
    if (testing::AssertionResult looked = lookPaused(67.0, settle, seen); !looked) return looked;
    press(XK_period, 3);
    return lookPaused(67.05, settle, seen);
}

testing::AssertionResult RunningPreview::refusesBrokenMusicThenTakes(const std::string& file, const std::string& music,
                                                                     double& takenAt) const {
    // The file is overwritten with twenty thousand copies of one byte, which the preview must
    // refuse and name in its title.
    writeOver(file, std::string(20000, '\x5a'));
    if (!waitForTitle(" - vortiq.ogg: ")) return testing::AssertionFailure() << "broken music not named: " << titleText();
    writeOver(file, music);
    if (!waitForTitleWithout("vortiq.ogg")) return testing::AssertionFailure() << "new music not taken: " << titleText();
    // This is read just after the title stops naming the file, so it is the clock shortly after
    // the new music was taken.
    takenAt = title().time;
    return testing::AssertionSuccess();
}

testing::AssertionResult RunningPreview::reloadWithR(const std::string& errors, std::size_t times) const {
    for (std::size_t reload = 1; reload <= times; ++reload) {
        press(XK_r);
        // The count asked for is reload + 1 because the first load was already told once. After
        // the first R two lines are wanted, and after the second, three.
        if (!waitForLines(errors, "scene.fbx loaded", reload + 1)) return testing::AssertionFailure() << "reload " << reload;
    }
    return testing::AssertionSuccess();
}
