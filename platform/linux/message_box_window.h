// The message box as a window of its own, drawn by the program itself: the system's boxes need
// fonts or helper programs that many desktops do not have.
#pragma once

#include "platform/linux/win32.h"

#include <string>

// Shows the box, modal, and waits for the user's answer (IDOK, IDYES or IDNO). False, with the
// reason in `failure`, when no one could see it: there is no display, or the video driver in
// use draws off screen.
bool showMessageBoxWindow(const std::string& text, const std::string& caption, UINT type, int* answer,
                          std::string* failure);
