// An X server of a test's own: Xvfb with no window manager, as ./test starts it, on the first
// free display. Tests that type and click on it cannot disturb, or be disturbed by, others.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class PrivateXServer {
public:
    // Starts the server with `extraArguments` added and waits until it takes connections.
    explicit PrivateXServer(const std::vector<std::string>& extraArguments = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool running() const { return !name.empty(); }
    const std::string& display() const { return name; }  // ":N", empty when it did not start

private:
    pid_t pid = -1;
    std::string name;
};
