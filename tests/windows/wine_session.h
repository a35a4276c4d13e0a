// The Wine session the Windows tests share (made by wine-session start): programs run under Wine
// or natively on its display, and paths as Windows programs see them.
#pragma once

#include "tests/support/child_program.h"

#include <string>
#include <vector>

// The session's environment (DISPLAY, WINEPREFIX, ...) as NAME=VALUE entries; empty when no
// session was started.
std::vector<std::string> wineSessionEnvironment();

// The path as a Windows program under Wine names it (Z:\...).
std::string windowsPath(const std::string& unixPath);

// Wine's own loader for the program at `exe`, its 64-bit or its 32-bit one as the program's header
// says. Debian's `wine` starts everything through the 32-bit loader once Wine's 32-bit side is
// installed, and a 64-bit program started that way loses its per-program settings and now and then
// fails to start at all ("ShellExecuteEx failed").
std::string wineLoaderFor(const std::string& exe);

// A child process, started in `folder` with the session's environment and `environment` on top.
class Child : public ChildProgram {
public:
    Child(const std::vector<std::string>& command, const std::string& folder, const std::vector<std::string>& environment);
};

// Runs `command` under Wine and waits for it: its exit code, or -1 when it outlived `seconds`.
int runUnderWine(const std::vector<std::string>& command, const std::string& folder,
                 const std::vector<std::string>& environment, double seconds);

std::string readFile(const std::string& path);
