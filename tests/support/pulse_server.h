// Real-time sound for tests: a PulseAudio server of the test's own, with one null sink (which
// plays at the pace of a sound card and hears nothing) on a private socket, and a recording of
// what that sink played, taken from its monitor with parec.
#pragma once

#include "tests/support/child_program.h"

#include <memory>
#include <string>
#include <vector>

class PrivatePulseServer {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Empty when the server is up; otherwise why not.
    const std::string& problem() const { return failure; }
    // For PULSE_SERVER: "unix:" and the socket's path.
    std::string address() const { return "unix:" + folder + "/pa.sock"; }
    const std::string& workFolder() const { return folder; }

    // Starts recording the sink, as float stereo at 44.1 kHz, into `file`; false if parec would
    // not start.
    bool startRecording(const std::string& file);
    // Ends the recording once what the sink played so far has reached the file.
    void stopRecording();

private:
    std::string folder;
    std::string failure;
    std::unique_ptr<ChildProgram> server;
    std::unique_ptr<ChildProgram> recorder;
};

// Normal-priority processes that keep every core busy until the hog is destroyed: the rest of
// a user's machine at work beside the show.
class CpuHog {
public:
    CpuHog();

private:
    std::vector<std::unique_ptr<ChildProgram>> spinners;
};
