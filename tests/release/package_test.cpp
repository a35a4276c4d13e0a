// The Debian package of the release (dist/, made by scripts/release, which ./test runs first),
// installed with dpkg as a user would install it, then tried from the shell, the menu's files and
// the manual, and removed; twice, since a second install and removal must behave like the first.
// These tests change the system: they run as root only and never leave the package installed.

#include "tests/support/box_show.h"
#include "tests/support/child_program.h"
#include "tests/support/prerequisite.h"
#include "tests/support/working_directory.h"
#include "tests/support/x_screen.h"
#include "tools/scene_writer/scene_writer.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string version = VORTIQ_VERSION;
const std::string debFile = VORTIQ_SOURCE_DIR "/dist/vortiq_" + version + "_amd64.deb";
const std::string launcher = "/usr/games/vortiq";
const std::string title = "tarn - VORTIQ greetings";
constexpr int skipped = 77;
// The launcher as started from a menu or a fresh shell, on the test's display and silent.
const std::vector<std::string> launcherEnvironment = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};

struct CommandRun {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

CommandRun run(const std::string& command) {
    CommandRun result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.exitCode = exitCodeOf(status);
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// dpkg, waiting while another package manager holds its lock (exit code 2, "... lock ...").
CommandRun dpkg(const std::string& arguments) {
    CommandRun result;
    for (int second = 0; second < 300; ++second) {
        result = run("dpkg " + arguments);
        if (result.exitCode != 2 || result.output.find(" lock") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return result;
}

bool packageInstalled() {
    return run("dpkg-query -W -f='${Status}' vortiq").output == "install ok installed";
}

std::vector<std::string> installedFiles() {
    std::vector<std::string> files;
    std::istringstream lines(run("dpkg -L vortiq").output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '/') files.push_back(line);
    }
    return files;
}

class PackageTest : public testing::Test {
protected:
    void SetUp() override {
        if (!packageInstalled()) {
            const CommandRun install = dpkg("-i " + debFile);
            ASSERT_EQ(install.exitCode, 0) << install.output;
        }
    }

    // dpkg -r, then every file the package installed and every folder of its own is gone.
    static void expectCleanRemoval(const std::vector<std::string>& files) {
        const CommandRun removal = dpkg("-r vortiq");
        ASSERT_EQ(removal.exitCode, 0) << removal.output;
        EXPECT_FALSE(packageInstalled());
        for (const std::string& file : files) {
            const bool shared = fs::is_directory(file) && file.find("vortiq") == std::string::npos;
            if (!shared) {
                EXPECT_FALSE(fs::exists(file)) << file << " is left behind";
            }
        }
    }

};

TEST_F(PackageTest, DependsOnWhatItsProgramsLinkAndCarriesItsVersionAndNoLintianErrors) {
    EXPECT_EQ(run("dpkg-deb -f " + debFile + " Version").output, version + "\n");
    // Computed from the binaries: nothing lists these by hand.
    const std::string depends = run("dpkg-deb -f " + debFile + " Depends").output;
    for (const char* library : {"libsdl2-2.0-0", "libassimp5", "libdevil1c2", "libsndfile1", "libglu1-mesa", "libstdc++6"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
    EXPECT_EQ(run("zcat /usr/share/doc/vortiq/changelog.gz | head -n 1").output.rfind("vortiq (" + version + ") ", 0), 0u)
        << "the changelog's latest entry is this version";
    const CommandRun lintian = run("lintian " + debFile);
    std::printf("lintian:\n%s", lintian.output.c_str());
    EXPECT_EQ(lintian.output.find("\nE: "), std::string::npos);
    EXPECT_NE(lintian.output.rfind("E: ", 0), 0u);
}

TEST_F(PackageTest, InstallsWhereDebianKeepsGames) {
    const std::vector<std::string> installed = installedFiles();
    struct Expected {
        const char* path;
        bool executable;
    };
    for (const Expected& expected : std::vector<Expected>{
             {"/usr/games/vortiq", true},
             {"/usr/lib/games/vortiq/vortiq", true},
             {"/usr/bin/vortiq-capture", true},
             {"/usr/bin/vortiq-preview", true},
             {"/usr/share/games/vortiq/scene.fbx", false},
             {"/usr/share/games/vortiq/vortiq.ogg", false},
             {"/usr/share/games/vortiq/textures/title.png", false},
             {"/usr/share/man/man6/vortiq.6.gz", false},
             {"/usr/share/man/man1/vortiq-capture.1.gz", false},
             {"/usr/share/man/man1/vortiq-preview.1.gz", false},
             {"/usr/share/applications/vortiq.desktop", false},
             {"/usr/share/icons/hicolor/256x256/apps/vortiq.png", false},
             {"/usr/share/doc/vortiq/copyright", false},
             {"/usr/share/doc/vortiq/changelog.gz", false},
         }) {
        SCOPED_TRACE(expected.path);
        EXPECT_NE(std::find(installed.begin(), installed.end(), expected.path), installed.end()) << "not in dpkg -L";
        EXPECT_TRUE(fs::is_regular_file(expected.path));
        EXPECT_EQ(access(expected.path, X_OK) == 0, expected.executable);
    }
    // The icon is a 256x256 PNG: its header's width and height, big-endian, after the signature.
    const std::string icon = readFile("/usr/share/icons/hicolor/256x256/apps/vortiq.png");
    ASSERT_GE(icon.size(), 24u);
    EXPECT_EQ(icon.substr(1, 3), "PNG");
    EXPECT_EQ(icon.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));
    const std::string copyright = readFile("/usr/share/doc/vortiq/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nLicense: "), std::string::npos);
}

// Every program the install rules name (packaging/CMakeLists.txt lists them as it installs them)
// is in the package, executable, with its manual page: a program the release did not build, or
// left out of the package, shows here.
TEST_F(PackageTest, HoldsEveryProgramTheInstallRulesNameWithItsManualPage) {
    std::istringstream lines(readFile(VORTIQ_BINARY_DIR "/packaging/installed_programs.txt"));
    const std::vector<std::string> installed = installedFiles();
    int programs = 0;
    for (std::string path; std::getline(lines, path);) {
        SCOPED_TRACE(path);
        ++programs;
        EXPECT_NE(std::find(installed.begin(), installed.end(), path), installed.end()) << "not in dpkg -L";
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << "not executable";
        const std::string name = fs::path(path).filename().string();
        const auto page = std::find_if(installed.begin(), installed.end(), [&](const std::string& file) {
            return std::regex_match(file, std::regex("/usr/share/man/man([1-8])/" + name + "\\.\\1\\.gz"));
        });
        EXPECT_NE(page, installed.end()) << "no manual page for " << name;
    }
    EXPECT_GE(programs, 3) << "the install rules' list of programs was not read";
}

TEST_F(PackageTest, CommandsAnswerHelpAndVersionAndRefuseBadArgumentsWithTheirOwnCodes) {
    TemporaryWorkingDirectory work;
    fs::create_directory("no_scene");
    fs::create_directories("folder_scene/scene.fbx");
    struct Case {
        std::string command;
        int exitCode;
        std::string output;  // the start of what it prints
    };
    for (const Case& c : std::vector<Case>{
             {launcher + " --version", 0, "vortiq " + version + "\n"},
             {"/usr/bin/vortiq-capture --version", 0, "vortiq-capture " + version + "\n"},
             {launcher + " --help", 0, "Usage: vortiq [DIR]\n"},
             {"/usr/bin/vortiq-capture --help", 0, "Usage: vortiq-capture [options]\n"},
             {"/usr/bin/vortiq-preview --version", 0, "vortiq-preview " + version + "\n"},
             {"/usr/bin/vortiq-preview --help", 0, "Usage: vortiq-preview [options] [DIR]\n"},
             {"/usr/bin/vortiq-preview --at 95", 2, "vortiq-preview: --at 95: give a time in seconds from 0 to 94\n"},
             {launcher + " --fullscreen", 64, "vortiq: unknown option --fullscreen (see --help)\n"},
             {launcher + " one two", 64, "vortiq: give one show folder at most"},
             {launcher + " missing", 66, "vortiq: no such folder: missing\n"},
             {launcher + " no_scene", 66, "vortiq: no scene.fbx in no_scene\n"},
             {launcher + " folder_scene", 66, "vortiq: no scene.fbx in folder_scene\n"},
         }) {
        SCOPED_TRACE(c.command);
        const CommandRun result = run(c.command);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.output.rfind(c.output, 0), 0u) << result.output;
    }
}

TEST_F(PackageTest, ManualPagesRenderWithoutWarningsAndCoverTheCommandLine) {
    struct Page {
        const char* path;
        std::vector<const char*> mentions;
    };
    for (const Page& page : std::vector<Page>{
             {"/usr/share/man/man6/vortiq.6.gz", {"--help", "--version", "Escape", "EXIT STATUS", "64", "66", "/usr/share/games/vortiq"}},
             {"/usr/share/man/man1/vortiq-capture.1.gz",
              {"--size", "--fps", "--out", "--frames", "--from", "--to", "--still", "--sheet", "--show", "--help", "--version",
               "EXIT STATUS", "130", "/usr/share/games/vortiq"}},
             {"/usr/share/man/man1/vortiq-preview.1.gz",
              {"--at", "--paused", "--size", "--help", "--version", "Space", "Page Up", "Home", "Tab", "EXIT STATUS",
               "/usr/share/games/vortiq"}},
         }) {
        SCOPED_TRACE(page.path);
        const CommandRun warnings = run(std::string("MANWIDTH=80 man --warnings -l ") + page.path + " 2>&1 >/dev/null");
        EXPECT_EQ(warnings.exitCode, 0);
        EXPECT_EQ(warnings.output, "");
        // Rendered as plain text, hyphens and all, to look for each option.
        const std::string text = run(std::string("MANWIDTH=80 MAN_KEEP_FORMATTING= man -E ascii -l ") + page.path + " | col -b").output;
        for (const char* mention : page.mentions) EXPECT_NE(text.find(mention), std::string::npos) << mention;
    }
}

TEST_F(PackageTest, DesktopEntryIsValidAndStartsTheInstalledCommandWithItsIcon) {
    const CommandRun validation = run("desktop-file-validate /usr/share/applications/vortiq.desktop");
    EXPECT_EQ(validation.exitCode, 0);
    EXPECT_EQ(validation.output, "");
    const std::string entry = readFile("/usr/share/applications/vortiq.desktop");
    for (const char* line : {"\nExec=/usr/games/vortiq\n", "\nIcon=vortiq\n", "\nCategories=Game;\n", "\nTerminal=false\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
}

TEST_F(PackageTest, PlaysTheInstalledShowFullScreenFromAnEmptyFolderAndEndsOnEscape) {
    if (!std::getenv("DISPLAY")) PREREQUISITE_MISSING("needs an X display (./test starts one)");
    const XScreen screen;
    ASSERT_TRUE(screen.open()) << "cannot open the display " << std::getenv("DISPLAY");
    TemporaryWorkingDirectory work;
    ChildProgram show({launcher}, work.path(), launcherEnvironment);
    const XWindow window = screen.findWindow(title, 20.0);
    ASSERT_NE(window, 0u) << "no window titled \"" << title << "\"";
    const WindowPlace place = screen.placeOf(window);
    EXPECT_EQ(place.x, 0);
    EXPECT_EQ(place.y, 0);
    EXPECT_EQ(place.width, screen.width());
    EXPECT_EQ(place.height, screen.height());
    // Escape is looked at between frames once the show plays: held from the moment the scene is
    // seen until the program ends, however slowly a busy machine draws.
    ASSERT_TRUE(screen.waitForLitScreen(4.0, 60.0)) << "the scene never showed";
    screen.keyDown(XK_Escape);
    const int exitCode = show.waitForExit(30.0);
    screen.keyUp(XK_Escape);
    EXPECT_EQ(exitCode, 0x1B) << "the code of the Escape key's message";
}

TEST_F(PackageTest, PlaysTheShowOfTheFolderItIsGiven) {
    if (!std::getenv("DISPLAY")) PREREQUISITE_MISSING("needs an X display (./test starts one)");
    const XScreen screen;
    ASSERT_TRUE(screen.open()) << "cannot open the display " << std::getenv("DISPLAY");
    TemporaryWorkingDirectory work;
    // Named as a Windows user's folder may have it: the program finds it in any letter case.
    ASSERT_TRUE(writeBoxShow(work.path() + "/red", {4.0f, 0.0f, 0.0f}, "Scene.FBX"));
    fs::create_directory("elsewhere");
    ChildProgram show({launcher, work.path() + "/red"}, work.path() + "/elsewhere", launcherEnvironment);
    ASSERT_NE(screen.findWindow(title, 20.0), 0u);
    // Past the fade-in (4 s of the show's clock, which starts once the scene has loaded), the
    // whole screen is the box's red.
    ASSERT_TRUE(screen.waitForLitScreen(150.0 / 3, 60.0)) << "the screen never turned red";
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const std::array<double, 3> colour = screen.meanColour();
    EXPECT_GT(colour[0], 150.0);
    EXPECT_LT(colour[1], 30.0);
    EXPECT_LT(colour[2], 30.0);
    screen.keyDown(XK_Escape);
    const int exitCode = show.waitForExit(30.0);
    screen.keyUp(XK_Escape);
    EXPECT_EQ(exitCode, 0x1B);
}

TEST_F(PackageTest, CaptureRendersTheInstalledShowFromAFolderWithoutOne) {
    TemporaryWorkingDirectory work;
    const std::string options = " --still 30 --size 320x180 --fps 10 --out ";
    const CommandRun installed = run("SDL_AUDIODRIVER=dummy /usr/bin/vortiq-capture" + options + "installed.png");
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    // The same frame of the build's own show, by the build's own tool.
    const CommandRun fromBuild = run("SDL_AUDIODRIVER=dummy " VORTIQ_BINARY_DIR "/capture/vortiq-capture --show " VORTIQ_BINARY_DIR
                                     "/show" + options + "built.png");
    ASSERT_EQ(fromBuild.exitCode, 0) << fromBuild.output;
    const std::string picture = readFile("installed.png");
    EXPECT_GT(picture.size(), 1000u);
    EXPECT_EQ(picture, readFile("built.png")) << "the installed show's frame at 30 s";
}

TEST_F(PackageTest, RemovalLeavesNothingBehindAndASecondRoundBehavesTheSame) {
    const std::vector<std::string> files = installedFiles();
    ASSERT_GT(files.size(), 20u);
    expectCleanRemoval(files);
    const CommandRun again = dpkg("-i " + debFile);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(installedFiles(), files);
    EXPECT_EQ(run(launcher + " --version").output, "vortiq " + version + "\n");
    expectCleanRemoval(files);
}

}  // namespace

// The whole suite is skipped (in CI, fails), with its reason, where it cannot or must not change
// the system.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Outside CI a missing prerequisite skips the suite; in CI it fails.
    const int missing = runningInCi() ? 1 : skipped;
    if (!fs::is_regular_file(debFile)) {
        std::printf("No %s: scripts/release makes it.\n", debFile.c_str());
        return missing;
    }
    if (geteuid() != 0) {
        std::puts("The package tests install with dpkg -i and need root.");
        return missing;
    }
    if (packageInstalled()) {
        std::puts("A vortiq package is installed here, and these tests would replace and remove it.");
        return missing;
    }
    // The tests run in a process group of their own, so that however they end, crashes and
    // interruptions included, the programs they started are stopped and the package removed.
    const pid_t tests = fork();
    if (tests == 0) {
        setpgid(0, 0);
        return RUN_ALL_TESTS();
    }
    setpgid(tests, tests);
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    int status = 0;
    waitpid(tests, &status, 0);
    kill(-tests, SIGKILL);
    if (packageInstalled()) dpkg("-r vortiq");
    return exitCodeOf(status);
}
