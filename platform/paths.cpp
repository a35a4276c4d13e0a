#include "platform/paths.h"

#include "platform/file_system.h"

#include <IL/il.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> splitComponents(const std::string& path) {
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (isSeparator(c)) {
            if (!current.empty()) components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) components.push_back(current);
    return components;
}

// "D:\x" and "D:x" name a drive that does not exist here.
bool hasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Windows compares names without regard to ASCII letter case.
bool equalIgnoringCase(const std::string& a, const char* b) {
    size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80 ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

// A file system's root keeps its separator: "/" and "C:/".
std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parentFolder(const std::string& path) {
    std::size_t cut = path.rfind('/');
    return path.substr(0, path.find('/') == cut ? cut + 1 : cut);
}

// The entry of `folder` named `name`: the exact name when it exists, else the byte-wise smallest
// name that matches it without regard to case; empty when there is none.
std::string findEntry(const std::string& folder, const std::string& name) {
    if (entryExists(folder, name)) return name;
    std::string best;
    for (const std::string& entry : folderEntries(folder)) {
        if (equalIgnoringCase(name, entry.c_str()) && (best.empty() || best > entry)) best = entry;
    }
    return best;
}

bool isInside(const std::string& path, const std::string& root) {
    if (root.back() == '/') return path.compare(0, root.size(), root) == 0;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The working folder as a rooted path on its own drive: "C:/show" is "/show".
std::string withoutDrive(const std::string& root) {
    return root.size() >= 2 && root[1] == ':' ? root.substr(2) : root;
}

enum class Outcome { found, missing, outside };

struct Resolution {
    Outcome outcome;
    std::string path;
};

// Walks the components from `root`, which is a real path without symbolic links, keeping the
// walked path real as well so that a plain prefix test tells whether it is still inside.
Resolution walk(const std::string& root, const std::vector<std::string>& components) {
    std::string current = root;
    for (const std::string& component : components) {
        if (component == ".") continue;
        if (component == "..") {
            if (current == root) return {Outcome::outside, std::string()};
            current = parentFolder(current);
            continue;
        }
        std::string entry = findEntry(current, component);
        if (entry.empty()) return {Outcome::missing, std::string()};
        current = realPath(joinPath(current, entry));
        if (current.empty()) return {Outcome::missing, std::string()};
        if (!isInside(current, root)) return {Outcome::outside, std::string()};
    }
    if (!isRegularFile(current)) return {Outcome::missing, std::string()};
    return {Outcome::found, current};
}

std::string findByFileName(const std::string& root, const std::vector<std::string>& components) {
    if (components.empty()) return std::string();
    Resolution byName = walk(root, {components.back()});
    return byName.outcome == Outcome::found ? byName.path : std::string();
}

std::string relativeToRoot(const std::string& path, const std::string& root) {
    const std::string rooted = withoutDrive(root);
    if (path[0] == '/' && isInside(path, rooted)) return "." + path.substr(rooted.size());
    return std::string();
}

// Reads a regular file, opened without blocking.
FILE* openForReading(const char* path) {
    std::string resolved = findPlatformFile(path);
    if (resolved.empty()) return nullptr;
    int descriptor = openRegularFile(resolved);
    if (descriptor < 0) return nullptr;
    FILE* file = fdopen(descriptor, "rb");
    if (!file) closeFile(descriptor);
    return file;
}

class PlatformFileStream : public Assimp::IOStream {
public:
    explicit PlatformFileStream(FILE* opened) : file(opened) {
        // A size that a 32-bit size_t cannot hold is not wrapped to a small one: such a file has
        // been refused before the importer opens it, and reads as empty here.
        struct stat info;
        const bool sized = fstat(fileno(file), &info) == 0 && static_cast<std::uint64_t>(info.st_size) <= SIZE_MAX;
        size = sized ? static_cast<size_t>(info.st_size) : 0;
    }
    ~PlatformFileStream() override { fclose(file); }

    size_t Read(void* buffer, size_t itemSize, size_t count) override {
        return fread(buffer, itemSize, count, file);
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        return fseek(file, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }
    size_t Tell() const override { return static_cast<size_t>(ftell(file)); }
    size_t FileSize() const override { return size; }
    void Flush() override {}

private:
    FILE* file;
    size_t size;
};

class PlatformFileSystem : public Assimp::IOSystem {
public:
    bool Exists(const char* path) const override { return !findPlatformFile(path).empty(); }
    char getOsSeparator() const override { return '\\'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override {
        if (std::strpbrk(mode, "wa+")) return nullptr;
        FILE* file = openForReading(path);
        return file ? new PlatformFileStream(file) : nullptr;
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
};

ILHANDLE ILAPIENTRY openImageFile(ILconst_string path) {
    return openForReading(path);
}

void ILAPIENTRY closeImageFile(ILHANDLE file) {
    fclose(static_cast<FILE*>(file));
}

ILboolean ILAPIENTRY imageFileAtEnd(ILHANDLE file) {
    return feof(static_cast<FILE*>(file)) ? IL_TRUE : IL_FALSE;
}

ILint ILAPIENTRY readImageByte(ILHANDLE file) {
    return fgetc(static_cast<FILE*>(file));
}

ILint ILAPIENTRY readImageData(void* buffer, ILuint itemSize, ILuint count, ILHANDLE file) {
    return static_cast<ILint>(fread(buffer, itemSize, count, static_cast<FILE*>(file)));
}

ILint ILAPIENTRY seekImageFile(ILHANDLE file, ILint offset, ILint origin) {
    return fseek(static_cast<FILE*>(file), offset, origin);
}

ILint ILAPIENTRY tellImageFile(ILHANDLE file) {
    return static_cast<ILint>(ftell(static_cast<FILE*>(file)));
}

}  // namespace

std::string findPlatformFile(const char* path) {
    std::string given = fileSystemName(path ? path : "");
    if (given.empty()) return std::string();
    std::string root = workingFolder();
    if (root.empty()) return std::string();
    // Drive, UNC and rooted paths name nothing here by their folders, only by their file name;
    // a POSIX absolute path into the working directory is the exception.
    std::string inside = given;
    if (hasDrive(given)) return findByFileName(root, splitComponents(given.substr(2)));
    if (isSeparator(given[0])) {
        inside = relativeToRoot(given, root);
        if (inside.empty()) return findByFileName(root, splitComponents(given));
    }
    std::vector<std::string> components = splitComponents(inside);
    Resolution resolution = walk(root, components);
    if (resolution.outcome == Outcome::outside) return findByFileName(root, components);
    return resolution.path;
}

void usePlatformFileReading(Assimp::Importer& importer) {
    importer.SetIOHandler(new PlatformFileSystem);
    // The first ilInit of the process resets the reading callbacks, so it has to come first.
    ilInit();
    ilSetRead(openImageFile, closeImageFile, imageFileAtEnd, readImageByte, readImageData, seekImageFile,
              tellImageFile);
}
