// The message box's layout and picture: its text wrapped into lines, its icon and buttons, and the
// pixels it shows. Kept apart from the window so the same picture can be checked against a screen.
#pragma once

#include "platform/linux/win32.h"

#include <cstdint>
#include <string>
#include <vector>

struct BoxArea {
    int x, y, width, height;
    bool contains(int pointX, int pointY) const;
};

enum class BoxIcon { none, stop, exclamation, information };

struct BoxButton {
    std::string label;
    int answer;  // IDOK, IDYES or IDNO
    BoxArea area;
};

struct MessageBoxLayout {
    int width, height;
    BoxIcon icon;
    BoxArea iconArea;
    std::vector<std::string> lines;  // printable ASCII only
    int textX, textY;                // the first line's top left corner
    int lineHeight;                  // from one line's top to the next one's
    std::vector<BoxButton> buttons;  // the first is the default, focused when the box opens
    int cancelAnswer;                // what Escape and closing the window answer
};

// A box of the type's buttons (OK, or Yes and No for MB_YESNO) and icon, sized to the text:
// line breaks are kept, long lines wrapped at spaces, and a text too long for a screen cut short.
MessageBoxLayout layOutMessageBox(const std::string& text, UINT type);

struct BoxPicture {
    int width, height;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row from the top
};

// The box as it looks with the keyboard focus on button `focused` and button `pressed` held down
// by the mouse (-1: none).
BoxPicture paintMessageBox(const MessageBoxLayout& layout, int focused, int pressed);
