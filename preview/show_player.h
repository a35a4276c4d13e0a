// The show in the preview: the folder's scene drawn through the show's own frame at any time,
// and its music, following the author's clock. Either can be replaced by the folder's present
// file; one that fails leaves the last good one in place.
#pragma once

#include "platform/bass.h"

#include <string>

class Scene;

class ShowPlayer {
public:
    ShowPlayer() = default;
    ~ShowPlayer();
    ShowPlayer(const ShowPlayer&) = delete;
    ShowPlayer& operator=(const ShowPlayer&) = delete;

    // The working folder's scene; false with the reason when it fails (the last good one stays).
    bool loadScene(std::string* failure);
    // The working folder's music; false when it cannot be played (the last good one stays).
    bool loadMusic();
    bool hasScene() const { return scene != nullptr; }

    // One frame at `seconds` of show time, into the window's buffers (not swapped).
    void draw(double seconds);
    // The window has a new size: the scene's camera projection for it.
    void resized();

    // The music at `seconds`, playing or silent; called on every jump, pause and resume.
    void placeMusic(double seconds, bool playing);

private:
    Scene* scene = nullptr;
    HSTREAM music = 0;
    bool audioOpen = false;
};
