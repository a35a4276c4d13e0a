// The show in the preview: the folder's scene drawn through the show's own frame at any time,
// and its music, following the author's clock. Either can be replaced by the folder's present
// files, read by the loader beside the running show; a file that fails keeps the last good show
// on screen, and says what is wrong.
#pragma once

#include "platform/bass.h"
#include "preview/show_loader.h"

#include <memory>
#include <string>
#include <vector>

class Scene;

class ShowPlayer {
public:
    ShowPlayer() = default;
    ~ShowPlayer();
    ShowPlayer(const ShowPlayer&) = delete;
    ShowPlayer& operator=(const ShowPlayer&) = delete;

    // What the loader must read for the files saved: the textures alone when the scene on screen
    // uses them all, else the scene and what of its textures changed. `afresh` reads every texture.
    LoadRequest requestFor(const std::vector<std::string>& saved, bool afresh) const;
    // Takes over what the loader read: stepStaged makes its GL objects, a little at a time.
    void stage(std::unique_ptr<LoadedShow> loaded);
    bool staging() const { return staged != nullptr; }
    // Makes the staged version's GL objects for about `budget` seconds. Once all are made, that
    // version replaces the one on screen (or is refused, and the last good one stays): the line
    // that tells what was reloaded, empty until then.
    std::string stepStaged(double budget);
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
    // For tests: the GL names of its textures, in the order of their paths.
    std::vector<unsigned> textureNames() const;

private:
    bool uploadNext();
    void lendTextures();
    bool warmNext();
    std::string takeScene();
    std::string takeTextures();

    Scene* scene = nullptr;
    std::unique_ptr<LoadedShow> staged;
    std::vector<std::string> uploads;               // the staged textures still to be uploaded
    std::map<std::string, unsigned> uploaded;       // and those uploaded, with their GL names
    unsigned meshesWarmed = 0;
    std::map<std::string, FileStamp> decodedStamps;  // the scene's textures, as their files were when read
    HSTREAM music = 0;
    bool audioOpen = false;
    std::string sceneFailure;
    std::vector<std::string> textureFailures;
    std::string musicFailure;
    std::vector<std::string> triedTextures;  // named by the last scene read, used or not
};
