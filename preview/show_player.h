// The show in the preview: the folder's scene drawn through the show's own frame at any time,
// and its music, following the author's clock. Either can be replaced by the folder's present
// files; a file that fails keeps the last good show on screen, and says what is wrong.
#pragma once

#include "platform/bass.h"

#include <string>
#include <vector>

class Scene;

class ShowPlayer {
public:
    ShowPlayer() = default;
    ~ShowPlayer();
    ShowPlayer(const ShowPlayer&) = delete;
    ShowPlayer& operator=(const ShowPlayer&) = delete;

    // The working folder's scene with its textures. False when it cannot be used: the last good
    // one stays, and the problems say why.
    bool loadScene();
    // The working folder's music; false when it cannot be played (the last good one stays).
    bool loadMusic();

    // One frame at `seconds` of show time, into the window's buffers (not swapped).
    void draw(double seconds);
    // The window has a new size: the scene's camera projection for it.
    void resized();
    // The music at `seconds`, playing or silent; called on every jump, pause and resume.
    void placeMusic(double seconds, bool playing);

    // The files the show is made of, as it names them: the scene, its textures, the music.
    std::vector<std::string> fileNames() const;
    // What is wrong with the files, "name: problem" each; empty when all are in use.
    const std::string& sceneProblem() const { return sceneFailure; }
    const std::vector<std::string>& textureProblems() const { return textureFailures; }
    const std::string& musicProblem() const { return musicFailure; }
    // The scene on screen: its meshes and textures.
    unsigned meshCount() const;
    std::size_t textureCount() const;

private:
    void replaceScene(Scene* fresh);
    void keepScene(Scene* refused);

    Scene* scene = nullptr;
    HSTREAM music = 0;
    bool audioOpen = false;
    std::string sceneFailure;
    std::vector<std::string> textureFailures;
    std::string musicFailure;
    std::vector<std::string> triedTextures;  // named by the last scene read, used or not
};
