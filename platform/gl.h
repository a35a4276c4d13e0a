// OpenGL 1.1 and GLU. Windows' GL headers need the Win32 declarations before them.
#pragma once

#include "platform/win32.h"

#include <GL/gl.h>
#include <GL/glu.h>
