// Unpacking the zip, as a user would, into a folder of the test's own.

#include "tests/windows/windows_program.h"

#include "tests/windows/wine_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The 64-bit program's zip, or the one VORTIQ_WINDOWS_ZIP names (the 32-bit program's, for the
// tests run again under Wine's 32-bit side).
std::string windowsZip() {
    const char* named = std::getenv("VORTIQ_WINDOWS_ZIP");
    return named ? named : WINDOWS_ZIP;
}

}  // namespace

UnpackedZip::UnpackedZip() {
    const std::string zip = windowsZip();
    if (access(zip.c_str(), R_OK) != 0) {
        problem = zip + " is missing: scripts/build-windows makes it";
        return;
    }
    char pattern[] = "/tmp/vortiq-windows-XXXXXX";
    if (!mkdtemp(pattern)) {
        problem = "cannot make a temporary folder";
        return;
    }
    root = pattern;
    fs::create_directory(root + "/unpacked");
    fs::create_directory(root + "/work");
    work = root + "/work";
    const std::string unzip = "unzip -q '" + zip + "' -d '" + root + "/unpacked'";
    if (std::system(unzip.c_str()) != 0) {
        problem = "unzip failed";
        return;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root + "/unpacked")) {
        if (entry.path().filename() == "vortiq.exe") programFolder = entry.path().parent_path().string();
    }
    if (programFolder.empty()) problem = "the zip holds no vortiq.exe";
}

UnpackedZip::~UnpackedZip() {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
}

std::string sessionValue(const std::string& name) {
    for (const std::string& entry : wineSessionEnvironment()) {
        if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    }
    return "";
}
