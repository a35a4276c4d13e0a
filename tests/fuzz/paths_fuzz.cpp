// The paths harness: the bytes, up to the first NUL, are a texture path as a scene would name it,
// resolved by findPlatformFile against a fixed folder: a show folder with files, folders, a FIFO,
// symbolic links in and out, and a file just outside it. Whatever it returns must be a regular
// file inside the show folder.
#include "platform/paths.h"
#include "tests/fuzz/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

std::string showFolder;

void makeFile(const std::string& path) {
    std::ofstream(path) << "x";
}

void prepare() {
    if (!showFolder.empty()) return;
    namespace fs = std::filesystem;
    const std::string root = fuzzWorkingDirectory();
    makeFile(root + "/outside.txt");
    fs::create_directories(root + "/show/Dir/Sub");
    fs::create_directories(root + "/show/folder");
    makeFile(root + "/show/a.png");
    makeFile(root + "/show/UPPER.TXT");
    makeFile(root + "/show/Dir/Sub/b.tga");
    mkfifo((root + "/show/pipe").c_str(), 0600);
    fs::create_symlink("/dev/zero", root + "/show/zero");
    fs::create_symlink(root + "/outside.txt", root + "/show/out");
    fs::create_symlink("Dir/Sub/b.tga", root + "/show/inside");
    fs::create_symlink("loop", root + "/show/loop");
    fs::create_symlink("..", root + "/show/up");
    if (chdir((root + "/show").c_str()) != 0) harnessFailure("no show folder");
    char* real = realpath(".", nullptr);
    showFolder = real;
    std::free(real);
}

}  // namespace

std::vector<Seed> harnessSeeds() {
    prepare();
    return {
        {"plain", "a.png"},
        {"folders", "Dir\\Sub\\b.tga"},
        {"case", "dir/sub/B.TGA"},
        {"climbing", "..\\outside.txt"},
        {"absolute-outside", "/etc/passwd"},
        {"absolute-inside", showFolder + "/a.png"},
        {"drive", "C:\\textures\\a.png"},
        {"special", "pipe"},
        {"links", "up/show/inside"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepare();
    const std::string path(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const std::string found = findPlatformFile(path.c_str());
    if (found.empty()) return 0;
    struct stat info {};
    if (lstat(found.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) harnessFailure("not a regular file: " + found);
    char* real = realpath(found.c_str(), nullptr);
    const std::string resolved = real ? real : "";
    std::free(real);
    if (resolved != found || resolved.compare(0, showFolder.size() + 1, showFolder + "/") != 0) {
        harnessFailure("outside the show folder: " + found + " for " + path);
    }
    return 0;
}
