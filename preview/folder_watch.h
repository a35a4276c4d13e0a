// Watching the show's files. The system's change notices tell at once of a file whose writer
// closed it or that was renamed into place; a file written and not yet closed, or one in a folder
// the system gives no notices for, is looked at a few times a second instead, and taken once it
// has stayed the same for a while. Each save is reported once.
#pragma once

#include "platform/file_system.h"
#include "platform/folder_changes.h"

#include <memory>
#include <string>
#include <vector>

struct WatchedFile {
    std::string name;     // as the show names it (".\scene.fbx", a texture's path, "vortiq.ogg")
    std::string path;     // the file it names, when there is one
    FileStamp loaded;     // the version in use
    FileStamp lastLook;   // the version seen at the previous look
    double lastChange;    // when it was last seen or noticed changing
};

class FolderWatch {
public:
    // Watches `names`: the files watched already keep the version taken as loaded, the others'
    // present versions are taken as loaded.
    void watch(const std::vector<std::string>& names);
    // The saves finished since the previous call, in `changed`, each taken as loaded; `now` is the
    // time in seconds, which paces the looks.
    bool look(double now, std::vector<std::string>& changed);

private:
    // True when a file changed and is not taken yet, and notices may say when it is done.
    bool lookAtAll(double now, std::vector<std::string>& changed);

    std::vector<WatchedFile> files;
    std::unique_ptr<FolderChanges> notices;
    std::vector<std::string> noticedFolders;
    double nextLook = 0.0;
};

// The version of the file the show would open under `name`; a missing file's size is -1.
FileStamp stampOf(const std::string& name);
