// Reading the show's files beside the running picture: the checks, the scene's import and the
// textures' decoding happen on a thread of their own, one request at a time; what must touch GL
// (the uploads and the meshes' recording) is left to the drawing thread.
#pragma once

#include "platform/file_system.h"
#include "scene/scene.h"

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct LoadRequest {
    bool scene = false;                 // the scene file, and with it the textures it names
    std::vector<std::string> textures;  // without the scene: these textures alone
    // The textures on screen as their files were when decoded: a scene read again keeps those
    // whose files are still the same.
    std::map<std::string, FileStamp> decoded;
};

struct TextureRead {
    DecodedTexture texture;
    FileStamp stamp;      // the file as it was before it was read
    std::string problem;  // empty when the file is good
    bool missing = false; // no file: drawn as missing, as the show draws it
};

// One version of the files, read and decoded, for the drawing thread to take over.
struct LoadedShow {
    std::unique_ptr<Scene> scene;  // imported, with no GL objects; null for textures alone
    std::string sceneProblem;      // "scene.fbx: why"; the scene is not used then
    std::map<std::string, TextureRead> textures;  // the files read afresh, by the path the scene gives
};

class ShowLoader {
public:
    // `largestSide`: the GL context's largest texture side, as the show bounds it.
    explicit ShowLoader(int largestSide);
    ~ShowLoader();
    ShowLoader(const ShowLoader&) = delete;
    ShowLoader& operator=(const ShowLoader&) = delete;

    // Begins a load; only while none is under way or waiting to be taken.
    void begin(LoadRequest request);
    bool busy() const;
    // Whether files are being read: a request begun or waiting, not a load waiting to be taken.
    bool reading() const;
    // Waits until the load under way is finished, at most `seconds`; at once when none is under way.
    void waitForLoad(double seconds);
    // The finished load, once; null while it is under way.
    std::unique_ptr<LoadedShow> take();
    // Ends the thread. An import cannot be interrupted: false when one is under way, and the
    // thread is left to end with the process, which must then end without unwinding the libraries
    // it is inside.
    bool finish();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread thread;
};
