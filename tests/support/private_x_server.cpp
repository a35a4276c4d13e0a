/*
 * Starts Xvfb in a forked child and learns its display from a pipe. The child hands Xvfb the
 * pipe's write end, and the parent reads the number from the read end to build the name. The
 * destructor stops and reaps the child.
 */
#include "tests/support/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

PrivateXServer::PrivateXServer(const std::vector<std::string>& extraArguments) {
    int ready[2];
    // If the pipe cannot be made, pid stays -1 and name stays empty, so running() is false and the
    // destructor does nothing.
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // Xvfb writes the display number it took to this descriptor once it listens.
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                              "1920x1080x24", "-nolisten", "tcp"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // This is reached only when exec fails; _exit ends the child without running the parent's
        // copied exit handlers or flushing its buffers.
        _exit(127);
    }
    // With the parent's write end closed, a child that exits makes the read see end of file, which
    // ends the loop early.
    close(ready[1]);
    std::string number;
    // Each byte may wait up to 10 seconds. For example, "99\n" read here gives the display ":99".
    pollfd wait{ready[0], POLLIN, 0};
    char c;
    while (poll(&wait, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) name = ":" + number;
}

PrivateXServer::~PrivateXServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
