// Hidden temporary names, the rename that publishes them, and scratch folders.

#include "capture/pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

std::string hiddenPattern(const std::string& path) {
    return folderOf(path) + "/." + std::filesystem::path(path).filename().string() + ".XXXXXX";
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

PendingFile::~PendingFile() { discard(); }

bool PendingFile::reserve(const std::string& finalPath, std::string* error) {
    if (isFolder(finalPath)) {
        *error = "cannot write " + finalPath + ": " + std::strerror(EISDIR);
        return false;
    }
    std::string pattern = hiddenPattern(finalPath);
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
    if (std::rename(temporary.c_str(), final.c_str()) != 0) {
        *error = "cannot write " + final + ": " + std::strerror(errno);
        discard();
        return false;
    }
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
    std::filesystem::remove_all(folder, ignored);
}

bool WorkFolder::create(const std::string& besidePath, std::string* error) {
    if (isFolder(besidePath)) {
        *error = "cannot write " + besidePath + ": " + std::strerror(EISDIR);
        return false;
    }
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
    const std::filesystem::path absolute = given.is_absolute() ? given : std::filesystem::path(base) / given;
    return absolute.lexically_normal().string();
}

OutputFolder::~OutputFolder() {
    if (!made.empty()) rmdir(made.c_str());
}

bool OutputFolder::open(const std::string& path, std::string* error) {
    if (isFolder(path)) return true;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        *error = "cannot write into " + path + ": " + std::strerror(ENOTDIR);
        return false;
    }
    if (mkdir(path.c_str(), 0777) != 0) {
        *error = "cannot make the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    made = path;
    return true;
}
