// The Linux archive as a person on another distribution meets it. Its programs need the C library
// no newer than 2.31, libGL and their own folder. Unpacked under a folder named with spaces and
// non-ASCII letters, in a minimal Debian 11 system with nothing of ours (linux-archive-system
// beside this file) and on this system, `./vortiq` plays the show with the Linux program's picture
// and its music until Escape; `./vortiq DIR` tells of a folder without a scene, and of a broken one
// in the failure box.

#include "tests/support/child_program.h"
#include "tests/support/heard_music.h"
#include "tests/support/music_level.h"
#include "tests/support/private_x_server.h"
#include "tests/support/screen.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const title = "tarn - VORTIQ greetings";
const char* const failedImport = "Could not load the scene .\\scene.fbx:\n";
// A screen this bright (mean level, 0 to 255) shows the scene: the black of the first frames lies
// below it, the bundled show's screen a second into the fade-in above it.
const double litLevel = 4.0;

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string outputOf(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (size_t read = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    pclose(pipe);
    return output;
}

// The archive unpacked into `place` as a person does it; the one folder it holds, or empty.
std::string unpack(const fs::path& place) {
    fs::create_directories(place);
    if (std::system(("tar xzf '" LINUX_ARCHIVE "' -C '" + place.string() + "'").c_str()) != 0) return "";
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(place)) folders.push_back(entry.path());
    return folders.size() == 1 ? folders[0].string() : "";
}

std::string sessionValue(const std::string& name) {
    std::istringstream lines(contents(LINUX_ARCHIVE_SESSION "/environment"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return "";
}

// A system the archive is tried on: where its folder is, the display its programs draw on, and how
// they are started there. `root` is the system's root as this one sees it, empty for this system.
class TrialSystem {
public:
    virtual ~TrialSystem() = default;
    std::string root;
    std::string display;
    std::string folder;  // the archive's folder, as the system names it
    std::string problem;

    std::string seenFromHere(const std::string& path) const { return root + path; }
    // `command` started in `where` (as the system names both) with `environment` and nothing else
    // of the test's, its standard error into `errors` (as this system names it).
    std::unique_ptr<ChildProgram> start(const std::vector<std::string>& command, const std::string& where,
                                        std::vector<std::string> environment, const std::string& errors = "") const {
        environment.insert(environment.begin(), {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"});
        if (root.empty()) return std::make_unique<ChildProgram>(command, where, environment, "", errors);
        std::vector<std::string> inRoot = {"chroot", root, "/usr/bin/env", "-i", "-C", where, "PATH=/usr/bin:/bin"};
        inRoot.insert(inRoot.end(), environment.begin(), environment.end());
        inRoot.insert(inRoot.end(), command.begin(), command.end());
        return std::make_unique<ChildProgram>(inRoot, "", std::vector<std::string>{}, "", errors);
    }
};

// The minimal Debian 11 system of the linux-archive-system fixture, its Xvfb started inside it.
class Debian11 : public TrialSystem {
public:
    Debian11() {
        root = sessionValue("ROOT");
        display = sessionValue("DISPLAY");
        const std::string program = sessionValue("PROGRAM");
        folder = fs::path(program).parent_path().string();
        if (root.empty() || display.empty()) problem = "no Debian 11 system (linux_archive_system_start makes it)";
    }
};

// This system, with an X server of the test's own.
class ThisSystem : public TrialSystem {
public:
    ThisSystem() {
        char pattern[] = "/tmp/vortiq-archive-XXXXXX";
        if (!mkdtemp(pattern)) {
            problem = "cannot make a temporary folder";
            return;
        }
        work = pattern;
        folder = unpack(work + "/Spiele – Ærø und Łódź");
        display = server.display();
        if (folder.empty()) problem = "cannot unpack " LINUX_ARCHIVE;
        if (!server.running()) problem = "Xvfb could not be started";
    }
    ~ThisSystem() override {
        std::error_code ignored;
        if (!work.empty()) fs::remove_all(work, ignored);
    }

private:
    PrivateXServer server;
    std::string work;
};

using SystemMaker = std::unique_ptr<TrialSystem> (*)();

struct Trial {
    const char* name;
    SystemMaker make;
};

void PrintTo(const Trial& trial, std::ostream* os) { *os << trial.name; }

class LinuxArchiveTest : public testing::TestWithParam<Trial> {
protected:
    void SetUp() override {
        system = GetParam().make();
        ASSERT_TRUE(system->problem.empty()) << system->problem;
        ASSERT_TRUE(fs::exists(system->seenFromHere(system->folder + "/vortiq"))) << system->folder;
    }
    std::unique_ptr<TrialSystem> system;
};

// Two screenshots a moment apart, and when each was taken after the scene was first seen: on a
// busy machine one may catch a frame half drawn.
struct Shots {
    std::array<Picture, 2> pictures;
    std::array<double, 2> seconds;
};

Shots shootTwice(const XScreen& screen, Clock::time_point seen) {
    Shots shots;
    for (size_t i = 0; i < 2; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shots.seconds[i] = std::chrono::duration<double>(Clock::now() - seen).count();
        shots.pictures[i] = screenshot(screen);
    }
    return shots;
}

// The nearer of the two to a frame, and how far the show's time was ahead of the time since seen.
struct ShotMatch {
    FrameMatch frame;
    double lead = 0;
    double other = 0;  // the other screenshot's difference
};

ShotMatch nearestOfTwo(const std::string& frames, const Shots& shots) {
    ShotMatch best;
    for (size_t i = 0; i < 2; ++i) {
        const FrameMatch match = nearestFrame(frames, shots.pictures[i], 20);
        if (i == 0 || match.difference < best.frame.difference) {
            best = {match, match.time - shots.seconds[i], best.frame.difference};
        } else {
            best.other = match.difference;
        }
    }
    return best;
}

}  // namespace

TEST_P(LinuxArchiveTest, PlaysTheShowWithTheLinuxProgramsPictureAndMusicUntilEscape) {
    XScreen screen(system->display);
    ASSERT_TRUE(screen.open());
    const std::string recording = system->folder + "/../sound.raw";
    fs::remove(system->seenFromHere(recording));
    auto vortiq = system->start({"./vortiq"}, system->folder, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording});
    ASSERT_NE(screen.findWindow(title, 60.0), 0u) << "no window";
    // The show's clock starts once the scene is read: screenshots are timed from the moment the
    // scene is first seen, about a second into the show, two at each moment.
    ASSERT_TRUE(screen.waitForLitScreen(litLevel, 60.0)) << "the scene never showed";
    const auto seen = Clock::now();
    const std::vector<double> moments = {2.0, 4.0};
    std::vector<Shots> shots;
    for (double at : moments) {
        std::this_thread::sleep_until(seen + std::chrono::duration<double>(at));
        shots.push_back(shootTwice(screen, seen));
    }
    screen.keyDown(XK_Escape);
    const int exitCode = vortiq->waitForExit(30.0);
    screen.keyUp(XK_Escape);
    EXPECT_EQ(exitCode, 0x1B) << "the show did not play until Escape";

    // Some second of it at full volume: the music was found and played from this folder.
    const std::string show = system->seenFromHere(system->folder);
    const MusicReference music(show + "/vortiq.ogg");
    EXPECT_NEAR(nearestFullLevel(music, readRawStereo(system->seenFromHere(recording))), 1.0, 0.15)
        << "the music did not play";

    // The same picture as the Linux program's frames of the show's first seconds. Matching frames
    // have differed by up to about 4 levels, other frames nearby by 20 and more.
    const std::string frames = show + "/../frames";
    ASSERT_TRUE(captureLinuxFrames(show, frames, shots[0].pictures[0], 1.0, 7.5, 20));
    std::vector<double> leads;
    for (size_t i = 0; i < shots.size(); ++i) {
        const ShotMatch match = nearestOfTwo(frames, shots[i]);
        std::printf("%s, screenshot about %.1f s after the scene showed: nearest Linux frame %.2f s (%.2f s ahead), "
                    "mean difference %.2f (the other screenshot %.2f; largest %.2f)\n",
                    GetParam().name, moments[i], match.frame.time, match.lead, match.frame.difference, match.other,
                    match.frame.farthest);
        EXPECT_LT(match.frame.difference, 6.0) << "the screenshot about " << moments[i] << " s after";
        leads.push_back(match.lead);
    }
    fs::remove_all(frames);
    // The program's clock keeps real time: give or take a frame (a busy machine draws one in up to
    // about half a second at this size) and the time a screenshot of the whole screen takes.
    EXPECT_LT(std::fabs(leads[0] - leads[1]), 0.8) << "the clock drifted";
}

TEST_P(LinuxArchiveTest, VortiqDirTellsOfAFolderWithoutASceneOrWithABrokenOne) {
    const std::string empty = system->folder + "/../leer – ohne Szene";
    const std::string broken = system->folder + "/../kaputt – Szene";
    fs::create_directories(system->seenFromHere(empty));
    fs::create_directories(system->seenFromHere(broken));
    std::ofstream(system->seenFromHere(broken + "/scene.fbx"))
        << "; FBX 7.4.0 project file\nObjects:  {\n\tModel: 1, \"Model::m\", \"Null\" {\n";
    const std::string errors = system->seenFromHere(system->folder + "/../errors.txt");

    {
        SCOPED_TRACE("no scene");
        auto vortiq = system->start({"./vortiq", empty}, system->folder, {"SDL_AUDIODRIVER=dummy"}, errors);
        EXPECT_EQ(vortiq->waitForExit(30.0), 66);
        EXPECT_EQ(contents(errors), "vortiq: no scene.fbx in " + empty + "\n");
    }
    {
        SCOPED_TRACE("a broken scene");
        XScreen screen(system->display);
        ASSERT_TRUE(screen.open());
        auto vortiq = system->start({"./vortiq", broken}, system->folder, {"SDL_AUDIODRIVER=dummy"}, errors);
        const XWindow box = screen.findWindow("ERROR", 60.0);
        ASSERT_NE(box, 0u) << "no failure box; the program said: " << contents(errors);
        EXPECT_EQ(screen.findWindow(title, 0.0), 0u) << "the show's window was still open under the box";
        // The box's text, as the program also writes it to standard error: "ERROR: <text>\n".
        const std::string said = contents(errors);
        const size_t start = said.find("ERROR: ");
        ASSERT_NE(start, std::string::npos) << said;
        const std::string text = said.substr(start + 7);
        EXPECT_EQ(text.rfind(failedImport, 0), 0u) << text;
        EXPECT_GT(text.size(), std::string(failedImport).size() + 1) << "the reason is missing";
        screen.pressKey(XK_Return);
        EXPECT_EQ(vortiq->waitForExit(30.0), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Systems, LinuxArchiveTest,
    testing::Values(Trial{"Debian11", [] { return std::unique_ptr<TrialSystem>(new Debian11); }},
                    Trial{"ThisSystem", [] { return std::unique_ptr<TrialSystem>(new ThisSystem); }}),
    [](const testing::TestParamInfo<Trial>& p) { return std::string(p.param.name); });

// What the programs ask of the system they run on, read from the binaries: C library symbols no
// newer than 2.31, and shared libraries from their own folder, the C library and libGL alone; SDL
// opens the display and sound systems' libraries itself when it runs.
TEST(LinuxArchive, ItsProgramsNeedGlibc231TheirFolderAndLibGLAndOpenTheDisplayAndSoundSystems) {
    char pattern[] = "/tmp/vortiq-archive-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = unpack(pattern);
    ASSERT_FALSE(folder.empty()) << "cannot unpack " LINUX_ARCHIVE;
    const std::set<std::string> systemLibraries = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
                                          "ld-linux-x86-64.so.2", "libGL.so.1"};
    std::set<std::string> bundled;
    for (const auto& entry : fs::directory_iterator(folder + "/lib")) bundled.insert(entry.path().filename().string());
    ASSERT_TRUE(bundled.count("vortiq")) << "no lib/vortiq";

    struct Binary {
        std::string path;
        std::string runPath;
    };
    std::vector<Binary> binaries = {{folder + "/vortiq-preview", "$ORIGIN/lib"}};
    for (const std::string& name : bundled) binaries.push_back({folder + "/lib/" + name, "$ORIGIN"});
    const std::regex glibcVersion("GLIBC_2\\.([0-9]+)");
    const std::regex needed("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]");
    const std::regex runPath("\\((?:RUNPATH|RPATH)\\)\\s+Library (?:runpath|rpath): \\[([^\\]]+)\\]");
    for (const Binary& binary : binaries) {
        SCOPED_TRACE(binary.path);
        const std::string symbols = outputOf("objdump -T '" + binary.path + "'");
        ASSERT_NE(symbols.find("GLIBC_2."), std::string::npos) << "objdump read no dynamic symbols";
        int newest = 0;
        for (std::sregex_iterator it(symbols.begin(), symbols.end(), glibcVersion), end; it != end; ++it) {
            newest = std::max(newest, std::stoi((*it)[1]));
        }
        EXPECT_LE(newest, 31) << "needs GLIBC_2." << newest;

        const std::string dynamic = outputOf("readelf -d '" + binary.path + "'");
        int libraries = 0;
        for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), needed), end; it != end; ++it, ++libraries) {
            const std::string library = (*it)[1];
            EXPECT_TRUE(systemLibraries.count(library) || bundled.count(library)) << "needs " << library;
        }
        EXPECT_GT(libraries, 0) << "readelf read no needed libraries";
        std::smatch path;
        if (binary.path.find(".so") == std::string::npos) {
            ASSERT_TRUE(std::regex_search(dynamic, path, runPath)) << "no run path";
            EXPECT_EQ(path[1].str(), binary.runPath);
        }
    }
    // SDL, linked in, opens the display and sound systems that the machine has when the program
    // runs: it names their libraries, as the systems install them, instead of needing them.
    for (const Binary& binary : binaries) {
        if (binary.path.find(".so") != std::string::npos) continue;
        const std::string bytes = contents(binary.path);
        for (const char* opened : {"libX11.so.6", "libwayland-client.so.0", "libpulse", "libasound.so.2"}) {
            EXPECT_NE(bytes.find(opened), std::string::npos) << binary.path << " cannot open " << opened;
        }
    }
    // The programs find the shared libraries of their folder there, wherever it is.
    for (const Binary& binary : binaries) {
        if (binary.path.find(".so") != std::string::npos) continue;
        const std::string found = outputOf("ldd '" + binary.path + "'");
        for (const std::string& library : bundled) {
            if (library == "vortiq") continue;
            EXPECT_NE(found.find(library + " => " + folder + "/lib/" + library), std::string::npos)
                << binary.path << " does not find its " << library << ":\n" << found;
        }
    }
    fs::remove_all(pattern);
}
