// The file-system primitives over the Win32 file API. Windows itself matches names without
// regard to case; the path service decides that by its own rules, so the lookups here are exact.

#include "platform/file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// Characters no entry name holds; FindFirstFileA would read some of them as wildcards.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.find_first_of("*?<>|\":\\/") == std::string::npos;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string withForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

std::string workingFolder() {
    char buffer[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer) return std::string();
    return realPath(buffer);
}

bool enterFolder(const std::string& folder) { return SetCurrentDirectoryA(folder.c_str()) != 0; }

std::string programFolder() {
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return std::string();
    std::string program = realPath(buffer);
    const auto slash = program.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    return program.substr(0, slash == 2 ? 3 : slash);
}

FileStamp fileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return FileStamp{};
    return FileStamp{static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow),
                     static_cast<long long>((static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                            data.ftLastWriteTime.dwLowDateTime)};
}

std::string realPath(const std::string& path) {
    // Opening with backup semantics opens folders too; the final path has links resolved.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    char buffer[MAX_PATH + 8];
    DWORD length = GetFinalPathNameByHandleA(handle, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= sizeof buffer) return std::string();
    std::string result = withForwardSlashes(std::string(buffer, length));
    // "\\?\C:\x" is "C:/x"; "\\?\UNC\server\share\x" is "//server/share/x".
    if (result.compare(0, 8, "//?/UNC/") == 0) {
        result.replace(0, 8, "//");
    } else if (result.compare(0, 4, "//?/") == 0) {
        result.erase(0, 4);
    }
    if (result.size() == 2 && result[1] == ':') result += '/';
    return result;
}

bool entryExists(const std::string& folder, const std::string& name) {
    if (!isPlainName(name)) return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(joinPath(folder, name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return name == found.cFileName;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(joinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool isRegularFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// Binary, so no line ends are translated; checked again on the open descriptor.
int openRegularFile(const std::string& path) {
    if (!isRegularFile(path)) return -1;
    int descriptor = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) return -1;
    struct _stat64 info;
    if (_fstat64(descriptor, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(descriptor);
        return -1;
    }
    return descriptor;
}

void closeFile(int descriptor) { _close(descriptor); }
