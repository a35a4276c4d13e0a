// Hidden temporary names, the rename that publishes them, and scratch folders.

#include "capture/pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// A bare file name has an empty parent, so "out.mp4" is placed in ".".
std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// The hidden name keeps only the start of the final one: 8 bytes longer, it must still be a name
// the file system takes where the final one only just is.
constexpr std::size_t keptNameBytes = 200;

// For "/v/clip.mp4" the pattern is "/v/.clip.mp4.XXXXXX", a dotted hidden name in the same folder.
// It stays on the same file system as the final name, so the rename at commit can work.
std::string hiddenPattern(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return folderOf(path) + "/." + name.substr(0, keptNameBytes) + ".XXXXXX";
}

// A name longer than the folder's file system takes is refused before anything is made.
bool nameFits(const std::string& path, std::string* error) {
    // pathconf returns -1 when there is no limit or it cannot tell; the name is then accepted.
    const long longest = pathconf(folderOf(path).c_str(), _PC_NAME_MAX);
    if (longest < 0 || std::filesystem::path(path).filename().string().size() <= static_cast<std::size_t>(longest)) {
        return true;
    }
    *error = "cannot write " + path + ": " + std::strerror(ENAMETOOLONG);
    return false;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// A file that was reserved but never committed is removed, so a failed run leaves no hidden files
// behind.
PendingFile::~PendingFile() { discard(); }

bool PendingFile::reserve(const std::string& finalPath, std::string* error) {
    if (isFolder(finalPath)) {
        *error = "cannot write " + finalPath + ": " + std::strerror(EISDIR);
        return false;
    }
    if (!nameFits(finalPath, error)) return false;
    std::string pattern = hiddenPattern(finalPath);
    // mkstemp replaces the six X's and creates a new file.
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        *error = "cannot write " + finalPath + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the published file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    close(descriptor);
    final = finalPath;
    temporary = pattern;
    return true;
}

bool PendingFile::commit(std::string* error) {
    // The rename replaces any file already at the final name.
    if (std::rename(temporary.c_str(), final.c_str()) != 0) {
        *error = "cannot write " + final + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // Clearing the name stops discard, and so the destructor, from removing the published file.
    temporary.clear();
    return true;
}

void PendingFile::discard() {
    if (temporary.empty()) return;
    std::remove(temporary.c_str());
    temporary.clear();
}

WorkFolder::~WorkFolder() {
    if (folder.empty()) return;
    std::error_code ignored;
    // Errors are ignored because this runs in a destructor, which has no way to report them.
    std::filesystem::remove_all(folder, ignored);
}

// The name is checked the way reserve checks it, and the scratch folder gets the same hidden
// pattern beside it.
bool WorkFolder::create(const std::string& besidePath, std::string* error) {
    if (isFolder(besidePath)) {
        *error = "cannot write " + besidePath + ": " + std::strerror(EISDIR);
        return false;
    }
    if (!nameFits(besidePath, error)) return false;
    std::string pattern = hiddenPattern(besidePath);
    if (!mkdtemp(pattern.data())) {
        *error = "cannot write " + besidePath + ": " + std::strerror(errno);
        return false;
    }
    folder = pattern;
    return true;
}

std::string absoluteFrom(const std::string& base, const std::string& path) {
    const std::filesystem::path given(path);
    // lexically_normal folds "." and ".." without touching the disk: "/home/a" joined with
    // "../b.mp4" becomes "/home/b.mp4".
    const std::filesystem::path absolute = given.is_absolute() ? given : std::filesystem::path(base) / given;
    return absolute.lexically_normal().string();
}

OutputFolder::~OutputFolder() {
    // Only a folder this run made is removed, and rmdir succeeds only when the folder is empty, so
    // published frames keep it in place.
    if (!made.empty()) rmdir(made.c_str());
}

bool OutputFolder::open(const std::string& path, std::string* error) {
    // A folder that already exists is used as it is and never removed.
    if (isFolder(path)) return true;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        *error = "cannot write into " + path + ": " + std::strerror(ENOTDIR);
        return false;
    }
    // The 0777 mode is reduced by the process umask.
    if (mkdir(path.c_str(), 0777) != 0) {
        *error = "cannot make the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    made = path;
    return true;
}
