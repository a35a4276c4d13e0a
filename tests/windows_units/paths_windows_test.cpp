// The path service on Windows' own file system keeps the rules it has on Linux: '\' and '/',
// names matched without regard to ASCII letter case, absolute paths looked for by their file
// name, nothing outside the working folder, regular files only; and the names Windows itself
// reads specially (devices, streams, trailing dots, wildcards) find nothing; and every folder and
// file name a user can make, in any script, is found and opened.
#include "platform/file_system.h"
#include "platform/paths.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class WindowsPaths : public testing::Test {
protected:
    void SetUp() override {
        writeFile("scene.fbx", "scene");
        writeFile("lonely.png", "lonely");
        writeFile("hosts", "not the system's");
        writeFile("textures/rock.png", "rock");
        writeFile("textures/Rings.png", "rings");
        writeFile("Art/Stone/wall.png", "wall");
        writeFile("../vortiq_paths_outside.png", "outside");
        fs::create_directory("folder.png");
        const std::string scene = findPlatformFile("scene.fbx");
        ASSERT_GT(scene.size(), std::string("/scene.fbx").size()) << "the scene itself was not found";
        root = scene.substr(0, scene.size() - std::string("/scene.fbx").size());
    }

    void TearDown() override { fs::remove(fs::current_path().parent_path() / "vortiq_paths_outside.png"); }

    TemporaryWorkingDirectory folder;
    std::string root;  // the working folder as the service spells it: "C:/.../vortiq_test.N"
};

TEST_F(WindowsPaths, workingFolderIsTheRealPathWithForwardSlashes) {
    EXPECT_EQ(root.find('\\'), std::string::npos) << root;
    ASSERT_GE(root.size(), 3u);
    EXPECT_EQ(root.substr(1, 2), ":/") << root;
    EXPECT_EQ(lowered(root), lowered(fs::current_path().generic_string()));
}

TEST_F(WindowsPaths, resolvesPathsByTheSameRulesAsOnLinux) {
    struct Case {
        std::string path;
        std::string expected;  // relative to the working folder; empty when nothing is found
    };
    const std::string rootedWorkingFolder = root.substr(2);  // "/.../vortiq_test.N" on the same drive
    const std::vector<Case> cases = {
        // Separators and the working folder.
        {".\\scene.fbx", "scene.fbx"},
        {"./scene.fbx", "scene.fbx"},
        {"textures\\rock.png", "textures/rock.png"},
        {".\\textures\\\\rock.png", "textures/rock.png"},
        // Letter case, of files and folders: the name on disk is the one returned.
        {"TEXTURES\\RINGS.PNG", "textures/Rings.png"},
        {"art\\stone\\WALL.png", "Art/Stone/wall.png"},
        {".\\SCENE.FBX", "scene.fbx"},
        // Absolute paths are looked for by their file name, in the working folder only.
        {"D:\\art\\lonely.png", "lonely.png"},
        {"d:lonely.png", "lonely.png"},
        {"\\\\server\\share\\LONELY.png", "lonely.png"},
        {"\\art\\lonely.png", "lonely.png"},
        {"C:\\textures\\rock.png", ""},
        {"/etc/hosts", "hosts"},
        {rootedWorkingFolder + "/TEXTURES/rock.png", "textures/rock.png"},
        // Nothing outside the working folder.
        {"..\\vortiq_paths_outside.png", ""},
        {"textures\\..\\..\\scene.fbx", "scene.fbx"},
        {"textures\\..\\lonely.png", "lonely.png"},
        // Regular files only.
        {"folder.png", ""},
        {"textures", ""},
        {"textures\\", ""},
        {".", ""},
        {"", ""},
        {"missing.png", ""},
        {"scene.fbx\\rock.png", ""},
        // Names Windows would read its own way.
        {"NUL", ""},
        {"con", ""},
        {"textures\\nul.png", ""},
        {"scene.fbx:stream", ""},
        {"scene.fbx.", ""},
        {"scene.fbx ", ""},
        {"scene.*", ""},
        {"scene.fb?", ""},
        {"textures\\r*.png", ""},
    };
    for (const Case& c : cases) {
        const std::string expected = c.expected.empty() ? "" : root + "/" + c.expected;
        EXPECT_EQ(findPlatformFile(c.path.c_str()), expected) << "path: " << c.path;
    }
    EXPECT_EQ(findPlatformFile(nullptr), "");
}

// Names are UTF-8, as the importer gives them; one that is not valid UTF-8 is read in the ANSI
// code page, as Windows' own ANSI calls read it.
TEST(WindowsPathsInAnyScript, findAndOpenFilesUnderAFolderNamedOutsideTheAnsiCodePage) {
    TemporaryWorkingDirectory folder;
    const std::string name = u8"Łódź Загрузки 下载 (1)";
    fs::create_directory(fs::u8path(name));
    fs::current_path(fs::u8path(name));
    writeFile("scene.fbx", "scene");
    writeFile(fs::u8path(u8"tekstury/Łąka.png"), "meadow");
    writeFile(fs::u8path(u8"café.png"), "cafe");
    const std::string scene = findPlatformFile("scene.fbx");
    const std::string suffix = "/" + name + "/scene.fbx";
    ASSERT_GT(scene.size(), suffix.size()) << "the scene was not found";
    EXPECT_EQ(scene.substr(scene.size() - suffix.size()), suffix);
    const std::string root = scene.substr(0, scene.size() - std::string("/scene.fbx").size());

    struct Case {
        std::string path;
        std::string expected;  // relative to the working folder
        std::string contents;
    };
    std::vector<Case> cases = {
        {".\\scene.fbx", "scene.fbx", "scene"},
        {u8"tekstury\\Łąka.png", u8"tekstury/Łąka.png", "meadow"},
        {u8"TEKSTURY\\Łąka.png", u8"tekstury/Łąka.png", "meadow"},
        {u8"C:\\Users\\Łukasz\\café.png", u8"café.png", "cafe"},
    };
    if (GetACP() == 1252) cases.push_back({"caf\xe9.png", u8"café.png", "cafe"});
    for (const Case& c : cases) {
        const std::string found = findPlatformFile(c.path.c_str());
        EXPECT_EQ(found, root + "/" + c.expected) << "path: " << c.path;
        const int descriptor = openRegularFile(found);
        ASSERT_GE(descriptor, 0) << found;
        char buffer[16] = {};
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(_read(descriptor, buffer, sizeof buffer))), c.contents);
        closeFile(descriptor);
    }
}

}  // namespace
