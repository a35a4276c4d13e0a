// The real executable on a real X display (the one ./test starts), playing the bundled show:
// its window, Escape, and the whole show with its picture and recorded sound.

#include <gtest/gtest.h>
// After the test framework: X11's macros (None, Bool, ...) would rename its identifiers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* const title = "tarn - VORTIQ greetings";

// The program running in the show's folder, with the environment given.
class Program {
public:
    explicit Program(const std::vector<std::string>& environment) {
        pid = fork();
        if (pid == 0) {
            if (chdir(VORTIQ_BINARY_DIR "/show") != 0) _exit(126);
            for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
            execl(VORTIQ_BINARY_DIR "/app/vortiq", "vortiq", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit code, or -1 when the program is still running after `seconds`.
    int waitForExit(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid = -1;
    bool exited = false;
};

class XScreen {
public:
    XScreen() : display(XOpenDisplay(nullptr)) {}
    ~XScreen() {
        if (display) XCloseDisplay(display);
    }
    Display* get() const { return display; }

    // The program's mapped window, waited for up to `seconds`.
    Window findWindow(double seconds) const {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (Window found = search(DefaultRootWindow(display))) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // The program looks at Escape between frames, so the key is held as a person would.
    void holdKey(KeySym key, int milliseconds) const {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, 0);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
    }

    // The screen as a grid of mean colours, and its overall mean.
    std::vector<double> screenshot(int columns = 8, int rows = 6) const {
        XWindowAttributes root;
        XGetWindowAttributes(display, DefaultRootWindow(display), &root);
        XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, root.width, root.height, AllPlanes, ZPixmap);
        std::vector<double> cells(static_cast<size_t>(columns * rows), 0.0);
        if (!image) return cells;
        for (int y = 0; y < root.height; y += 4) {
            for (int x = 0; x < root.width; x += 4) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const double grey = ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3.0;
                cells[static_cast<size_t>((y * rows / root.height) * columns + x * columns / root.width)] += grey;
            }
        }
        const double perCell = (root.width / 4.0 / columns) * (root.height / 4.0 / rows);
        for (double& cell : cells) cell /= perCell;
        XDestroyImage(image);
        return cells;
    }

private:
    Display* display;

    Window search(Window parent) const {
        Window root, parentOut, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
                XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
                found = children[i];
            }
            if (name) XFree(name);
            if (!found) found = search(children[i]);
        }
        if (children) XFree(children);
        return found;
    }
};

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum / values.size();
}

double difference(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / a.size();
}

// The root-mean-square level of the recorded float stereo samples between two times.
double level(const std::vector<float>& samples, double from, double to) {
    const size_t begin = std::min(samples.size(), static_cast<size_t>(from * 44100) * 2);
    const size_t end = std::min(samples.size(), static_cast<size_t>(to * 44100) * 2);
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += samples[i] * samples[i];
    return end > begin ? std::sqrt(sum / (end - begin)) : 0.0;
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (./test starts one)";
        ASSERT_TRUE(display.get()) << "cannot open the display";
        ASSERT_EQ(access(VORTIQ_BINARY_DIR "/show/scene.fbx", R_OK), 0) << "the show has not been built";
    }
    XScreen display;
};

}  // namespace

TEST_F(ProgramTest, OpensABorderlessWindowCoveringTheScreenAndEndsOnEscape) {
    Program program({"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    const Window window = display.findWindow(20.0);
    ASSERT_NE(window, 0u) << "no window titled \"" << title << "\"";

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display.get(), window, &attributes));
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(attributes.width, DisplayWidth(display.get(), DefaultScreen(display.get())));
    EXPECT_EQ(attributes.height, DisplayHeight(display.get(), DefaultScreen(display.get())));

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    display.holdKey(XK_Escape, 400);
    // The key's message was the last one taken: its code is the exit code.
    EXPECT_EQ(program.waitForExit(10.0), 0x1B);
    EXPECT_EQ(display.findWindow(0.5), 0u);
}

TEST_F(ProgramTest, PlaysTheWholeShowToItsEndWithItsMusic) {
    char recording[] = "/tmp/vortiq-audio-XXXXXX";
    const int file = mkstemp(recording);
    ASSERT_GE(file, 0);
    close(file);
    const auto started = Clock::now();
    Program program({"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk", std::string("SDL_DISKAUDIOFILE=") + recording});
    ASSERT_NE(display.findWindow(20.0), 0u);

    std::vector<std::vector<double>> shots;
    for (double at : {2.5, 30.0, 67.0, 85.0}) {
        std::this_thread::sleep_until(started + std::chrono::duration<double>(at));
        shots.push_back(display.screenshot());
    }
    EXPECT_EQ(program.waitForExit(40.0), 0);

    for (size_t i = 0; i < shots.size(); ++i) {
        EXPECT_GT(mean(shots[i]), 8.0) << "screenshot " << i << " is black";
        for (size_t j = 0; j < i; ++j) EXPECT_GT(difference(shots[i], shots[j]), 4.0) << "screenshots " << j << " and " << i;
    }

    // The disk driver recorded the output as float stereo at 44.1 kHz from the clock's start.
    std::ifstream in(recording, std::ios::binary | std::ios::ate);
    std::vector<float> samples(static_cast<size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    unlink(recording);
    // The disk driver may fall behind real time on a busy machine, so times are taken back from
    // the recording's end, which is the show's end (94 s): the last seconds are the fade-out.
    const double end = samples.size() / 2 / 44100.0;
    ASSERT_GT(end, 80.0) << "the music did not play through the show";
    const double full = level(samples, 50.0, end - 6.0);
    EXPECT_GT(full, 0.05) << "the music is not playing at full level";
    EXPECT_GT(level(samples, end - 8.0, end - 5.0), 0.7 * full);  // still full before 90 s
    EXPECT_LT(level(samples, end - 1.0, end - 0.5), 0.6 * full);  // about a quarter by 93 s
    EXPECT_LT(level(samples, end - 0.2, end), 0.15 * full);       // silent by 94 s
}
