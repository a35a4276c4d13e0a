/*
 * Shared harness helpers. The first call creates a temporary working directory, which is removed
 * at exit. Fuzz input is written to files and files are read back whole. A failure report aborts
 * the process.
 */
#include "tests/fuzz/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Empty until the first call to fuzzWorkingDirectory, so it also marks whether the directory
// exists.
std::string madeDirectory;

void removeMadeDirectory() {
    // Leaves the directory first so that it is not the working directory while it is removed.
    if (chdir("/") == 0) std::filesystem::remove_all(madeDirectory);
}

}  // namespace

const std::string& fuzzWorkingDirectory() {
    if (madeDirectory.empty()) {
        char pattern[] = "/tmp/vortiq-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern holds the real path afterwards.
        if (!mkdtemp(pattern) || chdir(pattern) != 0) harnessFailure("no working directory");
        madeDirectory = pattern;
        std::atexit(removeMadeDirectory);
    }
    return madeDirectory;
}

void writeInputFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) harnessFailure("cannot write " + name);
}

std::string readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void harnessFailure(const std::string& what) {
    std::fprintf(stderr, "harness: %s\n", what.c_str());
    std::abort();
}
