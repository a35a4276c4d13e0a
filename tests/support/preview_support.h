// The preview run as a person runs it, on an X server of the test's own: its window found, its
// title read, keys typed and the mouse moved, its picture taken; and the capture tool's frames and
// the show's decoded music to hold the preview to, natively and under Wine.
#pragma once

#include "tests/support/child_program.h"
#include "tests/support/private_x_server.h"
#include "tests/support/running_preview.h"
#include "tests/support/screen.h"
#include "tests/support/x_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The preview natively, on an X server of the test's own.
class PreviewSession : public RunningPreview {
public:
    // Starts the preview in `folder` with `arguments`; `recording` takes its music (SDL's disk driver).
    PreviewSession(const std::string& folder, const std::vector<std::string>& arguments, const std::string& recording,
                   const std::string& errors = "", const std::vector<std::string>& environment = {});

    bool started() const { return window != 0; }
    std::string titleText() const override;
    void press(unsigned long keySym, int times = 1) const override;
    // The mouse at points of the window's inside.
    void click(int x, int y) const { screen->click(window, x, y); }
    void buttonDown(int x, int y) const { screen->buttonDown(window, x, y); }
    void pointerTo(int x, int y) const { screen->pointerTo(window, x, y); }
    void buttonUp() const { screen->buttonUp(); }
    void turnWheel(int x, int y, int notches) const { screen->turnWheel(window, x, y, notches); }
    Picture picture() const override;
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

// A test of the preview with a folder of its own for what it writes, named for its suite and the
// process, removed after it.
class PreviewWorkTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path work;
};

// The same on the bundled show, which the build makes (showFolder).
class BundledShowPreviewTest : public PreviewWorkTest {
protected:
    void SetUp() override;

    const std::string showFolder = VORTIQ_BINARY_DIR "/show";
};

// The music's frames a second, and the audio device buffer the audio layer asks for: the music is
// mixed up to a buffer ahead of the picture's clock.
constexpr int musicRate = 44100;
constexpr long long deviceBufferFrames = 8192;
// The bound the tests hold the preview's pictures to against the capture tool's frames, compared
// in 8-pixel blocks.
constexpr double sameFrame = 6.0;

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
// A show's music and the preview's recording of it, decoded, with the recording's frames where
// music begins after a tenth of a second's silence or more.
struct HeardPreview {
    std::vector<float> music;
    std::vector<float> recording;
    std::vector<size_t> starts;
};
HeardPreview hearPreview(const std::string& music, const std::string& recording);
// Where the music heard from frame `at` of `recording` is in `music`, looked for within four device
// buffers of `expected`; printed, with `what` heard.
Alignment musicHeardFrom(const std::vector<float>& recording, size_t at, const std::vector<float>& music,
                         long long expected, const std::string& what);
// The preview's recording after a drag of the timeline let go at `seconds`: silent while the pointer
// held the picture, then the show's `music` from `seconds` within a device buffer, each sample within
// `largestError` on average; `what` names it in what is printed.
void expectMusicAfterTheDragFrom(const std::string& music, const std::string& recording, double seconds,
                                 double largestError, const std::string& what);
// The frames at which the music starts again after a silence of at least `gap` frames.
std::vector<size_t> soundStarts(const std::vector<float>& recording, size_t gap);
