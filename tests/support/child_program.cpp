/*
 * Starts a command in a forked child, which moves to its folder, redirects its output, adds its
 * environment entries and then runs execvp, while the parent keeps the child's pid. The waits reap
 * the child with waitpid and set `exited`. The destructor kills and reaps any child not yet
 * reaped, and `sendSignal` stops signalling once it is reaped.
 */
#include "tests/support/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Points the descriptor at the file, created or emptied; true when there is nothing to do.
bool redirect(int descriptor, const std::string& file) {
    // An empty name leaves the descriptor as the test's own.
    if (file.empty()) return true;
    const int opened = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return opened >= 0 && dup2(opened, descriptor) >= 0;
}

}  // namespace

int exitCodeOf(int waitStatus) {
    // For example, a child ended by SIGKILL (signal 9) gives 137.
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

ChildProgram::ChildProgram(const std::vector<std::string>& command, const std::string& folder,
                           const std::vector<std::string>& environment, const std::string& output,
                           const std::string& errors) {
    std::vector<char*> arguments;
    // The pointers point into `command`'s strings, which stay alive in the child until execvp
    // copies them.
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // 126 reports a failed setup and 127 an execvp that returned, as a shell would.
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        if (!redirect(STDOUT_FILENO, output) || !redirect(STDERR_FILENO, errors)) _exit(126);
        // putenv keeps the pointer itself, so the strings must live until execvp, which they do
        // here.
        for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        execvp(arguments[0], arguments.data());
        // _exit skips the test's atexit handlers and does not flush stdio buffers copied from the
        // parent.
        _exit(127);
    }
}

ChildProgram::~ChildProgram() {
    // A reaped pid may already belong to another process, so only an unreaped child is killed.
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int ChildProgram::waitForExit(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The do-while checks at least once, so zero seconds still catches a child that has already
    // ended.
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            return exitCodeOf(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    // The child stays running and unreaped, and the destructor kills it if no later wait reaps it.
    return -1;
}

int ChildProgram::waitForExit() {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    exited = true;
    return exitCodeOf(status);
}

void ChildProgram::sendSignal(int signal) const {
    if (pid > 0 && !exited) kill(pid, signal);
}
