// posix_spawn with a pipe on stdin, another from stderr and default signal handling. The child's
// stderr is kept here rather than in a log file, which a full or read-only disk would lose.

#include "capture/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

// The child inherits this process's environment.
extern char** environ;

ChildProcess::~ChildProcess() { finish(); }

namespace {

// Enough for the last few lines of the encoder's complaints.
constexpr std::size_t keptErrorBytes = 4096;
constexpr std::size_t keptErrorLines = 2;

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& arguments, bool fed, std::string* error) {
    int pipeEnds[2] = {-1, -1};
    int errorEnds[2] = {-1, -1};
    // The stderr pipe is always made, stdin's only when fed. O_CLOEXEC keeps these ends out of the
    // child except where dup2 puts them.
    if ((fed && pipe2(pipeEnds, O_CLOEXEC) != 0) || pipe2(errorEnds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        for (int end : pipeEnds) {
            if (end >= 0) close(end);
        }
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fed) {
        // dup2 clears close-on-exec on the target descriptor, so stdin survives the exec.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorEnds[1], STDERR_FILENO);

    // This tool ignores SIGPIPE and catches SIGINT; the child starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Process group 0 puts the child in a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // posix_spawnp searches PATH and returns its error number instead of setting errno, hence
    // strerror(result).
    const int result = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (fed) close(pipeEnds[0]);
    // The parent must drop the write end. Otherwise readErrors would never see end-of-file after
    // the child exits.
    close(errorEnds[1]);
    if (result != 0) {
        if (fed) close(pipeEnds[1]);
        close(errorEnds[0]);
        child = -1;
        *error = "cannot run " + arguments[0] + ": " + std::strerror(result);
        return false;
    }
    input = fed ? pipeEnds[1] : -1;
    errors.clear();
    // The reader runs until end-of-file and is joined in finish().
    errorReader = std::thread(&ChildProcess::readErrors, this, errorEnds[0]);
    return true;
}

// Reads the child's stderr until it ends, keeping only its end.
void ChildProcess::readErrors(int descriptor) {
    char buffer[1024];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        std::lock_guard<std::mutex> lock(mutex);
        errors.append(buffer, static_cast<std::size_t>(got));
        // Past 8192 bytes the buffer is cut to its last 4096, so trimming is rare and memory
        // bounded. For example 8200 bytes loses its first 4104.
        if (errors.size() > 2 * keptErrorBytes) errors.erase(0, errors.size() - keptErrorBytes);
    }
    close(descriptor);
}

std::string ChildProcess::lastWords() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> lines;
    std::stringstream text(errors);
    // Empty lines are dropped too.
    for (std::string line; std::getline(text, line);) {
        // ffmpeg's "Last message repeated n times" is indented; it says nothing of its own.
        if (!line.empty() && line[0] != ' ') lines.push_back(line);
    }
    std::string words;
    // Only the last two lines are kept. Three lines a, b, c give "b; c".
    const std::size_t first = lines.size() > keptErrorLines ? lines.size() - keptErrorLines : 0;
    for (std::size_t i = first; i < lines.size(); ++i) words += (words.empty() ? "" : "; ") + lines[i];
    return words;
}

bool ChildProcess::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (input < 0) return false;
        // After a failed write the pipe is closed, so later calls fail at once.
        const ssize_t written = ::write(input, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            close(input);
            input = -1;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ChildProcess::finish() {
    // Closing stdin first lets a fed child see end-of-file and exit, so waitpid can return.
    if (input >= 0) {
        close(input);
        input = -1;
    }
    if (child < 0) return false;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    child = -1;
    if (errorReader.joinable()) errorReader.join();
    // A child killed by a signal counts as failure.
    return waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool programOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry stands for the current directory.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}
