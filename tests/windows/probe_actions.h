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

// The answers the next message boxes get, in order, given as a user would click them.
void answerMessageBoxes(const std::vector<int>& answers);

// The display's current mode, as "WIDTHxHEIGHT".
std::string currentDisplayMode();
