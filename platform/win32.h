// The Win32 calls the program makes: the system's own on Windows, our layer over SDL2 on Linux.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/linux/win32.h"
#endif
