// The preview run as a person runs it, on an X server of the test's own: its window found, its
// title (which carries its clock) read, keys typed, its picture taken; and the capture tool's
// frames and the show's decoded music to hold them to.
#pragma once

#include "tests/support/child_program.h"
#include "tests/support/private_x_server.h"
#include "tests/support/screen.h"
#include "tests/support/x_screen.h"

#include <memory>
#include <optional>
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

class PreviewSession {
public:
    // Starts the preview in `folder` with `arguments`; `recording` takes its music (SDL's disk driver).
    PreviewSession(const std::string& folder, const std::vector<std::string>& arguments, const std::string& recording,
                   const std::string& errors = "", const std::vector<std::string>& environment = {});

    bool started() const { return window != 0; }
    PreviewTitle title() const;
    // Waits until the title holds `text`; false when it did not within `seconds`.
    bool waitForTitle(const std::string& text, double seconds = 20.0) const;
    // Waits until the title holds one of `texts`.
    bool waitForAnyTitle(const std::vector<std::string>& texts, double seconds = 20.0) const;
    // Waits until the running clock is at `seconds` or later.
    bool waitForTime(double seconds, double limit = 20.0) const;
    void press(unsigned long keySym, int times = 1) const;
    // The mouse at points of the window's inside.
    void click(int x, int y) const { screen->click(window, x, y); }
    void buttonDown(int x, int y) const { screen->buttonDown(window, x, y); }
    void pointerTo(int x, int y) const { screen->pointerTo(window, x, y); }
    void buttonUp() const { screen->buttonUp(); }
    void turnWheel(int x, int y, int notches) const { screen->turnWheel(window, x, y, notches); }
    Picture picture() const;
    // The mean red, green and blue of the picture, 0 to 255.
    std::vector<double> meanColour() const;
    // The program's resident memory in KiB, from the system's record of the process.
    long residentKiB() const;
    int finish();  // Escape, then the exit code

private:
    PrivateXServer server;
    std::unique_ptr<XScreen> screen;
    std::unique_ptr<ChildProgram> program;
    XWindow window = 0;
};

// The box shows of the reload tests are lit by the global ambient light alone, a fifth of full:
// their colours are dim. Whether a mean colour has the hue, and the colour in words.
enum class Hue { red, green, blue, grey };
bool looks(const std::vector<double>& colour, Hue hue);
std::string describe(const std::vector<double>& colour);

// The capture tool's frames of the show in `folder`, at the size and 60 frames a second, from
// `from` to `to` seconds (`frames` collects them), or its one still at `still`.
bool captureFrames(const std::string& folder, int width, int height, double from, double to, const std::string& frames);
bool captureStill(const std::string& folder, int width, int height, double still, const std::string& png);
Picture captureFrame(const std::string& frames, long long frame);

// The decoded music of a show, interleaved stereo, as libsndfile gives it; and a disk recording.
std::vector<float> decodeMusic(const std::string& path);
std::vector<float> readRecording(const std::string& path);

// Where in the decoded music `recording` from frame `at` on is, searched `around` frame `near`:
// the offset of the best match of 2048 frames and the mean difference per sample there.
struct Alignment {
    long long frame = -1;
    double error = 1.0;
};
Alignment align(const std::vector<float>& recording, size_t at, const std::vector<float>& music, long long near,
                long long around);
// The frames at which the music starts again after a silence of at least `gap` frames.
std::vector<size_t> soundStarts(const std::vector<float>& recording, size_t gap);
