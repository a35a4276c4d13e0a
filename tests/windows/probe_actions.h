// What the message-flow probe does to its window the way a user or the system would, on each
// platform through its own means: real input and system commands on Windows, the events the
// display server hands SDL on Linux.
#pragma once

#include "platform/win32.h"

#include <string>
#include <vector>

void pressEscape(HWND window, bool down);
void requestClose(HWND window);
void minimise(HWND window);
void restore(HWND window);
// The mouse at a point of the screen: moved there, its left button pressed or let go there, its
// wheel turned there by whole notches (the pointer is moved there first).
void movePointer(HWND window, int x, int y);
void leftButton(HWND window, int x, int y, bool down);
void turnWheel(HWND window, int x, int y, int notches);

// The answers the next message boxes get, in order, given as a user would click them.
void answerMessageBoxes(const std::vector<int>& answers);

// The display's current mode, as "WIDTHxHEIGHT".
std::string currentDisplayMode();
