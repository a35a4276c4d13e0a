// The real program started where there is no scene, on an X server with no window manager as ./test
// runs it: the "ERROR" box appears and waits, shows the program's message, answers Enter, and the
// program ends with exit code 1. Once more with no helper programs on PATH and the server's
// built-in font alone, where the system's own boxes cannot be shown.

#include "platform/linux/message_box_picture.h"
#include "tests/support/child_program.h"
#include "tests/support/private_x_server.h"
#include "tests/support/working_directory.h"
#include "tests/support/x_screen.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The box's text as the program also wrote it to standard error, "ERROR: <text>\n".
std::string messageOnStandardError(const std::string& said) {
    const size_t start = said.find("ERROR: ");
    if (start == std::string::npos || said.back() != '\n') return "";
    return said.substr(start + 7, said.size() - start - 8);
}

struct Desktop {
    const char* name;
    std::vector<std::string> serverArguments;
    std::vector<std::string> environment;
};

void PrintTo(const Desktop& d, std::ostream* os) { *os << d.name; }

class MissingSceneTest : public testing::TestWithParam<Desktop> {};

}  // namespace

TEST_P(MissingSceneTest, ErrorBoxAppearsShowsTheMessageAndEnterEndsTheProgram) {
    const Desktop& desktop = GetParam();
    PrivateXServer server(desktop.serverArguments);
    ASSERT_TRUE(server.running()) << "Xvfb could not be started";
    TemporaryWorkingDirectory folder;  // with no scene.fbx in it
    const std::string errorFile = folder.path() + "/stderr.txt";
    std::vector<std::string> environment = {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), desktop.environment.begin(), desktop.environment.end());
    XScreen user(server.display());
    ASSERT_TRUE(user.open());

    // In the working directory, its standard error going to a file.
    ChildProgram program({VORTIQ_BINARY_DIR "/app/vortiq"}, "", environment, "", errorFile);
    const XWindow box = user.findWindow("ERROR", 30.0);
    ASSERT_NE(box, 0u) << "no window captioned \"ERROR\" appeared; the program said: " << contents(errorFile);
    EXPECT_EQ(program.waitForExit(0.5), -1) << "the program did not wait for the answer";

    const std::string text = messageOnStandardError(contents(errorFile));
    EXPECT_EQ(text.rfind("Could not load the scene .\\scene.fbx:\n", 0), 0u) << text;
    const BoxPicture expected = paintMessageBox(layOutMessageBox(text, MB_OK | MB_ICONEXCLAMATION), 0, -1);
    WindowPicture shot;
    const auto deadline = Clock::now() + std::chrono::seconds(15);  // drawn at once, unless the machine is busy
    do {
        shot = user.picture(box);
        if (shot.pixels == expected.pixels) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    EXPECT_EQ(shot.width, expected.width);
    EXPECT_EQ(shot.height, expected.height);
    EXPECT_TRUE(shot.pixels == expected.pixels) << "the box does not show the message \"" << text << "\"";
    EXPECT_EQ(user.focus(), box) << "Enter would not reach the box";

    user.pressKey(XK_Return);
    EXPECT_EQ(program.waitForExit(10.0), 1);
    EXPECT_EQ(user.findWindow("ERROR", 0.0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, MissingSceneTest,
    testing::Values(Desktop{"AsTheTestsRunIt", {}, {}},
                    // No zenity or kdialog to be found, and no font but the server's built-in one.
                    Desktop{"NoHelpersNoFonts", {"-fp", "built-ins"}, {"PATH=/nonexistent"}}),
    [](const testing::TestParamInfo<Desktop>& p) { return std::string(p.param.name); });
