// Running the encoder: a child process found on PATH, fed through a pipe or not at all.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (arguments[0], looked up on PATH) with its stderr going to `logPath`.
    // With `fed`, its stdin is a pipe that write() fills; otherwise /dev/null. It gets its own
    // process group, so a Ctrl+C at the terminal reaches only this tool, which then finishes it.
    bool start(const std::vector<std::string>& arguments, bool fed, const std::string& logPath, std::string* error);
    // False once the child no longer reads (it ended or failed).
    bool write(const void* data, std::size_t size);
    // Closes the pipe and waits; true when the child exited with status 0.
    bool finish();

private:
    pid_t child = -1;
    int input = -1;
};

// True when the program is an executable file in one of PATH's folders.
bool programOnPath(const std::string& program);

// The last non-empty line of a log file, for error messages.
std::string lastLogLine(const std::string& logPath);
