#include "platform/linux/message_box_window.h"

#include "platform/linux/message_box_picture.h"
#include "platform/linux/win32_internal.h"

#include <cstring>
#include <vector>

namespace {

// The drivers that draw where no one sees.
bool driverIsVisible(const char* driver) {
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// While the box is open, closing it must not read as the whole program's quit.
class QuitOnCloseHeldOff {
public:
    QuitOnCloseHeldOff() {
        const char* value = SDL_GetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE);
        hadValue = value != nullptr;
        if (value) previous = value;
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    }
    ~QuitOnCloseHeldOff() {
        if (hadValue) SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, previous.c_str());
        else SDL_ResetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE);
    }

private:
    bool hadValue = false;
    std::string previous;
};

class BoxWindow {
public:
    BoxWindow(const MessageBoxLayout& boxLayout, SDL_Window* boxWindow) : layout(boxLayout), window(boxWindow) {}

    // Runs until an answer is given; events meant for other windows are kept for them.
    int run() {
        present();
        SDL_Event event;
        while (answer == 0 && SDL_WaitEvent(&event)) {
            if (!handle(event)) others.push_back(event);
        }
        for (SDL_Event& kept : others) SDL_PushEvent(&kept);
        return answer != 0 ? answer : layout.cancelAnswer;
    }

private:
    const MessageBoxLayout& layout;
    SDL_Window* window;
    int focused = 0;
    int pressed = -1;
    int answer = 0;
    std::vector<SDL_Event> others;

    Uint32 id() const { return SDL_GetWindowID(window); }

    void present() {
        BoxPicture picture = paintMessageBox(layout, focused, pressed);
        SDL_Surface* target = SDL_GetWindowSurface(window);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), picture.width, picture.height, 32,
                                                                 picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (target && source) {
            SDL_BlitSurface(source, nullptr, target, nullptr);
            SDL_UpdateWindowSurface(window);
        }
        SDL_FreeSurface(source);
    }

    int buttonAt(int x, int y) const {
        for (size_t i = 0; i < layout.buttons.size(); ++i) {
            if (layout.buttons[i].area.contains(x, y)) return static_cast<int>(i);
        }
        return -1;
    }

    void moveFocus(int step) {
        const int count = static_cast<int>(layout.buttons.size());
        focused = (focused + step + count) % count;
        present();
    }

    // Enter and Space press the focused button, Escape cancels, Tab and the arrows move the focus,
    // and Y or N answer a question at once. Held keys repeating from before the box are ignored.
    void key(const SDL_KeyboardEvent& key) {
        if (key.type != SDL_KEYDOWN || key.repeat) return;
        const bool question = layout.cancelAnswer == IDNO;
        switch (key.keysym.sym) {
        case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_SPACE: answer = layout.buttons[focused].answer; break;
        case SDLK_ESCAPE: answer = layout.cancelAnswer; break;
        case SDLK_TAB: moveFocus(key.keysym.mod & KMOD_SHIFT ? -1 : 1); break;
        case SDLK_LEFT: case SDLK_UP: moveFocus(-1); break;
        case SDLK_RIGHT: case SDLK_DOWN: moveFocus(1); break;
        case SDLK_y: if (question) answer = IDYES; break;
        case SDLK_n: if (question) answer = IDNO; break;
        default: break;
        }
    }

    // A button answers when the left button is let go over the same button it went down on.
    void mouse(const SDL_Event& event) {
        if (event.button.button != SDL_BUTTON_LEFT) return;
        const int over = buttonAt(event.button.x, event.button.y);
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            pressed = over;
            if (over >= 0) focused = over;
            present();
        } else {
            if (over >= 0 && over == pressed) answer = layout.buttons[over].answer;
            pressed = -1;
            present();
        }
    }

    bool handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != id()) return false;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) answer = layout.cancelAnswer;
            else if (event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_EXPOSED) present();
            return true;
        case SDL_KEYDOWN: case SDL_KEYUP:
            if (event.key.windowID != id()) return false;
            key(event.key);
            return true;
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP:
            if (event.button.windowID != id()) return false;
            mouse(event);
            return true;
        case SDL_MOUSEMOTION:
            return event.motion.windowID == id();
        case SDL_TEXTINPUT:
            return event.text.windowID == id();
        case SDL_QUIT:
            // Interrupted (Ctrl+C): the box is cancelled and the program still hears the quit.
            answer = layout.cancelAnswer;
            return false;
        default:
            return false;
        }
    }
};

}  // namespace

bool showMessageBoxWindow(const std::string& text, const std::string& caption, UINT type, int* answer,
                          std::string* failure) {
    if (!platformVideoReady()) {
        *failure = std::string("no display: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverIsVisible(driver)) {
        *failure = std::string("the video driver \"") + (driver ? driver : "") + "\" shows nothing";
        return false;
    }
    const MessageBoxLayout layout = layOutMessageBox(text, type);
    QuitOnCloseHeldOff quitHeldOff;
    // The box's pixels go straight to its window: a GL-backed surface would make SDL recreate the
    // window, which then vanishes and comes back under another id just after it first appears.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_Window* window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, layout.width,
                                          layout.height, SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window) {
        *failure = std::string("no window for the box: ") + SDL_GetError();
        return false;
    }
    SDL_RaiseWindow(window);
    *answer = BoxWindow(layout, window).run();
    SDL_DestroyWindow(window);
    return true;
}
