// The probe's actions on Windows: real keyboard input, the system commands a user's clicks make,
// and message boxes answered by clicking their buttons.

#include "tests/windows/probe_actions.h"

#include <deque>
#include <mutex>
#include <thread>

namespace {

std::mutex answersLock;
std::deque<int> pendingAnswers;

// Message boxes are modal: the thread that shows one waits inside it, so another thread clicks.
void clickBoxes() {
    for (;;) {
        Sleep(20);
        std::lock_guard<std::mutex> hold(answersLock);
        if (pendingAnswers.empty()) continue;
        HWND box = FindWindowA("#32770", nullptr);
        if (!box) continue;
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(pendingAnswers.front(), BN_CLICKED), 0);
        pendingAnswers.pop_front();
        // The box takes a moment to close; another click must not reach it.
        while (IsWindow(box)) Sleep(5);
    }
}

}  // namespace

void pressEscape(HWND, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_ESCAPE;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(VK_ESCAPE, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(input));
}

void requestClose(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

// A desktop has other windows (a task bar at least), which take the activation from a minimised
// one; Wine's virtual desktop has none, so the probe puts one there.
void minimise(HWND window) {
    static const HWND neighbour = CreateWindowExA(0, "STATIC", "neighbour", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr,
                                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowPos(neighbour, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(window, SW_MINIMIZE);
}

void restore(HWND window) { ShowWindow(window, SW_RESTORE); }

namespace {

// Each input carries its point, in 65536ths of the primary screen (the pixel's middle, which
// comes back as the pixel whichever way the system rounds): Wine may not yet have moved the
// pointer for the input before.
void sendMouse(int x, int y, DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((x * 65536LL + 32768) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((y * 65536LL + 32768) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.mouseData = data;
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
}

}  // namespace

void movePointer(HWND, int x, int y) { sendMouse(x, y, 0); }

void leftButton(HWND, int x, int y, bool down) { sendMouse(x, y, down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP); }

void turnWheel(HWND, int x, int y, int notches) {
    sendMouse(x, y, MOUSEEVENTF_WHEEL, static_cast<DWORD>(notches * WHEEL_DELTA));
}

void answerMessageBoxes(const std::vector<int>& answers) {
    static const bool clicking = (std::thread(clickBoxes).detach(), true);
    (void)clicking;
    std::lock_guard<std::mutex> hold(answersLock);
    pendingAnswers.insert(pendingAnswers.end(), answers.begin(), answers.end());
}

std::string currentDisplayMode() {
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight);
}
