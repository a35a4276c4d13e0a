// The platform layer's control surface for tests and tools (never included by the program itself):
// make a named call fail, answer message boxes, read back what was shown, drive the clock,
// and watch presented frames.
#pragma once

#include "platform/linux/win32.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- failures --------------------------------------------------------------------------------

// The next call of the named function ("RegisterClassA", "CreateWindowExA", "GetDC",
// "ChoosePixelFormat", "SetPixelFormat", "wglCreateContext", "wglMakeCurrent", "wglDeleteContext",
// "ReleaseDC", "DestroyWindow", "UnregisterClassA", "ChangeDisplaySettingsA", ...)
// fails as that function reports failure, after `skip` calls of it have gone through.
// Each named failure is used once.
void platformFailNext(const std::string& function, int skip = 0);
// True when the named failure was armed and then used (or forgotten by platformReset).
bool platformFailureArmed(const std::string& function);

// ---- message boxes ---------------------------------------------------------------------------

// How a box got its answer: from the answers queued below, from the user in a box on the
// screen, or from no one, because no box could be shown (no display, or a video driver that
// draws off screen): then the text went to stderr only and the answer is IDNO or IDOK.
enum class MessageBoxOutcome { queuedAnswer, answeredOnScreen, notShown };

struct ShownMessageBox {
    std::string text;
    std::string caption;
    UINT type;
    bool windowExisted;       // a window of the layer existed when the box was shown
    bool displayModeChanged;  // the display was in a changed mode when the box was shown
    MessageBoxOutcome outcome;
    int answer;
};

// Answers for the next message boxes, in order; a box with no answer queued is shown on the
// screen for the user to answer.
void platformAnswerMessageBoxes(const std::vector<int>& answers);
const std::vector<ShownMessageBox>& platformShownMessageBoxes();

// ---- display, cursor, windows ----------------------------------------------------------------

struct DisplayModeChange {
    bool reset;  // ChangeDisplaySettingsA(nullptr, 0)
    DWORD width, height, bitsPerPel;
    LONG result;
};
const std::vector<DisplayModeChange>& platformDisplayModeChanges();
bool platformDisplayModeChanged();  // a mode other than the default is in force
int platformCursorCount();           // ShowCursor's display counter: the cursor shows at >= 0
int platformShowCursorCalls();
int platformWindowCount();
bool platformClassRegistered(const std::string& className);
bool platformScreenSaverHeldOff();

// The desktop's size as GetWindowRect(GetDesktopWindow()) reports it; 0 x 0 returns to the
// display's own size.
void platformSetDesktopSize(int width, int height);

// The underlying SDL window of a layer window (an SDL_Window*), for tests that inspect it.
void* platformSdlWindow(HWND window);

// ---- clock and frames ------------------------------------------------------------------------

// Replaces the performance counter by a source of counts at the given frequency; an empty source
// returns to the real monotonic clock.
void platformSetClock(std::function<std::int64_t()> counter, std::int64_t frequency);

// Called by every SwapBuffers on the device context, before the buffers swap (so the back buffer
// still holds the frame being presented), with the window's client size.
void platformOnSwap(std::function<void(int width, int height)> onSwap);
int platformSwapCount();
