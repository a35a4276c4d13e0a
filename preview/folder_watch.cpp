// A save is taken at once when the system says its writer is done (unless it left the file
// empty, as a truncation before rewriting does). Anything else waits for the file to stay the
// same: from one look to the next, a quarter of a second apart, where there are no notices; where
// there are, for a short quiet spell with no notice of a write (a writer stalled for longer than
// that on a busy machine is taken early, and its close is taken again).

#include "preview/folder_watch.h"

#include "platform/paths.h"

#include <algorithm>

namespace {

constexpr double lookInterval = 0.25;
constexpr double quietSpell = 0.2;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

FileStamp stampOf(const std::string& name) {
    const std::string path = findPlatformFile(name.c_str());
    return path.empty() ? FileStamp{} : fileStamp(path);
}

void FolderWatch::watch(const std::vector<std::string>& names) {
    std::vector<WatchedFile> watched;
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        const auto known = std::find_if(files.begin(), files.end(), [&](const WatchedFile& f) { return f.name == name; });
        const std::string found = findPlatformFile(name.c_str());
        const std::string path = found.empty() ? std::string() : realPath(found);
        if (known != files.end()) {
            watched.push_back({name, path, known->loaded, known->lastLook, known->lastChange});
        } else {
            const FileStamp now = stampOf(name);
            watched.push_back({name, path, now, now, 0.0});
        }
        if (!path.empty() && std::find(folders.begin(), folders.end(), folderOf(path)) == folders.end()) {
            folders.push_back(folderOf(path));
        }
    }
    files = std::move(watched);
    // Watched afresh only when the folders differ: notices not yet taken would be lost. A change
    // made while no notices came is found by looking at once.
    if (folders != noticedFolders) {
        noticedFolders = folders;
        notices = watchFolders(folders);
        nextLook = 0.0;
    }
}

bool FolderWatch::look(double now, std::vector<std::string>& changed) {
    changed.clear();
    std::vector<FolderChange> noticed;
    if (notices && !notices->take(noticed)) nextLook = now;
    for (const FolderChange& change : noticed) {
        for (WatchedFile& file : files) {
            if (change.path != file.path) continue;
            const FileStamp present = fileStamp(file.path);
            if (change.finished && present.size > 0 && present != file.loaded) {
                changed.push_back(file.name);
                file.loaded = present;
                file.lastLook = present;
            } else {
                file.lastChange = now;
                nextLook = std::min(nextLook, now + quietSpell);
            }
        }
    }
    if (now >= nextLook) nextLook = now + (lookAtAll(now, changed) ? quietSpell / 2 : lookInterval);
    return !changed.empty();
}

bool FolderWatch::lookAtAll(double now, std::vector<std::string>& changed) {
    bool settling = false;
    for (WatchedFile& file : files) {
        const FileStamp present = stampOf(file.name);
        if (present != file.lastLook) file.lastChange = now;
        const bool quiet = present == file.lastLook && (!notices || now - file.lastChange >= quietSpell);
        if (present != file.loaded && quiet && std::find(changed.begin(), changed.end(), file.name) == changed.end()) {
            changed.push_back(file.name);
            file.loaded = present;
        }
        settling = settling || (present != file.loaded && notices);
        file.lastLook = present;
    }
    return settling;
}
