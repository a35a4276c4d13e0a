// A program a test starts in a child process and waits for with a bound. One still running when
// the test lets go of it is killed, so no test leaves a program behind.
#pragma once

#include <string>
#include <vector>

// A wait status as a shell reports it: the exit code, or 128 plus the signal that ended it.
int exitCodeOf(int waitStatus);

class ChildProgram {
public:
    // `command`: the program (looked up on PATH when it names no folder) and its arguments.
    // `folder`: where it starts, or the test's own working directory when empty. `environment`:
    // NAME=VALUE entries over the test's own. `output`, `errors`: files that take its standard
    // output and error, or the test's own when empty. A child that cannot start ends with 126 or 127.
    ChildProgram(const std::vector<std::string>& command, const std::string& folder,
                 const std::vector<std::string>& environment, const std::string& output = "",
                 const std::string& errors = "");
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The exit code, or -1 when it is still running after `seconds`.
    int waitForExit(double seconds);
    // The exit code, however long it takes.
    int waitForExit();
    // Sends it `signal` (SIGSTOP and SIGCONT stall it and let it go on).
    void sendSignal(int signal) const;
    int processId() const { return pid; }

private:
    int pid = -1;
    bool exited = false;
};
