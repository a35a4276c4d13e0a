// The folder's files, compared by size and time of change: no notification service, so it works
// alike on every file system and platform, network shares included.

#include "preview/folder_watch.h"

#include "platform/paths.h"

FileStamp stampOf(const std::string& name) {
    const std::string path = findPlatformFile(name.c_str());
    return path.empty() ? FileStamp{} : fileStamp(path);
}

void FolderWatch::watch(const std::vector<std::string>& names) {
    files.clear();
    for (const std::string& name : names) {
        const FileStamp now = stampOf(name);
        files.push_back({name, now, now});
    }
}

void FolderWatch::takeAsLoaded() {
    for (WatchedFile& file : files) {
        file.loaded = stampOf(file.name);
        file.lastLook = file.loaded;
    }
}

bool FolderWatch::look(std::vector<std::string>& changed) {
    changed.clear();
    for (WatchedFile& file : files) {
        const FileStamp now = stampOf(file.name);
        if (now != file.loaded && now == file.lastLook) {
            changed.push_back(file.name);
            file.loaded = now;
        }
        file.lastLook = now;
    }
    return !changed.empty();
}
