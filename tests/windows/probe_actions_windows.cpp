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
