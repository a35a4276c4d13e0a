// The window layer on the real platform layer: a real SDL window and Mesa GL context, headless.

#include "platform/linux/control.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every box shown for a failed opening must carry this type, and every box for a failed release
// must carry shutdownBox.
constexpr UINT errorBox = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT shutdownBox = MB_OK | MB_ICONINFORMATION;

// Uses the desktop window's right and bottom edges as its width and height, which assumes the
// rectangle starts at 0,0.
void desktopSize(int* width, int* height) {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    *width = desktop.right;
    *height = desktop.bottom;
}

// Asking for the desktop's own size means the full-screen mode is one the display offers, so
// opening goes ahead without first asking about windowed mode.
bool openAtDesktopSize() {
    int width, height;
    desktopSize(&width, &height);
    return openGlWindow(width, height);
}

// Reads the most recent box, so callers must first make sure at least one box was shown.
const ShownMessageBox& lastBox() { return platformShownMessageBoxes().back(); }

// The projection gluPerspective builds, from its published formula.
std::vector<double> perspective(double fovDegrees, double aspect, double zNear, double zFar) {
    // f is the cotangent of half the field of view, because fovDegrees * pi / 360 is half the
    // angle in radians; for 45 degrees, tan(22.5°) ≈ 0.4142 and f ≈ 2.414.
    const double f = 1.0 / std::tan(fovDegrees * M_PI / 360.0);
    // Entries are in column-major order, the order glGetDoublev returns: index 11 is row 3 of
    // column 2 and index 14 is row 2 of column 3, while m[15] stays 0.
    std::vector<double> m(16, 0.0);
    m[0] = f / aspect;
    m[5] = f;
    // With zNear 0.01 and zFar 1000, this is 1000.01 / -999.99 ≈ -1.00002.
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

// The tolerance is relative to the expected entry but never below 1e-5, so entries expected to be
// zero must lie within 1e-5 of it; on a failure the entry's index is printed.
void expectMatrixNear(GLenum which, const std::vector<double>& expected) {
    GLdouble m[16];
    glGetDoublev(which, m);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << i;
}

std::vector<double> identity() {
    std::vector<double> m(16, 0.0);
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

}  // namespace

// ---- opening and its failures ----------------------------------------------------------------

struct OpeningFailure {
    // Name of the platform call made to fail while the window opens.
    const char* failingCall;
    int callsBefore;  // calls of it that go through first
    // Exact text expected in the single error box.
    const char* message;
    // When set, the window, cursor, class and display mode must already be released by the time
    // the box is shown.
    bool releasedFirst;
};

// Google Test prints a parameter through this, so only the failing call's name appears in test
// output.
void PrintTo(const OpeningFailure& f, std::ostream* os) { *os << f.failingCall; }

class OpeningFailureTest : public testing::TestWithParam<OpeningFailure> {};

TEST_P(OpeningFailureTest, ReportsAndLeavesNothingOpen) {
    const OpeningFailure& failure = GetParam();
    // Arms the failure and queues one IDOK answer for the one error box, so no box waits for a
    // real user.
    platformFailNext(failure.failingCall, failure.callsBefore);
    platformAnswerMessageBoxes({IDOK});

    EXPECT_FALSE(openAtDesktopSize());

    // Exactly one box, answered from the queue, proves the failure is reported once.
    ASSERT_EQ(platformShownMessageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().outcome, MessageBoxOutcome::queuedAnswer);
    EXPECT_EQ(lastBox().text, failure.message);
    EXPECT_EQ(lastBox().caption, "ERROR");
    EXPECT_EQ(lastBox().type, errorBox);
    // The RegisterClassA case skips these checks, because it fails before anything else is
    // created.
    if (failure.releasedFirst) {
        // The display was back in its default mode and the window gone when the user read it.
        EXPECT_FALSE(lastBox().windowExisted);
        EXPECT_FALSE(lastBox().displayModeChanged);
        // The most recent display mode change must be a reset to the default mode.
        EXPECT_TRUE(platformDisplayModeChanges().back().reset);
        EXPECT_EQ(platformCursorCount(), 0);
        EXPECT_FALSE(platformClassRegistered("OpenGL"));
    }
    // Whichever step fails, no window, current GL context or changed display mode may remain.
    EXPECT_EQ(platformWindowCount(), 0);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_FALSE(platformDisplayModeChanged());
}

// The last argument names each instance after its failing call, such as GetDC, and the call names
// are valid test-name identifiers.
INSTANTIATE_TEST_SUITE_P(
    EachFailingStep, OpeningFailureTest,
    testing::Values(OpeningFailure{"RegisterClassA", 0, "Failed to register the window class", false},
                    OpeningFailure{"CreateWindowExA", 0, "Window Creation Error.", true},
                    // The window's first device context paints it black on creation.
                    OpeningFailure{"GetDC", 1, "Can't Create A GL Device Context.", true},
                    OpeningFailure{"ChoosePixelFormat", 0, "Can't Find Suitable PixelFormat", true},
                    OpeningFailure{"SetPixelFormat", 0, "Can't Set The PixelFormat", true},
                    OpeningFailure{"wglCreateContext", 0, "Can't Create A GL Rendering Context.", true},
                    OpeningFailure{"wglMakeCurrent", 0, "Can't Activate The Rendering Context", true}),
    [](const testing::TestParamInfo<OpeningFailure>& p) { return std::string(p.param.failingCall); });

TEST(OpeningTest, DeclinedWindowedFallbackLeavesOnlyTheClass) {
    // IDNO turns down the windowed-mode question and IDOK dismisses the closing box that follows,
    // in that order.
    platformAnswerMessageBoxes({IDNO, IDOK});

    EXPECT_FALSE(openGlWindow(1234, 567));  // a size the display does not offer

    const auto& boxes = platformShownMessageBoxes();
    // Both boxes must appear in this order and with these exact texts, captions and types.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?");
    EXPECT_EQ(boxes[0].caption, "Vesk GL");
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[1].text, "Program will close now.");
    EXPECT_EQ(boxes[1].caption, "ERROR");
    EXPECT_EQ(boxes[1].type, MB_OK | MB_ICONSTOP);
    for (const ShownMessageBox& box : boxes) EXPECT_EQ(box.outcome, MessageBoxOutcome::queuedAnswer) << box.text;
    // Declining fails before any window exists but after the class is registered, and the class is
    // not unregistered.
    EXPECT_TRUE(platformClassRegistered("OpenGL"));
    EXPECT_EQ(platformWindowCount(), 0);
    // The fullscreen flag keeps its requested value when the user declines.
    EXPECT_TRUE(glWindow.fullscreen);
    // The cursor is never touched when the window never appears.
    EXPECT_EQ(platformShowCursorCalls(), 0);
}

TEST(OpeningTest, FullScreenWindowCoversTheDisplayAndHidesTheCursor) {
    int width, height;
    desktopSize(&width, &height);
    ASSERT_TRUE(openGlWindow(width, height));

    // No box at all shows that the desktop-sized mode was accepted without any question.
    EXPECT_TRUE(platformShownMessageBoxes().empty());
    EXPECT_TRUE(platformDisplayModeChanged());
    // A negative display counter means the cursor is hidden, as Windows shows it only at zero or
    // above.
    EXPECT_LT(platformCursorCount(), 0);
    auto* sdlWindow = static_cast<SDL_Window*>(platformSdlWindow(glWindow.windowHandle));
    int shownWidth, shownHeight, x, y;
    SDL_GetWindowSize(sdlWindow, &shownWidth, &shownHeight);
    SDL_GetWindowPosition(sdlWindow, &x, &y);
    EXPECT_EQ(shownWidth, width);
    EXPECT_EQ(shownHeight, height);
    // The window sits at the display's origin and is exactly the display's size.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_TRUE(platformScreenSaverHeldOff());

    // Closing must undo every part of the full-screen opening: restore the display mode, show the
    // cursor again, remove the window and unregister the class, all without a box.
    closeGlWindow();
    EXPECT_TRUE(platformShownMessageBoxes().empty());
    EXPECT_FALSE(platformDisplayModeChanged());
    EXPECT_GE(platformCursorCount(), 0);
    EXPECT_EQ(platformWindowCount(), 0);
    EXPECT_FALSE(platformClassRegistered("OpenGL"));
}

TEST(OpeningTest, AcceptedWindowedFallbackGivesAFramedWindowOfTheClientSize) {
    // IDYES accepts the windowed-mode question that the unsupported 640 x 400 size triggers.
    platformAnswerMessageBoxes({IDYES});

    ASSERT_TRUE(openGlWindow(640, 400));

    EXPECT_FALSE(glWindow.fullscreen);
    EXPECT_EQ(platformShowCursorCalls(), 0);
    auto* sdlWindow = static_cast<SDL_Window*>(platformSdlWindow(glWindow.windowHandle));
    int clientWidth, clientHeight;
    // The SDL window's size is its client area, which must equal the requested size.
    SDL_GetWindowSize(sdlWindow, &clientWidth, &clientHeight);
    EXPECT_EQ(clientWidth, 640);
    EXPECT_EQ(clientHeight, 400);
    EXPECT_EQ(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS, 0u);
    RECT frame;
    ASSERT_TRUE(GetWindowRect(glWindow.windowHandle, &frame));
    // The outer rectangle being larger in both directions shows the frame was added around the
    // client size rather than cut out of it.
    EXPECT_GT(frame.right - frame.left, 640);
    EXPECT_GT(frame.bottom - frame.top, 400);
    EXPECT_EQ(glWindow.width, 640u);
    EXPECT_EQ(glWindow.height, 400u);

    // Takes a snapshot of the mode changes so far, to show that closing a windowed window makes
    // none.
    const size_t modeChanges = platformDisplayModeChanges().size();
    closeGlWindow();
    EXPECT_EQ(platformDisplayModeChanges().size(), modeChanges);  // the display is left alone
    EXPECT_EQ(platformShowCursorCalls(), 0);
    ASSERT_EQ(platformShownMessageBoxes().size(), 1u);  // only the question
    EXPECT_EQ(platformShownMessageBoxes()[0].outcome, MessageBoxOutcome::queuedAnswer);
}

TEST(OpeningTest, LeavesTheGlDefaultsAndOneBlackFramePresented) {
    std::vector<unsigned char> presented;
    // The callback runs at each swap and reads the frame back; the buffer is filled with 0xAB
    // first, so a byte that glReadPixels failed to write cannot pass as black.
    platformOnSwap([&](int width, int height) {
        presented.assign(static_cast<size_t>(width) * height * 3, 0xAB);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, presented.data());
    });
    int width, height;
    desktopSize(&width, &height);
    ASSERT_TRUE(openGlWindow(width, height));
    // Removing the callback after opening keeps later swaps from overwriting the capture.
    platformOnSwap(nullptr);

    // Opening swaps exactly once, and every byte of that frame must be zero.
    EXPECT_EQ(platformSwapCount(), 1);
    ASSERT_FALSE(presented.empty());
    // The size is cast so the comparison uses the same signed type as the result of std::count.
    EXPECT_EQ(std::count(presented.begin(), presented.end(), 0), static_cast<long>(presented.size()));

    // From here the checks cover the GL state that opening leaves: enabled texturing and depth
    // testing, smooth shading, a less-or-equal depth test, the nicest perspective hint and the
    // model-view matrix selected.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint value;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    for (float c : clearColour) EXPECT_EQ(c, 0.0f);
    GLfloat clearDepth;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_EQ(clearDepth, 1.0f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
    if (std::string(SDL_GetCurrentVideoDriver()) != "offscreen") {  // whose surfaces are single pbuffers
        GLboolean doubleBuffered;
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        EXPECT_TRUE(doubleBuffered);
    }
    // Any depth buffer of 16 bits or more passes.
    GLint depthBits;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    // The aspect and near plane are computed in float here, so the expected matrix carries the
    // single-precision rounding of those inputs.
    expectMatrixNear(GL_PROJECTION_MATRIX,
                     perspective(45.0, static_cast<float>(width) / static_cast<float>(height), 0.01f, 1000.0));
    expectMatrixNear(GL_MODELVIEW_MATRIX, identity());
    EXPECT_EQ(glWindow.width, static_cast<unsigned>(width));
    EXPECT_EQ(glWindow.height, static_cast<unsigned>(height));
}

// ---- closing ---------------------------------------------------------------------------------

struct ReleaseFailure {
    // Name of the release call made to fail while the window closes.
    const char* failingCall;
    // Texts of the boxes expected in order; most failures give one box, but some give two.
    std::vector<std::string> messages;
};

void PrintTo(const ReleaseFailure& f, std::ostream* os) { *os << f.failingCall; }

class ReleaseFailureTest : public testing::TestWithParam<ReleaseFailure> {};

TEST_P(ReleaseFailureTest, ReportsAndGoesOnWithTheNextRelease) {
    const ReleaseFailure& failure = GetParam();
    ASSERT_TRUE(openAtDesktopSize());
    // The failure is armed only after a successful open, so it hits closing alone; two OK answers
    // cover the largest number of boxes any case shows.
    platformFailNext(failure.failingCall);
    platformAnswerMessageBoxes({IDOK, IDOK});

    closeGlWindow();

    // Collects the box texts in order, and checks that each one is a shutdown box answered from
    // the queue.
    std::vector<std::string> shown;
    for (const auto& box : platformShownMessageBoxes()) {
        shown.push_back(box.text);
        EXPECT_EQ(box.caption, "SHUTDOWN ERROR");
        EXPECT_EQ(box.type, shutdownBox);
        EXPECT_EQ(box.outcome, MessageBoxOutcome::queuedAnswer) << box.text;
    }
    EXPECT_EQ(shown, failure.messages);
    // Whichever release fails, the context handle ends up cleared and the display mode restored.
    EXPECT_EQ(glWindow.renderContext, nullptr);
    EXPECT_FALSE(platformDisplayModeChanged());
    EXPECT_FALSE(platformFailureArmed(failure.failingCall));  // the release was attempted
}

INSTANTIATE_TEST_SUITE_P(
    EachRelease, ReleaseFailureTest,
    testing::Values(ReleaseFailure{"wglMakeCurrent", {"Release Of DC And RC Failed."}},
                    ReleaseFailure{"wglDeleteContext", {"Release Rendering Context Failed."}},
                    ReleaseFailure{"ReleaseDC", {"Release Device Context Failed."}},
                    // A window that stays keeps its class registered.
                    ReleaseFailure{"DestroyWindow", {"Could Not Release hWnd.", "Could Not Unregister Class."}},
                    ReleaseFailure{"UnregisterClassA", {"Could Not Unregister Class."}}),
    [](const testing::TestParamInfo<ReleaseFailure>& p) { return std::string(p.param.failingCall); });

TEST(ClosingTest, ContextThatCannotBeMadeCurrentIsStillDeleted) {
    // The failure comes after the context is created, so the failed open must still have deleted
    // it and cleared the handle.
    platformFailNext("wglMakeCurrent");
    platformAnswerMessageBoxes({IDOK});
    ASSERT_FALSE(openAtDesktopSize());
    ASSERT_EQ(platformShownMessageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().text, "Can't Activate The Rendering Context");
    EXPECT_EQ(glWindow.renderContext, nullptr);
    EXPECT_FALSE(platformFailureArmed("wglDeleteContext"));
}

// ---- the window procedure --------------------------------------------------------------------

class WindowProcTest : public testing::Test {
protected:
    // Each test starts from a full-screen window; if opening fails, the ASSERT skips the test
    // body.
    void SetUp() override { ASSERT_TRUE(openAtDesktopSize()); }
    void TearDown() override { closeGlWindow(); }
    // Calls the window procedure directly with the open window's handle, so no message passes
    // through the queue, and returns its result.
    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) {
        return windowProc(glWindow.windowHandle, message, wParam, lParam);
    }
    // Removes every pending message up to the first WM_QUIT and returns that message's exit code;
    // messages ahead of it are thrown away without being dispatched.
    static bool quitWaiting(WPARAM* code) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                *code = message.wParam;
                return true;
            }
        }
        return false;
    }
};

TEST_F(WindowProcTest, SizeMessageSetsViewportAndProjection) {
    // MAKELPARAM puts the width in the low word and the height in the high word.
    EXPECT_EQ(send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)), 0);
    EXPECT_EQ(glWindow.width, 640u);
    EXPECT_EQ(glWindow.height, 480u);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    expectMatrixNear(GL_PROJECTION_MATRIX, perspective(45.0, 640.0f / 480.0f, 0.01f, 1000.0));

    // Minimised: 0 x 0 stores height 1 and an aspect of 0, which leaves no perspective at all.
    EXPECT_EQ(send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0)), 0);
    EXPECT_EQ(glWindow.width, 0u);
    EXPECT_EQ(glWindow.height, 1u);
    expectMatrixNear(GL_PROJECTION_MATRIX, identity());

    // Sizes are unsigned 16-bit values.
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0xFFFF, 0x8000));
    EXPECT_EQ(glWindow.width, 65535u);
    EXPECT_EQ(glWindow.height, 32768u);
}

TEST_F(WindowProcTest, KeysAreRecordedByCodeAndLargeCodesWriteNothing) {
    EXPECT_EQ(send(WM_KEYDOWN, VK_ESCAPE, 0), 0);
    // The key array is indexed by virtual-key code.
    EXPECT_TRUE(glWindow.keys[VK_ESCAPE]);
    // Bit 30 of lParam is set on a repeat, and the key stays recorded as down.
    send(WM_KEYDOWN, VK_ESCAPE, 0x40000000);  // auto-repeat
    EXPECT_TRUE(glWindow.keys[VK_ESCAPE]);
    EXPECT_EQ(send(WM_KEYUP, VK_ESCAPE, 0), 0);
    EXPECT_FALSE(glWindow.keys[VK_ESCAPE]);
    send(WM_KEYDOWN, 255, 0);
    // 255 is the highest code that is still recorded.
    EXPECT_TRUE(glWindow.keys[255]);

    // A copy is taken so that codes from 256 up to the largest WPARAM can be shown to change no
    // key, activity flag or width, while still returning 0.
    GlWindowState before = glWindow;
    for (WPARAM code : {WPARAM{256}, WPARAM{257}, WPARAM{0x10000}, ~WPARAM{0}}) {
        EXPECT_EQ(send(WM_KEYDOWN, code, 0), 0);
        EXPECT_EQ(send(WM_KEYUP, code, 0), 0);
    }
    EXPECT_EQ(std::memcmp(before.keys, glWindow.keys, sizeof(before.keys)), 0);
    EXPECT_EQ(before.active, glWindow.active);
    EXPECT_EQ(before.width, glWindow.width);

    // System keys are not recorded.
    send(WM_SYSKEYDOWN, 'A', 0);
    EXPECT_FALSE(glWindow.keys['A']);
}

TEST_F(WindowProcTest, ActivationFollowsTheMinimisedWordOnly) {
    // Only the high word, the minimised flag, decides the result: any nonzero high word makes the
    // window inactive and zero makes it active, whatever the low word's activation state.
    const struct {
        WPARAM wParam;
        bool active;
    } cases[] = {
        {MAKEWPARAM(WA_INACTIVE, 1), false},
        {MAKEWPARAM(WA_ACTIVE, 0), true},
        {MAKEWPARAM(WA_INACTIVE, 0), true},  // another window took the focus: keep drawing
        {MAKEWPARAM(WA_ACTIVE, 0xFFFF), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(WM_ACTIVATE, c.wParam, 0), 0);
        EXPECT_EQ(glWindow.active, c.active) << std::hex << c.wParam;
    }
}

TEST_F(WindowProcTest, CloseRequestPostsQuitAndKeepsTheWindow) {
    // WM_CLOSE returns 0 and posts a quit, but leaves the window in place.
    EXPECT_EQ(send(WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(platformWindowCount(), 1);
    // The code starts at 99 so the check below proves that quitWaiting wrote the quit message's
    // code of 0.
    WPARAM code = 99;
    EXPECT_TRUE(quitWaiting(&code));
    EXPECT_EQ(code, 0u);

    // The system's close command reaches WM_CLOSE through the default handling.
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    EXPECT_EQ(platformWindowCount(), 1);
    EXPECT_TRUE(quitWaiting(&code));
}

TEST_F(WindowProcTest, ScreenSaverAndMonitorPowerAreHeldOff) {
    EXPECT_TRUE(platformScreenSaverHeldOff());
    // The hold-off set while opening also turns off SDL's screen saver.
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    // Returning 0 swallows the screen saver and monitor power-off commands, so the hold-off stays
    // in place.
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);
    EXPECT_TRUE(platformScreenSaverHeldOff());

    // The same commands with low bits set are other commands: default handling lets them run.
    send(WM_SYSCOMMAND, SC_SCREENSAVE | 1, 0);
    EXPECT_FALSE(platformScreenSaverHeldOff());
}

TEST_F(WindowProcTest, OtherMessagesGetDefaultHandling) {
    // WM_DESTROY's default handling does nothing and the window stays.
    EXPECT_EQ(send(WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(platformWindowCount(), 1);
    WPARAM code;
    // No quit is posted, because the window procedure does nothing of its own for WM_DESTROY.
    EXPECT_FALSE(quitWaiting(&code));
}

// ---- through the real message pump -----------------------------------------------------------

TEST_F(WindowProcTest, EscapePressReachesTheKeysThroughThePump) {
    // A synthetic SDL key press aimed at this window's ID, which the platform pump must turn into
    // a WM_KEYDOWN for VK_ESCAPE.
    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.type = SDL_KEYDOWN;
    press.key.state = SDL_PRESSED;
    press.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(platformSdlWindow(glWindow.windowHandle)));
    press.key.keysym.sym = SDLK_ESCAPE;
    press.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&press), 1);

    MSG message;
    bool sawKeyDown = false;
    // Drains the queue, translating and dispatching each message so that the window procedure
    // records the key.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        sawKeyDown |= message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    EXPECT_TRUE(sawKeyDown);
    EXPECT_TRUE(glWindow.keys[VK_ESCAPE]);
}

TEST_F(WindowProcTest, CloseRequestThroughThePumpEndsInTheQuitMessage) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // An SDL quit event stands for the user's request to close the window.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);

    MSG message;
    bool quitTaken = false;
    // Stops at the first WM_QUIT without dispatching it; every message before it is dispatched, so
    // the close request reaches the window procedure, which posts the quit.
    while (!quitTaken && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitTaken = true;
            EXPECT_EQ(message.wParam, 0u);
        } else {
            DispatchMessageA(&message);
        }
    }
    EXPECT_TRUE(quitTaken);
    // The window still exists after the quit, because the window procedure keeps the window.
    EXPECT_EQ(platformWindowCount(), 1);
}
