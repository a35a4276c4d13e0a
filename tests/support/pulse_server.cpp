#include "tests/support/pulse_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

PrivatePulseServer::PrivatePulseServer() {
    char pattern[] = "/tmp/vortiq-pulse-XXXXXX";
    if (!mkdtemp(pattern)) {
        failure = "cannot make a folder for the server";
        return;
    }
    folder = pattern;
    const std::string socket = folder + "/pa.sock";
    // -n: none of the system's configuration, so no sound card and no session bus; the null
    // sink takes the format the recording is read in, so nothing is converted on the way.
    // Its home and runtime folders are the test's own, which also keeps it from any other server.
    // Like a desktop's sound server it runs in a session of its own, so the scheduler shares the
    // machine between it and the programs as it would there.
    server = std::make_unique<ChildProgram>(
        std::vector<std::string>{"setsid", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "-L", "module-null-sink sink_name=null format=float32le rate=44100 channels=2",
                                 "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
        folder, std::vector<std::string>{"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "XDG_CONFIG_HOME=" + folder},
        folder + "/server.log", folder + "/server.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat status;
    while (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        if (server->waitForExit(0.05) >= 0 || std::chrono::steady_clock::now() > deadline) {
            failure = "pulseaudio did not start; see " + folder + "/server.log";
            return;
        }
    }
}

PrivatePulseServer::~PrivatePulseServer() {
    recorder.reset();
    server.reset();
    std::error_code ignored;
    if (failure.empty() && !folder.empty()) fs::remove_all(folder, ignored);
}

bool PrivatePulseServer::startRecording(const std::string& file) {
    recorder = std::make_unique<ChildProgram>(
        std::vector<std::string>{"setsid", "parec", "--server=" + address(), "--device=null.monitor", "--raw",
                                 "--format=float32le", "--rate=44100", "--channels=2", "--latency-msec=50"},
        folder, std::vector<std::string>{"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder}, file, folder + "/parec.log");
    return recorder->waitForExit(0.5) < 0;
}

void PrivatePulseServer::stopRecording() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    recorder.reset();
}

CpuHog::CpuHog() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        // Another program of the user's, so in a session of its own; the shell runs the loop
        // itself, so killing it leaves nothing behind.
        spinners.push_back(std::make_unique<ChildProgram>(std::vector<std::string>{"setsid", "sh", "-c", "while :; do :; done"},
                                                          "", std::vector<std::string>{}));
    }
}
