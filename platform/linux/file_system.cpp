// The file-system primitives over POSIX.

#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

std::string fileSystemName(const std::string& given) { return given; }

std::string workingFolder() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return std::string();
    // getcwd fails, giving empty, when the path does not fit PATH_MAX. realPath then resolves
    // links, and gives empty if the folder has since gone.
    return realPath(buffer);
}

bool enterFolder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

std::string programFolder() {
    // The link to the running program's file resolves to its real path. When that fails the path
    // is empty, no slash is found, and the result is empty.
    const std::string program = realPath("/proc/self/exe");
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) return std::string();
    // A program directly in the root gets "/", keeping the root's separator rather than an empty
    // string.
    return slash == 0 ? "/" : program.substr(0, slash);
}

FileStamp fileStamp(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return FileStamp{};
    // The change time is counted in nanoseconds: 2 s and 5 ns give 2000000005.
    return FileStamp{static_cast<long long>(info.st_size),
                     static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

std::string realPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string result = real;
    free(real);
    return result;
}

bool entryExists(const std::string& folder, const std::string& name) {
    struct stat info;
    // lstat does not follow links, so a dangling link still counts as an entry. The root case
    // avoids a "//name" path.
    return lstat((folder == "/" ? "/" + name : folder + "/" + name).c_str(), &info) == 0;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (!directory) return names;
    while (dirent* entry = readdir(directory)) names.push_back(entry->d_name);
    closedir(directory);
    return names;
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Checked again on the open descriptor, in case the name was replaced by a FIFO or device.
int openRegularFile(const std::string& path) {
    // O_NONBLOCK keeps open from waiting for a writer when the name is a FIFO.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

void closeFile(int descriptor) { close(descriptor); }
