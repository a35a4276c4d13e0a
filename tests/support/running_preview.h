// A running preview as its tests drive it, natively or under Wine: its title (which carries its
// clock) read and waited for, keys typed, its picture taken, and pictures of it paused at chosen
// times to hold to the capture tool's frames.
#pragma once

#include "tests/support/screen.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

struct PreviewTitle {
    double time = -1.0;
    bool paused = false;
    std::string text;
};

PreviewTitle readPreviewTitle(const std::string& title);
// "01:07.050", as the preview writes a time.
std::string clockText(double seconds);

// The preview's picture at a time on its clock.
struct Seen {
    double time;
    Picture picture;
};

class RunningPreview {
public:
    // `waitSeconds`: how long the waits give the preview unless told otherwise.
    explicit RunningPreview(double waitSeconds) : patience(waitSeconds) {}
    virtual ~RunningPreview() = default;

    virtual std::string titleText() const = 0;
    virtual void press(unsigned long keySym, int times = 1) const = 0;
    virtual Picture picture() const = 0;

    PreviewTitle title() const { return readPreviewTitle(titleText()); }
    // Wait until the title holds `text`, one of `texts`, or no longer `text`; false when it did not
    // within `seconds`.
    bool waitForTitle(const std::string& text) const { return waitForTitle(text, patience); }
    bool waitForTitle(const std::string& text, double seconds) const { return waitForAnyTitle({text}, seconds); }
    bool waitForAnyTitle(const std::vector<std::string>& texts) const { return waitForAnyTitle(texts, patience); }
    bool waitForAnyTitle(const std::vector<std::string>& texts, double seconds) const;
    bool waitForTitleWithout(const std::string& text) const { return waitForTitleWithout(text, patience); }
    bool waitForTitleWithout(const std::string& text, double seconds) const;
    // Waits until the running clock is at `seconds` or later.
    bool waitForTime(double seconds) const { return waitForTime(seconds, patience); }
    bool waitForTime(double seconds, double limit) const;

    // Waits for the title of the preview paused at `time`, then adds its picture to `seen` once the
    // window had `settle` seconds to draw it; with `hideOverlay`, Tab takes the overlay off for the
    // picture and lays it on again.
    testing::AssertionResult lookPaused(double time, double settle, std::vector<Seen>& seen,
                                        bool hideOverlay = false) const;
    // From 60 s paused, Right seven times and "." three times: into the camera's pause (65 to 70 s),
    // where the picture depends on the whole path of the show's frames before it. Looks at 67 s and
    // at 67.05 s, as lookPaused.
    testing::AssertionResult walkIntoTheCameraPause(double settle, std::vector<Seen>& seen) const;
    // R pressed `times` times, each once the reload before it is told on `errors`, the preview's
    // standard error, which told the first load already.
    testing::AssertionResult reloadWithR(const std::string& errors, std::size_t times) const;
    // Broken bytes saved over the music at `file`, then `music`: the title names the broken file,
    // and then no longer. `takenAt`: the clock when the new music was taken.
    testing::AssertionResult refusesBrokenMusicThenTakes(const std::string& file, const std::string& music,
                                                         double& takenAt) const;

private:
    double patience;
};
