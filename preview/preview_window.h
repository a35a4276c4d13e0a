// The preview's window: an ordinary resizable window with the show's GL context, and the keys
// the author presses, as commands. It fills the show's window record (glWindow), whose size and
// context the scene and the fades read.
#pragma once

#include <string>
#include <vector>

enum class PreviewCommand {
    playPause,
    back1,
    on1,
    back10,
    on10,
    toStart,
    toFadeOut,
    frameBack,
    frameOn,
    loopStart,
    loopEnd,
    loopToggle,
    reload,
    overlay,
};

// What the mouse did: the left button pressed, the pointer moved while it is held (on beyond the
// window's edges), the button let go (or the drag taken away by the system), the wheel turned over
// the picture. Points are client pixels from the top left, as the GL viewport's pixels counted
// down; wheel steps are whole notches, positive away from the user.
struct PointerEvent {
    enum class Kind { press, drag, release, wheel };
    Kind kind;
    int x = 0;
    int y = 0;
    int wheelSteps = 0;
};

// A failure is told in a message box; false then.
bool openPreviewWindow(int width, int height);
void closePreviewWindow();
void setPreviewTitle(const std::string& title);

// Takes the window's messages: the commands typed since the last call; false once the window
// was closed or Escape pressed.
bool pumpPreviewMessages(std::vector<PreviewCommand>& commands);
// True once after the client area changed size; the viewport is set again by then.
bool takePreviewResize();
bool previewWindowActive();
// What the mouse did in the messages taken since the last call.
std::vector<PointerEvent> takePointerEvents();
