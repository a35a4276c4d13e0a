// The Windows program from the zip under Wine, as a user meets it: the whole show with its music
// and the same picture as the Linux program, in folders of any name, Escape and a close request,
// and the failures a user can reach: a missing or broken scene, and a display that refuses the
// full-screen mode.

#include "tests/support/heard_music.h"
#include "tests/support/music_level.h"
#include "tests/support/screen.h"
#include "tests/windows/launcher_run.h"
#include "tests/windows/windows_program.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const failedImport = "Could not load the scene .\\scene.fbx:\n";
// A screen this bright (mean level, 0 to 255) shows the scene: the black of the first frames lies
// below it, the bundled show's screen a second into the fade-in above it.
const double litLevel = 4.0;
const char* const refusal = "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";

class WindowsProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sessionValue("WINEPREFIX").empty()) << "no Wine session (wine_session_start makes it)";
        ASSERT_EQ(access(WINDOWS_TEST_PROGRAMS "/wine_launcher.exe", R_OK), 0) << "the launcher was not built";
        ASSERT_TRUE(zip.problem.empty()) << zip.problem;
    }

    std::vector<RunRecord> runAll(const std::vector<PlannedRun>& runs, double seconds,
                                  const std::string& launcherFile = WINDOWS_TEST_PROGRAMS "/wine_launcher.exe") {
        LauncherRun launcher(runs, zip.work, {"SDL_AUDIODRIVER=dummy"}, launcherFile);
        EXPECT_TRUE(launcher.finish(seconds)) << "the launcher did not end";
        return launcher.records();
    }

    PlannedRun run(const std::string& folder) const {
        PlannedRun planned;
        planned.exe = zip.exe();
        planned.folder = folder;
        return planned;
    }

    UnpackedZip zip;
};

// Wine shows a file or folder without write permission as read-only.
void setWritable(const fs::path& folder, bool writable) {
    const fs::perm_options change = writable ? fs::perm_options::add : fs::perm_options::remove;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        fs::permissions(entry.path(), fs::perms::owner_write, change);
    }
    fs::permissions(folder, fs::perms::owner_write, change);
}

// A folder the user cannot write to: without write permission, and, where the system allows it,
// mounted read-only over itself, which stops root as well (./test runs as root in CI).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const fs::path& place) : folder(place) {
        setWritable(folder, false);
        const std::string quoted = "'" + folder.string() + "'";
        mounted = std::system(("mount --bind -o ro " + quoted + " " + quoted + " 2>/dev/null").c_str()) == 0;
    }
    // Wine may still be closing the program, whose current folder this is, when its exit code is
    // known: the folder is busy until then. Detached at last if it stays busy, so that it is
    // writable again either way.
    ~ReadOnlyFolder() {
        if (mounted) {
            const std::string quoted = "'" + folder.string() + "'";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::system(("umount " + quoted + " 2>/dev/null").c_str()) != 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::system(("umount --lazy " + quoted).c_str());
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        setWritable(folder, true);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    fs::path folder;
    bool mounted = false;
};

}  // namespace

TEST_F(WindowsProgramTest, PlaysTheWholeShowWithItsMusicAndTheLinuxProgramsPicture) {
    XScreen screen(sessionValue("DISPLAY"));
    ASSERT_TRUE(screen.open());
    const std::string recording = zip.work + "/sound.raw";
    PlannedRun show = run(zip.programFolder);
    show.bound = 130;
    LauncherRun launcher({show}, zip.work, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + windowsPath(recording)});
    ASSERT_TRUE(launcher.waitForWindow(60)) << "no window";
    // The show's clock starts once the scene is read, after the window shows and as late as a busy
    // machine makes it: the screenshots are timed from the moment the scene is first seen, about a
    // second into the show, and their show times are found in the Linux program's frames.
    ASSERT_TRUE(screen.waitForLitScreen(litLevel, 60.0)) << "the scene never showed";
    const auto seen = Clock::now();
    const std::vector<double> moments = {2.0, 9.0, 29.0, 66.0, 84.0};
    std::vector<Picture> shots;
    for (double at : moments) {
        std::this_thread::sleep_until(seen + std::chrono::duration<double>(at));
        shots.push_back(screenshot(screen));
    }
    ASSERT_TRUE(launcher.finish(60)) << "the show did not end";
    const std::vector<RunRecord> records = launcher.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].exitCode, 0);
    EXPECT_EQ(records[0].windowSize, "1920x1080");
    EXPECT_TRUE(records[0].popup);
    EXPECT_TRUE(records[0].boxes.empty());

    for (size_t i = 0; i < shots.size(); ++i) {
        const Picture small = shrunk(shots[i], 40);
        EXPECT_GT(meanLevel(small), 8.0) << "the screenshot at " << moments[i] << " s is black";
        for (size_t j = 0; j < i; ++j) {
            EXPECT_GT(meanDifference(small, shrunk(shots[j], 40)), 4.0) << moments[j] << " s and " << moments[i] << " s";
        }
    }

    // The disk driver recorded float stereo at 44.1 kHz, taking the program's samples at its own
    // pace, which falls behind real time on a busy machine.
    expectWholeShowsMusic(readRawStereo(recording), zip.programFolder + "/vortiq.ogg");

    // The same picture as the Linux program's frame for the nearest time, at one moment in the
    // camera's pause and two in motion, searched around the moment's show time (the scene is first
    // seen a second or two into the show). Matching frames have differed by up to about 4 levels in
    // the pause and in motion alike, other frames nearby by 20 and more.
    const FrameMatch pause = nearestLinuxFrame(zip.programFolder, zip.work, shots[3], moments[3] - 0.5, moments[3] + 3.0);
    std::printf("screenshot at %.1f s: nearest Linux frame %.1f s, mean difference %.2f (largest nearby %.2f)\n",
                moments[3], pause.time, pause.difference, pause.farthest);
    EXPECT_LT(pause.difference, 6.0) << "the screenshot in the camera's pause";
    std::vector<double> delays;
    for (size_t i : {1u, 2u}) {
        const FrameMatch match = nearestLinuxFrame(zip.programFolder, zip.work, shots[i], moments[i] - 0.5, moments[i] + 3.0);
        std::printf("screenshot at %.1f s: nearest Linux frame %.1f s, mean difference %.2f (largest nearby %.2f)\n",
                    moments[i], match.time, match.difference, match.farthest);
        EXPECT_LT(match.difference, 6.0) << "the screenshot at " << moments[i] << " s";
        delays.push_back(match.time - moments[i]);
    }
    // The program's clock keeps real time: twenty seconds later on the wall clock, its picture is
    // twenty seconds further on, give or take a frame (a busy machine draws a frame in up to about
    // half a second at this size) and the tenth of a second of the frames searched.
    EXPECT_LT(std::fabs(delays[0] - delays[1]), 0.8) << "the clock drifted between " << moments[1] << " s and "
                                                      << moments[2] << " s";
}

TEST_F(WindowsProgramTest, EscapeHeldEndsTheShowWithTheKeysCode) {
    XScreen screen(sessionValue("DISPLAY"));
    ASSERT_TRUE(screen.open());
    LauncherRun launcher({run(zip.programFolder)}, zip.work, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(launcher.waitForWindow(60));
    // Escape is looked at between frames once the show plays, so it is held from the moment the
    // scene is seen until the program ends, however slowly a busy machine draws.
    ASSERT_TRUE(screen.waitForLitScreen(litLevel, 60.0)) << "the scene never showed";
    screen.keyDown(XK_Escape);
    const bool ended = launcher.finish(30);
    screen.keyUp(XK_Escape);
    ASSERT_TRUE(ended);
    const std::vector<RunRecord> records = launcher.records();
    ASSERT_EQ(records.size(), 1u);
    // The key's messages were the last taken: its code is the exit code.
    EXPECT_EQ(records[0].exitCode, 0x1B);
}

// The stress scene (400 meshes, 400,000 triangles, the benchmarks' own) loads and plays until a
// close request 20 s after its window shows: a scene that could not be imported or drawn ends in
// the "ERROR" box and exit code 1 instead. In the 32-bit program the importer, the meshes and the
// display lists share one 32-bit address space.
TEST_F(WindowsProgramTest, PlaysTheStressScene) {
    const std::string stress = zip.work + "/stress";
    ASSERT_EQ(std::system(("'" VORTIQ_BINARY_DIR "/bench/vortiq-stress-scene' '" + stress + "' >/dev/null").c_str()), 0);
    fs::copy_file(zip.programFolder + "/vortiq.ogg", stress + "/vortiq.ogg");
    PlannedRun planned = run(stress);
    planned.closeAfterPlay = true;
    planned.play = 20;
    planned.bound = 120;
    const std::vector<RunRecord> records = runAll({planned}, 180);
    ASSERT_EQ(records.size(), 1u);
    const std::string box = records[0].boxes.empty() ? "" : records[0].boxes[0].caption + ": " + records[0].boxes[0].text;
    EXPECT_TRUE(box.empty()) << box;
    EXPECT_TRUE(records[0].windowSeen);
    EXPECT_EQ(records[0].exitCode, 0);
    EXPECT_GT(records[0].seconds, 20.0) << "the show ended before the close request";
}

TEST_F(WindowsProgramTest, CloseRequestEndsTheShowWithZero) {
    PlannedRun closing = run(zip.programFolder);
    closing.closeAfterPlay = true;
    closing.play = 1.5;
    const std::vector<RunRecord> records = runAll({closing}, 80);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].windowSeen);
    EXPECT_EQ(records[0].exitCode, 0);
    // Ended by the request, not by the show's 94 s, however long a busy machine took to start it.
    EXPECT_LT(records[0].seconds, 70.0);
}

TEST_F(WindowsProgramTest, AMissingOrBrokenSceneClosesTheWindowThenTellsTheUser) {
    const std::string empty = zip.work + "/empty";
    const std::string broken = zip.work + "/broken";
    fs::create_directory(empty);
    fs::create_directory(broken);
    std::ofstream(broken + "/scene.fbx") << "; FBX 7.4.0 project file\nObjects:  {\n\tModel: 1, \"Model::m\", \"Null\" {\n";

    const std::vector<RunRecord> records = runAll({run(empty), run(broken)}, 60);
    ASSERT_EQ(records.size(), 2u);
    for (size_t i : {0u, 1u}) {
        SCOPED_TRACE(i == 0 ? "scene missing" : "scene broken");
        EXPECT_TRUE(records[i].windowSeen);
        ASSERT_EQ(records[i].boxes.size(), 1u);
        EXPECT_EQ(records[i].boxes[0].caption, "ERROR");
        EXPECT_EQ(records[i].boxes[0].text.rfind(failedImport, 0), 0u) << records[i].boxes[0].text;
        EXPECT_GT(records[i].boxes[0].text.size(), std::string(failedImport).size()) << "the reason is missing";
        EXPECT_FALSE(records[i].boxes[0].windowOpen) << "the window was still open under the box";
        EXPECT_EQ(records[i].exitCode, 1);
    }
}

TEST_F(WindowsProgramTest, ARefusedFullScreenModeAsksToPlayInAWindow) {
    // The session runs a launcher of this name, and what it starts, in a desktop of 1111 x 777,
    // a size that no display mode has.
    const std::string oddLauncher = zip.work + "/wine_launcher_odd.exe";
    fs::copy_file(WINDOWS_TEST_PROGRAMS "/wine_launcher.exe", oddLauncher);
    PlannedRun windowed = run(zip.programFolder);
    windowed.answerYes = true;
    windowed.closeAfterPlay = true;
    windowed.play = 1.5;
    PlannedRun declined = windowed;
    declined.answerYes = false;

    const std::vector<RunRecord> records = runAll({windowed, declined}, 60, oddLauncher);
    ASSERT_EQ(records.size(), 2u);
    {
        SCOPED_TRACE("answered Yes");
        ASSERT_EQ(records[0].boxes.size(), 1u);
        EXPECT_EQ(records[0].boxes[0].caption, "Vesk GL");
        EXPECT_EQ(records[0].boxes[0].text, refusal);
        EXPECT_FALSE(records[0].boxes[0].windowOpen);
        EXPECT_TRUE(records[0].windowSeen);
        EXPECT_FALSE(records[0].popup);
        // A framed window as large as the desktop is kept within it: the client area is the
        // desktop's width and at most its height.
        int width = 0, height = 0;
        std::sscanf(records[0].windowSize.c_str(), "%dx%d", &width, &height);
        EXPECT_EQ(width, 1111);
        EXPECT_LE(height, 777);
        EXPECT_GT(height, 700);
        EXPECT_EQ(records[0].exitCode, 0);
    }
    {
        SCOPED_TRACE("answered No");
        ASSERT_EQ(records[1].boxes.size(), 2u);
        EXPECT_EQ(records[1].boxes[0].caption, "Vesk GL");
        EXPECT_EQ(records[1].boxes[1].caption, "ERROR");
        EXPECT_EQ(records[1].boxes[1].text, "Program will close now.");
        EXPECT_FALSE(records[1].windowSeen);
        EXPECT_EQ(records[1].exitCode, 1);
    }
}

// Folders as users name theirs, the zip unpacked in each: names outside the session's ANSI code
// page (1252, Western European), spaces and brackets, and a folder the user cannot write to. In
// each the show plays with its picture and its music until Escape ends it.
TEST_F(WindowsProgramTest, PlaysFromAnyFolderAUserCanMake) {
    struct Folder {
        std::string name;
        bool readOnly;
    };
    const std::vector<Folder> folders = {
        {"Pobrane Łukasza", false},
        {"Загрузки", false},
        {"ダウンロード 下载", false},
        {"demo (1) [final] {copy} & more", false},
        {"Ελληνικά read-only", true},
    };
    XScreen screen(sessionValue("DISPLAY"));
    ASSERT_TRUE(screen.open());
    const MusicReference music(zip.programFolder + "/vortiq.ogg");
    std::vector<std::array<Picture, 2>> shots;
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        const fs::path place = fs::path(zip.work) / folder.name;
        fs::copy(zip.programFolder, place, fs::copy_options::recursive);
        std::optional<ReadOnlyFolder> readOnly;
        if (folder.readOnly) readOnly.emplace(place);
        const std::string recording = zip.work + "/sound.raw";
        fs::remove(recording);
        LauncherRun launcher({run(place.string())}, zip.work,
                             {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + windowsPath(recording)});
        ASSERT_TRUE(launcher.waitForWindow(60)) << "no window";
        // A few seconds into the show, counted from the moment its scene is seen, twice: on a busy
        // machine one screenshot may catch the window half redrawn.
        ASSERT_TRUE(screen.waitForLitScreen(litLevel, 60.0)) << "the scene never showed";
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const Picture first = screenshot(screen);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        shots.push_back({first, screenshot(screen)});
        screen.keyDown(XK_Escape);
        const bool ended = launcher.finish(30);
        screen.keyUp(XK_Escape);
        ASSERT_TRUE(ended) << "the show did not end";
        const std::vector<RunRecord> records = launcher.records();
        ASSERT_EQ(records.size(), 1u);
        const std::string box = records[0].boxes.empty() ? "" : records[0].boxes[0].caption + ": " + records[0].boxes[0].text;
        EXPECT_TRUE(box.empty()) << box;
        EXPECT_EQ(records[0].exitCode, 0x1B) << "the show did not play until Escape";
        EXPECT_GT(meanLevel(shrunk(shots.back()[1], 40)), 8.0) << "the screen is black";
        // Some second of it at full volume: where it begins on a busy machine is the real-time
        // tests' business, that it plays from this folder this one's.
        EXPECT_NEAR(nearestFullLevel(music, readRawStereo(recording)), 1.0, 0.15) << "the music did not play";
    }
    // Every picture is the show's: a frame of the Linux program's first seconds, 20 a second, as a
    // screenshot in motion can lie 50 ms from the nearest frame at 10.
    const std::string frames = zip.work + "/frames";
    ASSERT_TRUE(captureLinuxFrames(zip.programFolder, frames, shots[0][0], 1.0, 10.0, 20));
    for (size_t i = 0; i < shots.size(); ++i) {
        const FrameMatch one = nearestFrame(frames, shots[i][0], 20);
        const FrameMatch other = nearestFrame(frames, shots[i][1], 20);
        const FrameMatch match = one.difference < other.difference ? one : other;
        std::printf("%s: nearest Linux frame %.2f s, mean difference %.2f (the other screenshot %.2f; largest %.2f)\n",
                    folders[i].name.c_str(), match.time, match.difference, std::max(one.difference, other.difference),
                    match.farthest);
        EXPECT_LT(match.difference, 6.0) << folders[i].name;
    }
}
