// The Windows zip as scripts/build-windows leaves it: its folder, the show it carries, README.txt,
// the licences, and the program and DLLs inside, read with MinGW's objdump and windres: 64-bit,
// a GUI program with its version and icon, depending on nothing but Windows' own DLLs and each other.
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// SetUp fails every test when the zip is not at this path under the source tree.
const std::string zipPath = VORTIQ_SOURCE_DIR "/build-windows/vortiq-windows-x86_64.zip";
// Files here are compared byte for byte with the same relative paths in the zip.
const fs::path showFolder = fs::path(VORTIQ_BINARY_DIR) / "show";

// The DLLs that come with every Windows the program runs on.
const std::set<std::string> systemDlls = {"advapi32.dll", "gdi32.dll",  "glu32.dll",    "imm32.dll",
                                          "kernel32.dll", "msvcrt.dll", "ole32.dll",    "oleaut32.dll",
                                          "opengl32.dll", "setupapi.dll", "shell32.dll", "user32.dll",
                                          "version.dll",  "winmm.dll"};
// Lower case because importedDlls lowers every name, so the zip's libDevIL.dll matches
// "libdevil.dll".
const std::set<std::string> bundledDlls = {"libdevil.dll", "libsndfile.dll"};

// Runs a shell command with stderr merged in by 2>&1, so a tool's error text lands in the result.
// Returns empty text if popen fails, and the exit status is not read.
std::string output(const std::string& command) {
    std::string text;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    pclose(pipe);
    return text;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects every "DLL Name: X" line of objdump's header dump, lowered. If objdump prints no
// imports or fails, the set is empty.
std::set<std::string> importedDlls(const fs::path& binary) {
    const std::string dump = output("x86_64-w64-mingw32-objdump -p '" + binary.string() + "'");
    std::set<std::string> names;
    static const std::regex dllName("DLL Name: (\\S+)");
    for (std::sregex_iterator it(dump.begin(), dump.end(), dllName), end; it != end; ++it) {
        names.insert(lowered((*it)[1]));
    }
    return names;
}

class WindowsZip : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(zipPath)) << zipPath << " is made by scripts/build-windows";
        // Unpacks into "unpacked", a folder relative to the temporary working directory built
        // before SetUp.
        ASSERT_EQ(std::system(("unzip -q '" + zipPath + "' -d unpacked").c_str()), 0);
    }

    TemporaryWorkingDirectory folder;
    const fs::path unpacked = "unpacked";
};

TEST_F(WindowsZip, holdsTheProgramItsDllsTheShowAndTheLicences) {
    for (const char* entry : {"vortiq.exe", "libDevIL.dll", "libsndfile.dll", "README.txt", "scene.fbx",
                              "vortiq.ogg"}) {
        EXPECT_TRUE(fs::is_regular_file(unpacked / entry)) << entry;
    }
    // The same show as the Linux build's, byte for byte.
    std::size_t showFiles = 0;
    // Walks the show folder recursively, and each regular file is looked up in the zip at the same
    // relative path.
    for (const auto& entry : fs::recursive_directory_iterator(showFolder)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), showFolder);
        ++showFiles;
        // A file missing from the zip reads as empty and so fails the comparison.
        EXPECT_EQ(contents(unpacked / relative), contents(entry.path())) << relative;
    }
    // More than three files are required, so an empty show folder cannot pass.
    EXPECT_GT(showFiles, 3u);
    for (const char* library : {"assimp", "DevIL", "libpng", "libjpeg-turbo", "libogg", "libvorbis", "FLAC", "Opus",
                                "libsndfile", "SDL2", "zlib", "mingw-w64-runtime", "gcc-runtime"}) {
        bool found = false;
        for (const auto& entry : fs::directory_iterator(unpacked / "licenses")) {
            // Matched by stem, so any extension counts: "SDL2.txt" satisfies "SDL2". The
            // comparison is case-sensitive.
            found = found || entry.path().stem() == library;
        }
        EXPECT_TRUE(found) << "licence of " << library;
    }
}

TEST_F(WindowsZip, readmeHasWindowsLineEnds) {
    const std::string readme = contents(unpacked / "README.txt");
    ASSERT_FALSE(readme.empty());
    std::size_t lines = 0;
    // Every line feed must follow a carriage return; `at > 0` keeps a feed at byte 0 from reading
    // before the text.
    for (std::size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1)) {
        ++lines;
        ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "bare line feed at byte " << at;
    }
    // More than 10 lines, plus two words the README must mention.
    EXPECT_GT(lines, 10u);
    EXPECT_NE(readme.find("vortiq.exe"), std::string::npos);
    EXPECT_NE(readme.find("Escape"), std::string::npos);
}

TEST_F(WindowsZip, programAndDllsNeedOnlyWindowsOwnDlls) {
    for (const char* binary : {"vortiq.exe", "libDevIL.dll", "libsndfile.dll"}) {
        SCOPED_TRACE(binary);
        const std::set<std::string> imports = importedDlls(unpacked / binary);
        // Every PE imports kernel32.dll, so an empty set means objdump read nothing, and the loop
        // below would otherwise pass with nothing checked.
        EXPECT_TRUE(imports.count("kernel32.dll")) << "objdump read no imports";
        for (const std::string& dll : imports) {
            // Each import must be a system DLL or one of the two shipped beside the program.
            EXPECT_TRUE(systemDlls.count(dll) || bundledDlls.count(dll)) << binary << " needs " << dll;
        }
    }
    const std::set<std::string> programImports = importedDlls(unpacked / "vortiq.exe");
    for (const char* dll : {"opengl32.dll", "glu32.dll", "gdi32.dll", "user32.dll", "libdevil.dll",
                            "libsndfile.dll"}) {
        // The program itself must import these, not merely be allowed to.
        EXPECT_TRUE(programImports.count(dll)) << "vortiq.exe does not import " << dll;
    }
}

TEST_F(WindowsZip, programIsA64BitGuiProgramWithVersionAndIcon) {
    const std::string headers = output("x86_64-w64-mingw32-objdump -p unpacked/vortiq.exe");
    // "pei-x86-64" marks a 64-bit PE, and "(Windows GUI)" is the subsystem objdump prints for a
    // program that opens no console.
    EXPECT_NE(headers.find("file format pei-x86-64"), std::string::npos);
    EXPECT_NE(headers.find("(Windows GUI)"), std::string::npos);

    // windres prints the program's resources as resource-script text, where the icon groups and
    // version block appear by name.
    const std::string resources = output("x86_64-w64-mingw32-windres -i unpacked/vortiq.exe -O rc");
    EXPECT_NE(resources.find("RT_GROUP_ICON"), std::string::npos);
    EXPECT_NE(resources.find("RT_ICON"), std::string::npos);
    EXPECT_NE(resources.find("VERSIONINFO"), std::string::npos);
    const std::string version = VORTIQ_VERSION;
    EXPECT_NE(resources.find("\"ProductVersion\", \"" + version + "\""), std::string::npos) << version;
    // Each dot becomes ", " and a fourth field 0 is expected, so "a.b.c" must appear as
    // "FILEVERSION a, b, c, 0".
    const std::string fileVersion = std::regex_replace(version, std::regex("\\."), ", ");
    EXPECT_NE(resources.find("FILEVERSION " + fileVersion + ", 0"), std::string::npos) << fileVersion;
}

}  // namespace
