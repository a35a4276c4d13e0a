// The Linux programs played from show folders of any name. Names are bytes here: a folder named in
// UTF-8 beyond ASCII, or in bytes that are no UTF-8 at all (as an old Latin-1 system or a disk
// from elsewhere leaves them), with spaces and brackets, is a folder like any other. The capture
// tool renders there the same frames and sound as from a plainly named folder, and `vortiq DIR`
// plays the show there with its music until Escape ends it.
#include "tests/support/child_program.h"
#include "tests/support/working_directory.h"
#include "tests/support/heard_music.h"
#include "tests/support/music_level.h"
#include "tests/support/prerequisite.h"
#include "tests/support/x_screen.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string bundledShow = VORTIQ_BINARY_DIR "/show";
const char* const title = "tarn - VORTIQ greetings";

const std::vector<std::string> folderNames = {
    u8"Łódź – pokaz",
    u8"Загрузки 下载",
    "caf\xe9 [d\xe9mo] (1)",  // Latin-1
    "\xff\xfe show \x80",     // no encoding at all
};

// The name with its non-ASCII bytes as \xNN, for the test's messages.
std::string printable(const std::string& name) {
    std::string text;
    for (unsigned char c : name) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, c < 0x80 ? "%c" : "\\x%02x", c);
        text += escaped;
    }
    return text;
}

// The frames and the sound's samples: the sound file's header notes when it was written.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (entry.path().extension() == ".wav") bytes.erase(0, bytes.find("data"));
        files[entry.path().filename().string()] = bytes;
    }
    return files;
}

}  // namespace

TEST(ShowFolders, CaptureRendersTheSameFramesAndSoundFromAFolderOfAnyName) {
    TemporaryWorkingDirectory work;
    const auto capture = [](const std::string& show, const std::string& frames) {
        return ChildProgram({CAPTURE_TOOL, "--show", show, "--size", "160x90", "--fps", "10", "--from", "6", "--to",
                             "7", "--frames", frames},
                            "", {}, "/dev/null", "/dev/null")
            .waitForExit(120);
    };
    fs::copy(bundledShow, "plain", fs::copy_options::recursive);
    ASSERT_EQ(capture("plain", "reference"), 0);
    const std::map<std::string, std::string> reference = filesIn("reference");
    ASSERT_GT(reference.size(), 10u) << "ten frames and the sound";
    for (size_t i = 0; i < folderNames.size(); ++i) {
        SCOPED_TRACE(printable(folderNames[i]));
        fs::copy(bundledShow, folderNames[i], fs::copy_options::recursive);
        const std::string frames = "frames" + std::to_string(i);
        EXPECT_EQ(capture(folderNames[i], frames), 0);
        EXPECT_TRUE(filesIn(frames) == reference) << "other frames or sound than from a plain folder name";
    }
}

TEST(ShowFolders, VortiqDirPlaysTheShowOfAFolderOfAnyName) {
    if (!std::getenv("DISPLAY")) PREREQUISITE_MISSING("needs an X display (./test starts one)");
    const XScreen screen;
    ASSERT_TRUE(screen.open());
    TemporaryWorkingDirectory work;
    // The launcher beside the program it starts, as they are installed.
    const fs::path launcher = work.path() + "/install/games/vortiq";
    const fs::path programFolder = launcher.parent_path() / PROGRAM_FROM_LAUNCHER;
    fs::create_directories(programFolder);
    fs::copy_file(LAUNCHER, launcher);
    fs::create_symlink(PROGRAM, programFolder / "vortiq");
    fs::create_directory("elsewhere");
    const std::string recording = work.path() + "/sound.raw";
    const MusicReference music(std::string(bundledShow) + "/vortiq.ogg");
    for (const std::string& name : folderNames) {
        SCOPED_TRACE(printable(name));
        fs::copy(bundledShow, name, fs::copy_options::recursive);
        fs::remove(recording);
        ChildProgram show({launcher.string(), work.path() + "/" + name}, work.path() + "/elsewhere",
                          {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording});
        ASSERT_NE(screen.findWindow(title, 20.0), 0u) << "no window";
        // The scene seen on the screen (a scene that did not load would have ended with 1 after its
        // message box), then Escape held until the program ends, however slowly a busy machine draws.
        ASSERT_TRUE(screen.waitForLitScreen(4.0, 60.0)) << "the scene never showed";
        std::this_thread::sleep_for(std::chrono::seconds(3));
        screen.keyDown(XK_Escape);
        const int exitCode = show.waitForExit(30.0);
        screen.keyUp(XK_Escape);
        EXPECT_EQ(exitCode, 0x1B);
        // Some second of it at full volume: where it begins on a busy machine is the real-time
        // tests' business, that it plays from this folder this one's.
        EXPECT_NEAR(nearestFullLevel(music, readRawStereo(recording)), 1.0, 0.15) << "the music did not play";
    }
}
