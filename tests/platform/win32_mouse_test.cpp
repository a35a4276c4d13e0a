// Our Linux layer's mouse against Win32's definitions: SDL's mouse events become the posted button,
// move and wheel messages with Win32's packing (signed 16-bit client coordinates in lParam, button
// and key flags in wParam, the wheel's delta in 120ths in wParam's high word and its point on the
// screen), and a captured mouse goes to the capturing window, which is told when it loses it.

#include "platform/linux/control.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Received> sent;  // what the procedure was given directly, outside the queue

LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CAPTURECHANGED) sent.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

class Win32MouseTest : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = recordingProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "mouse-test";
        ASSERT_TRUE(RegisterClassA(&windowClass));
        window = CreateWindowExA(0, "mouse-test", "mouse", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        sdlWindow = static_cast<SDL_Window*>(platformSdlWindow(window));
        ASSERT_NE(sdlWindow, nullptr);
        SDL_SetWindowPosition(sdlWindow, 100, 50);
        taken();
        sent.clear();
    }
    void TearDown() override {
        ReleaseCapture();
        DestroyWindow(window);
        UnregisterClassA("mouse-test", GetModuleHandleA(nullptr));
    }

    // The messages the queue holds for the window, taken.
    std::vector<MSG> taken() {
        std::vector<MSG> messages;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.hwnd == window && message.message >= WM_MOUSEMOVE && message.message <= WM_MOUSEWHEEL) {
                messages.push_back(message);
            }
        }
        return messages;
    }

    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

    SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint32 windowId = 0) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = windowId ? windowId : SDL_GetWindowID(sdlWindow);
        event.button.button = which;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    SDL_Event motion(Uint32 state, int x, int y, Uint32 windowId = 0) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = windowId ? windowId : SDL_GetWindowID(sdlWindow);
        event.motion.state = state;
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }

    SDL_Event wheel(float notches, Uint32 direction, int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SDL_GetWindowID(sdlWindow);
        event.wheel.y = static_cast<Sint32>(notches);
        event.wheel.preciseY = notches;
        event.wheel.direction = direction;
        event.wheel.mouseX = x;
        event.wheel.mouseY = y;
        return event;
    }

    HWND window = nullptr;
    SDL_Window* sdlWindow = nullptr;
};

short xOf(LPARAM lParam) { return static_cast<short>(LOWORD(static_cast<DWORD>(lParam))); }
short yOf(LPARAM lParam) { return static_cast<short>(HIWORD(static_cast<DWORD>(lParam))); }

}  // namespace

TEST_F(Win32MouseTest, ButtonsAndMovesArePostedInClientPixelsWithTheButtonsHeld) {
    push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
    push(motion(SDL_BUTTON_LMASK, -5, 40000));  // beyond the window's edges while held
    push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 11, 21));  // no message: the program takes none
    push(motion(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 12, 22));
    push(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 13, 23));
    const std::vector<MSG> messages = taken();
    const struct {
        UINT message;
        WPARAM wParam;
        short x, y;
    } expected[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, 10, 20},
        {WM_MOUSEMOVE, MK_LBUTTON, -5, static_cast<short>(40000)},  // lParam's words as a 16-bit system packs them
        {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 12, 22},
        {WM_LBUTTONUP, MK_RBUTTON, 13, 23},
    };
    ASSERT_EQ(messages.size(), std::size(expected));
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].message, expected[i].message);
        EXPECT_EQ(messages[i].wParam, expected[i].wParam);
        EXPECT_EQ(xOf(messages[i].lParam), expected[i].x);
        EXPECT_EQ(yOf(messages[i].lParam), expected[i].y);
    }
}

TEST_F(Win32MouseTest, TheWheelGivesItsTurnIn120thsOfANotchAwayFromTheUserAndItsPointOnTheScreen) {
    const struct {
        float notches;
        Uint32 direction;
        short delta;
    } cases[] = {
        {1.0f, SDL_MOUSEWHEEL_NORMAL, 120},
        {-2.0f, SDL_MOUSEWHEEL_NORMAL, -240},
        {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},  // the user's "natural" scrolling: the delta is still the hand's
        {0.25f, SDL_MOUSEWHEEL_NORMAL, 30},    // a fine wheel's part of a notch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        push(wheel(c.notches, c.direction, 7, 9));
        const std::vector<MSG> messages = taken();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, WM_MOUSEWHEEL);
        EXPECT_EQ(static_cast<short>(HIWORD(static_cast<DWORD>(messages[0].wParam))), c.delta);
        POINT point{xOf(messages[0].lParam), yOf(messages[0].lParam)};
        EXPECT_EQ(point.x, 107);
        EXPECT_EQ(point.y, 59);
        ASSERT_TRUE(ScreenToClient(window, &point));
        EXPECT_EQ(point.x, 7);
        EXPECT_EQ(point.y, 9);
    }
}

TEST_F(Win32MouseTest, ACapturedMouseGoesToTheCapturingWindowWhichIsToldWhenItLosesIt) {
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(SetCapture(window), window);
    EXPECT_TRUE(sent.empty()) << "capturing again is no change";
    // A move over no window of ours still reaches the capturing one.
    push(motion(SDL_BUTTON_LMASK, 400, 300, 9999));
    const std::vector<MSG> messages = taken();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(xOf(messages[0].lParam), 400);

    EXPECT_TRUE(ReleaseCapture());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, WM_CAPTURECHANGED);
    EXPECT_EQ(sent[0].lParam, 0) << "no window took it";
    // Released, a move over no window of ours goes nowhere.
    push(motion(0, 400, 300, 9999));
    EXPECT_TRUE(taken().empty());
}
