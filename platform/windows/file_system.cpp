// The file-system primitives over the Win32 file API. Names are UTF-8 here and UTF-16 for the
// system: the wide calls reach every folder a user can make, where the ANSI calls would turn any
// letter outside the code page into '?'. Windows itself matches names without regard to case; the
// path service decides that by its own rules, so the lookups here are exact.

#include "platform/file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// Characters no entry name holds; FindFirstFileW would read some of them as wildcards.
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

// Empty when `text` is not valid in `codePage`.
std::wstring wideFrom(const std::string& text, UINT codePage) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], length);
    return wide;
}

// Empty for a name with a lone surrogate, which no UTF-8 name can spell.
std::string utf8From(const wchar_t* text, size_t count) {
    const int size = static_cast<int>(count);
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, size, &narrow[0], length, nullptr, nullptr);
    return narrow;
}

// The path as the wide calls take it. A drive or UNC path gets the "\\?\" prefix, which lifts the
// MAX_PATH limit and passes the name on unaltered: the path service has already resolved every
// part of it.
std::wstring systemPath(const std::string& path) {
    std::wstring wide = wideFrom(path, CP_UTF8);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
    if (wide.size() >= 3 && wide.compare(0, 2, L"\\\\") == 0 && wide[2] != L'?' && wide[2] != L'.') {
        return L"\\\\?\\UNC\\" + wide.substr(2);
    }
    return wide;
}

}  // namespace

std::string fileSystemName(const std::string& given) {
    if (given.empty() || !wideFrom(given, CP_UTF8).empty()) return given;
    const std::wstring ansi = wideFrom(given, CP_ACP);
    return utf8From(ansi.data(), ansi.size());
}

std::string workingFolder() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return std::string();
    std::wstring buffer(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, &buffer[0]);
    if (length == 0 || length >= size) return std::string();
    const std::string folder = utf8From(buffer.data(), length);
    return folder.empty() ? std::string() : realPath(withForwardSlashes(folder));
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
    HANDLE handle = CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()), flags);
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()), flags);
    }
    CloseHandle(handle);
    if (length == 0 || length >= buffer.size()) return std::string();
    std::string result = withForwardSlashes(utf8From(buffer.data(), length));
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
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(systemPath(joinPath(folder, name)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return name == utf8From(found.cFileName, wcslen(found.cFileName));
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(systemPath(joinPath(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = utf8From(found.cFileName, wcslen(found.cFileName));
        if (!name.empty()) names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool isRegularFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// Binary, so no line ends are translated; checked again on the open descriptor.
int openRegularFile(const std::string& path) {
    if (!isRegularFile(path)) return -1;
    int descriptor = _wopen(systemPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) return -1;
    struct _stat64 info;
    if (_fstat64(descriptor, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(descriptor);
        return -1;
    }
    return descriptor;
}

void closeFile(int descriptor) { _close(descriptor); }
