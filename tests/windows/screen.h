// The Wine session's display as a person sees and uses it: screenshots and held keys, and the
// pictures compared with the capture tool's frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The picture shrunk by averaging square blocks of `block` pixels.
Picture shrunk(const Picture& picture, int block);
double meanLevel(const Picture& picture);
// The mean absolute difference of two pictures of one size, per colour channel, from 0 to 255.
double meanDifference(const Picture& a, const Picture& b);
// A PNG file's pixels (an empty picture when it cannot be read).
Picture loadPng(const std::string& path);

class WineScreen {
public:
    explicit WineScreen(const std::string& displayName);
    ~WineScreen();
    WineScreen(const WineScreen&) = delete;
    WineScreen& operator=(const WineScreen&) = delete;
    bool opened() const { return display != nullptr; }
    Picture grab() const;
    // Key down, a hold of `milliseconds`, key up: as a person presses it.
    void holdKey(const char* keyName, int milliseconds) const;

private:
    void* display;
};
