// The real program started where there is no scene, on an X server with no window manager as ./test
// runs it: the "ERROR" box appears and waits, shows the program's message, answers Enter, and the
// program ends with exit code 1. Once more with no helper programs on PATH and the server's
// built-in font alone, where the system's own boxes cannot be shown.

#include "platform/linux/message_box_picture.h"
#include "tests/support/private_x_server.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>
// After the test framework: X11's macros (None, Bool, ...) would rename its identifiers.
#include "tests/support/x_window_driver.h"
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The program in the working directory, its standard error going to a file.
class Program {
public:
    Program(const std::vector<std::string>& environment, const std::string& errorFile) {
        pid = fork();
        if (pid == 0) {
            const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(error, STDERR_FILENO);
            for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
            execl(VORTIQ_BINARY_DIR "/app/vortiq", "vortiq", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit code, or -1 when the program is still running after `seconds`.
    int waitForExit(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        do {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < deadline);
        return -1;
    }

private:
    pid_t pid = -1;
    bool exited = false;
};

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
    XWindowDriver user(server.display());
    ASSERT_TRUE(user.connected());

    Program program(environment, errorFile);
    const Window box = user.findWindow("ERROR", 10.0);
    ASSERT_NE(box, 0u) << "no window captioned \"ERROR\" appeared; the program said: " << contents(errorFile);
    EXPECT_EQ(program.waitForExit(0.5), -1) << "the program did not wait for the answer";

    const std::string text = messageOnStandardError(contents(errorFile));
    EXPECT_EQ(text.rfind("Could not load the scene .\\scene.fbx:\n", 0), 0u) << text;
    const BoxPicture expected = paintMessageBox(layOutMessageBox(text, MB_OK | MB_ICONEXCLAMATION), 0, -1);
    WindowPicture shot;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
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
