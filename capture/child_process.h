// Running the encoder: a child process found on PATH, fed through a pipe or not at all, whose
// last words are kept in memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (arguments[0], looked up on PATH). With `fed`, its stdin is a pipe that
    // write() fills; otherwise /dev/null. It gets its own process group, so a Ctrl+C at the
    // terminal reaches only this tool, which then finishes it.
    bool start(const std::vector<std::string>& arguments, bool fed, std::string* error);
    // False once the child no longer reads (it ended or failed).
    bool write(const void* data, std::size_t size);
    // Closes the pipe and waits; true when the child exited with status 0.
    bool finish();
    // The last lines the child wrote to stderr, joined by "; ": complete once finish() returned.
    std::string lastWords();

private:
    void readErrors(int descriptor);

    pid_t child = -1;
    int input = -1;
    std::thread errorReader;
    std::mutex mutex;
    std::string errors;  // the end of its stderr, guarded by mutex
};

// True when the program is an executable file in one of PATH's folders.
bool programOnPath(const std::string& program);
