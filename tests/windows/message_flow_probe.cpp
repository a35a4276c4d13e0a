// The message-flow probe: the window layer's own sources driven through the show's endings, with
// every message its window procedure receives written to a log. Built for Windows and for Linux,
// it shows where our Linux layer departs from the real system.
//   message_flow_probe LOG_FILE

#include "tests/windows/probe_actions.h"

// The layer's window procedure is compiled here under another name: the recording procedure
// below takes its place in the window class and hands every message on to it.
#define windowProc layerWindowProc
#include "window/window_proc.cpp"
#undef windowProc

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::FILE* logFile = nullptr;

void note(const std::string& line) {
    std::fprintf(logFile, "%s\n", line.c_str());
    std::fflush(logFile);
}

std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// A mouse message's point: two signed words.
std::string point(LPARAM lParam) {
    const DWORD words = static_cast<DWORD>(lParam);
    return std::to_string(static_cast<short>(LOWORD(words))) + "," + std::to_string(static_cast<short>(HIWORD(words)));
}

std::string describe(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto low = LOWORD(static_cast<std::uintptr_t>(lParam));
    const auto high = HIWORD(static_cast<std::uintptr_t>(lParam));
    switch (message) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_SIZE: return "WM_SIZE " + std::to_string(wParam) + " " + std::to_string(low) + "x" + std::to_string(high);
    case WM_ACTIVATE:
        return "WM_ACTIVATE " + std::to_string(LOWORD(wParam)) + " minimised " + std::to_string(HIWORD(wParam));
    case WM_CLOSE: return "WM_CLOSE";
    case WM_QUIT: return "WM_QUIT " + std::to_string(wParam);
    case WM_KEYDOWN: return "WM_KEYDOWN " + hex(wParam);
    case WM_KEYUP: return "WM_KEYUP " + hex(wParam);
    case WM_CHAR: return "WM_CHAR " + hex(wParam);
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN " + hex(wParam);
    case WM_SYSKEYUP: return "WM_SYSKEYUP " + hex(wParam);
    case WM_SYSCOMMAND: return "WM_SYSCOMMAND " + hex(wParam & 0xFFF0);
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE " + hex(wParam) + " at " + point(lParam);
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN " + hex(wParam) + " at " + point(lParam);
    case WM_LBUTTONUP: return "WM_LBUTTONUP " + hex(wParam) + " at " + point(lParam);
    case WM_MOUSEWHEEL:
        return "WM_MOUSEWHEEL " + std::to_string(static_cast<short>(HIWORD(static_cast<DWORD>(wParam)))) + " keys " +
               hex(LOWORD(static_cast<DWORD>(wParam))) + " at " + point(lParam);
    case WM_CAPTURECHANGED: return std::string("WM_CAPTURECHANGED to ") + (lParam ? "a window" : "none");
    default: return "message " + hex(message);
    }
}

}  // namespace

// Besides recording, the procedure captures the mouse from a press of the left button to its
// release, as a window dragging something does.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    note("  " + describe(message, wParam, lParam));
    if (message == WM_LBUTTONDOWN) SetCapture(window);
    if (message == WM_LBUTTONUP) ReleaseCapture();
    return layerWindowProc(window, message, wParam, lParam);
}

namespace {

struct Step {
    double at;  // seconds after the window opened
    void (*act)(HWND);
};

struct Scenario {
    const char* name;
    bool desktopSize;  // else a size no display mode has, so full screen is refused
    std::vector<int> answers;
    std::vector<Step> steps;
};

const int oddWidth = 1000;
const int oddHeight = 700;

void escapeDown(HWND window) { pressEscape(window, true); }
void pointerIn(HWND window) { movePointer(window, 100, 200); }
void press(HWND window) { leftButton(window, 100, 200, true); }
void dragOn(HWND window) { movePointer(window, 150, 260); }
void letGo(HWND window) { leftButton(window, 150, 260, false); }
void pointerOn(HWND window) { movePointer(window, 300, 400); }
void wheelAway(HWND window) { turnWheel(window, 300, 400, 1); }
void wheelTowards(HWND window) { turnWheel(window, 300, 400, -2); }
void escapeUp(HWND window) { pressEscape(window, false); }

const std::vector<Scenario> scenarios = {
    {"escape", true, {}, {{0.3, escapeDown}, {0.45, escapeUp}}},
    {"close", true, {}, {{0.3, requestClose}}},
    {"minimise", true, {}, {{0.3, minimise}, {0.6, restore}, {0.9, escapeDown}, {1.05, escapeUp}}},
    {"mouse", true, {}, {{0.3, pointerIn}, {0.4, press}, {0.5, dragOn}, {0.6, letGo}, {0.7, pointerOn},
                         {0.8, wheelAway}, {0.9, wheelTowards}, {1.0, escapeDown}, {1.15, escapeUp}}},
    {"windowed", false, {IDYES}, {{0.3, escapeDown}, {0.45, escapeUp}}},
    {"refused", false, {IDNO, IDOK}, {}},
};

// The show's loop without the show: messages first, nothing drawn while inactive, Escape ends it,
// and the exit code is the last message's wParam.
int play(const Scenario& scenario) {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    answerMessageBoxes(scenario.answers);
    const bool opened = scenario.desktopSize ? openGlWindow(desktop.right, desktop.bottom)
                                             : openGlWindow(oddWidth, oddHeight);
    if (!opened) return 1;
    note("shown, display " + currentDisplayMode());

    const auto start = Clock::now();
    size_t next = 0;
    MSG message{};
    for (;;) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        while (next < scenario.steps.size() && scenario.steps[next].at <= t) {
            note("  (" + std::string(next == 0 ? "first" : "next") + " action)");
            scenario.steps[next++].act(glWindow.windowHandle);
        }
        if (t > 5.0) {
            note("no ending after 5 s");
            break;
        }
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                note("  " + describe(message.message, message.wParam, message.lParam));
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        if (!glWindow.active) continue;
        if (glWindow.keys[VK_ESCAPE]) break;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SwapBuffers(glWindow.deviceContext);
    }
    closeGlWindow();
    return static_cast<int>(message.wParam);
}

// ShowCursor's counter, read by moving it up and back.
int cursorCount() {
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    logFile = std::fopen(commandLine, "w");
    if (!logFile) return 2;
    const GlWindowState fresh = glWindow;
    const std::string displayBefore = currentDisplayMode();
    for (const Scenario& scenario : scenarios) {
        glWindow = fresh;
        note(std::string("scenario ") + scenario.name);
        const int exitCode = play(scenario);
        note("exit " + std::to_string(exitCode) + ", cursor " + std::to_string(cursorCount()) + ", display " +
             (currentDisplayMode() == displayBefore ? "restored" : "left at " + currentDisplayMode()));
    }
    std::fclose(logFile);
    return 0;
}
