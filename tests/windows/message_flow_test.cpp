// Real Win32 (Wine) against our Linux layer: the message-flow probe, built from the window layer's
// sources for both, goes through the same endings on each; what its window procedure receives,
// the exit codes, the cursor count and the display mode afterwards must agree.

#include "tests/windows/wine_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>

namespace {

using Log = std::map<std::string, std::vector<std::string>>;

// The scenarios' lines, keeping the messages the program's procedure acts on, the probe's own
// notes and the quit message. Left out: the many messages the program leaves to the default
// handling, the screen-saver question our layer asks when a window is shown (SDL must be told
// beforehand; Windows asks when the saver is due), and pointer moves outside the mouse's own
// scenario (Windows tells a window that appears under the pointer where it is).
Log parse(const std::string& text) {
    Log log;
    std::string scenario;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("scenario ", 0) == 0) {
            scenario = line.substr(9);
            continue;
        }
        if (line.find("message 0x") != std::string::npos || line.find("WM_SYSCOMMAND 0xf140") != std::string::npos ||
            line.find("WM_SYSCOMMAND 0xf170") != std::string::npos ||
            (scenario != "mouse" && line.find("WM_MOUSEMOVE") != std::string::npos)) {
            continue;
        }
        log[scenario].push_back(line);
    }
    return log;
}

std::vector<std::string> without(const std::vector<std::string>& lines, const std::string& kind) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.find(kind) == std::string::npos) kept.push_back(line);
    }
    return kept;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class MessageFlowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(wineSessionEnvironment().empty()) << "no Wine session (wine_session_start makes it)";
        ASSERT_EQ(access(WINDOWS_TEST_PROGRAMS "/message_flow_probe.exe", R_OK), 0) << "the Windows probe was not built";
        char folder[] = "/tmp/vortiq-message-flow-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        work = folder;
    }
    void TearDown() override {
        if (!work.empty()) std::system(("rm -rf '" + work + "'").c_str());
    }
    std::string work;
};

}  // namespace

TEST_F(MessageFlowTest, OurLayerGivesTheWindowProcedureWhatWin32Gives) {
    const std::string windowsLog = work + "/windows.log";
    const std::string linuxLog = work + "/linux.log";
    ASSERT_EQ(runUnderWine({WINDOWS_TEST_PROGRAMS "/message_flow_probe.exe", windowsPath(windowsLog)}, work, {}, 60), 0);
    Child native({MESSAGE_FLOW_PROBE, linuxLog}, work,
                 {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(native.waitForExit(60), 0);

    const Log windows = parse(readFile(windowsLog));
    const Log ours = parse(readFile(linuxLog));
    std::printf("Win32 under Wine:\n%s\n", readFile(windowsLog).c_str());
    for (const char* scenario : {"escape", "close", "windowed", "refused"}) {
        SCOPED_TRACE(scenario);
        ASSERT_EQ(windows.count(scenario), 1u);
        EXPECT_EQ(joined(ours.at(scenario)), joined(windows.at(scenario)));
    }
    // The mouse: its buttons, the capture and the wheel alike. Wine adds moves of its own around
    // each real one (where the pointer already was, or had been), so of the moves only the drag's
    // is held to: at its point with the left button's flag.
    {
        SCOPED_TRACE("mouse");
        EXPECT_EQ(joined(without(ours.at("mouse"), "WM_MOUSEMOVE")),
                  joined(without(windows.at("mouse"), "WM_MOUSEMOVE")));
        for (const Log* log : {&ours, &windows}) {
            EXPECT_NE(joined(log->at("mouse")).find("WM_MOUSEMOVE 0x1 at 150,260"), std::string::npos);
        }
    }
    // Wine's virtual desktop deactivates a window before it is minimised, so its activation message
    // says "not minimised" and the show would go on drawing; Windows, and our layer, say minimised.
    // The rest of minimising and restoring must agree.
    SCOPED_TRACE("minimise");
    EXPECT_EQ(joined(without(ours.at("minimise"), "WM_ACTIVATE")), joined(without(windows.at("minimise"), "WM_ACTIVATE")));
    EXPECT_NE(joined(ours.at("minimise")).find("WM_ACTIVATE 0 minimised 1"), std::string::npos);
}
