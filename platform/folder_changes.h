// The system's notices of changes to the files in a few folders (not their subfolders), taken
// without waiting. Where the system gives none (a network folder, an old kernel), a program looks
// at its files instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct FolderChange {
    std::string path;  // the folder as given, '/', the entry's name
    bool finished;     // its writer closed it, or it was renamed into place: no more writes are coming
};

class FolderChanges {
public:
    virtual ~FolderChanges() = default;
    // The changes noticed since the previous call. False when notices were lost (too many at
    // once): any file of the folders may have changed.
    virtual bool take(std::vector<FolderChange>& changes) = 0;
};

// Null when the system cannot notify changes in every one of `folders` (real paths).
std::unique_ptr<FolderChanges> watchFolders(const std::vector<std::string>& folders);
