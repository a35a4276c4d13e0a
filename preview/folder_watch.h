// Watching the show's files by looking at them a few times a second: a file whose size or time
// of change differs from the version loaded, and has stayed the same since the previous look,
// is reported once, as a finished save.
#pragma once

#include "platform/file_system.h"

#include <string>
#include <vector>

struct WatchedFile {
    std::string name;     // as the show names it (".\scene.fbx", a texture's path, "vortiq.ogg")
    FileStamp loaded;     // the version in use
    FileStamp lastLook;   // the version seen at the previous look
};

class FolderWatch {
public:
    // Starts watching `names` afresh, taking their present versions as the ones loaded.
    void watch(const std::vector<std::string>& names);
    // Takes the present versions of every file as loaded (after a reload by hand).
    void takeAsLoaded();
    // Looks at every file; true when one of them has changed and is stable: the names in `changed`,
    // each taken as loaded.
    bool look(std::vector<std::string>& changed);

private:
    std::vector<WatchedFile> files;
};

// The version of the file the show would open under `name`; a missing file's size is -1.
FileStamp stampOf(const std::string& name);
