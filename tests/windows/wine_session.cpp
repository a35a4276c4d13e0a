// The Wine session's environment, and child processes started in it.

#include "tests/windows/wine_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

std::vector<std::string> wineSessionEnvironment() {
    std::ifstream in(WINE_SESSION_DIR "/environment");
    std::vector<std::string> entries;
    for (std::string line; std::getline(in, line);) {
        if (line.find('=') != std::string::npos) entries.push_back(line);
    }
    return entries;
}

std::string windowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

Child::Child(const std::vector<std::string>& command, const std::string& folder,
             const std::vector<std::string>& environment) {
    std::vector<std::string> entries = wineSessionEnvironment();
    entries.insert(entries.end(), environment.begin(), environment.end());
    pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        // Wine's desktop process outlives the program and inherits these: the test's own output
        // must not stay open in it.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        for (std::string& entry : entries) putenv(entry.data());
        std::vector<char*> arguments;
        for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
}

Child::~Child() {
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int Child::waitForExit(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

int runUnderWine(const std::vector<std::string>& command, const std::string& folder,
                 const std::vector<std::string>& environment, double seconds) {
    std::vector<std::string> wineCommand = {"wine"};
    wineCommand.insert(wineCommand.end(), command.begin(), command.end());
    Child child(wineCommand, folder, environment);
    return child.waitForExit(seconds);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
