// Message boxes on a real X display with no window manager, met as a person meets them: the box
// appears captioned, shows its text, has the keyboard, and answers Enter, Escape, Tab, Y and N, the
// mouse and the close button. MessageBoxA, and the program's WinMain for the windowed-mode
// question, run in this process; a second thread plays the user through Xlib and XTest.

#include "platform/linux/control.h"
#include "platform/linux/message_box_picture.h"
#include "tests/support/private_x_server.h"
#include "tests/support/working_directory.h"
#include "tests/support/x_screen.h"
#include "tools/scene_writer/scene_writer.h"
#include "window/gl_window.h"

#include <gtest/gtest.h>
// After the test framework: X11's macros (None, Bool, ...) would rename its identifiers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const std::string questionText = "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";
constexpr UINT question = MB_YESNO | MB_ICONEXCLAMATION;
constexpr UINT closing = MB_OK | MB_ICONSTOP;

// What the user found of one box: its window, whether it showed exactly the expected picture
// (else what differed), and whether it had the keyboard.
struct SeenBox {
    Window window = 0;
    std::string mismatch = "no window";
    bool hadKeyboard = false;
};

std::string compare(const WindowPicture& shot, const BoxPicture& expected) {
    if (shot.width != expected.width || shot.height != expected.height) {
        return "a " + std::to_string(shot.width) + " x " + std::to_string(shot.height) + " window, not " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    }
    int differing = 0;
    for (size_t i = 0; i < shot.pixels.size(); ++i) differing += shot.pixels[i] != expected.pixels[i];
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ from the box's text and buttons";
}

// Waits for the box captioned `caption` and reads it: the caption is its title, and its pixels
// must be the text and buttons drawn in the box's font, the default button focused.
SeenBox meetBox(const XScreen& user, const std::string& caption, const std::string& text, UINT type) {
    SeenBox seen;
    seen.window = user.findWindow(caption, 30.0);
    if (!seen.window) return seen;
    const BoxPicture expected = paintMessageBox(layOutMessageBox(text, type), 0, -1);
    const auto deadline = Clock::now() + std::chrono::seconds(15);  // drawn at once, unless the machine is busy
    do {
        seen.mismatch = compare(user.picture(seen.window), expected);
        if (seen.mismatch.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    seen.hadKeyboard = user.focus() == seen.window;
    return seen;
}

void clickButton(const XScreen& user, Window box, const MessageBoxLayout& layout, size_t button) {
    const BoxArea& area = layout.buttons.at(button).area;
    user.click(box, area.x + area.width / 2, area.y + area.height / 2);
}

class MessageBoxScreenTest : public testing::Test {
protected:
    void SetUp() override {
        XInitThreads();  // the user's thread has its own connection to the display
        ASSERT_TRUE(server.running()) << "Xvfb could not be started";
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        alarm(60);  // a box that nobody can answer must not hold up the whole run
    }
    PrivateXServer server;
};

}  // namespace

// ---- answering one box -----------------------------------------------------------------------

using UserAction = std::function<void(const XScreen&, Window, const MessageBoxLayout&)>;

struct AnswerCase {
    const char* name;
    UINT type;
    UserAction act;
    int answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnsweringTest : public MessageBoxScreenTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnsweringTest, TheBoxShowsItsTextTakesTheKeyboardAndGivesTheUsersAnswer) {
    const AnswerCase& c = GetParam();
    const std::string caption = "Vesk GL";
    const std::string text = c.type == question ? questionText : "Program will close now.";
    SeenBox seen;
    std::thread user([&] {
        XScreen display(server.display());
        seen = meetBox(display, caption, text, c.type);
        if (seen.window) c.act(display, seen.window, layOutMessageBox(text, c.type));
    });
    const int answer = MessageBoxA(nullptr, text.c_str(), caption.c_str(), c.type);
    user.join();

    ASSERT_NE(seen.window, 0u) << "no window captioned \"" << caption << "\" appeared";
    EXPECT_EQ(seen.mismatch, "");
    EXPECT_TRUE(seen.hadKeyboard) << "Enter would not reach the box";
    EXPECT_EQ(answer, c.answer);
    ASSERT_EQ(platformShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platformShownMessageBoxes()[0].outcome, MessageBoxOutcome::answeredOnScreen);
    EXPECT_EQ(platformShownMessageBoxes()[0].answer, answer);
    EXPECT_EQ(XScreen(server.display()).findWindow(caption, 0.0), 0u) << "the box stayed on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    UserActions, AnsweringTest,
    testing::Values(
        AnswerCase{"OkByEnter", closing, [](auto& user, Window, auto&) { user.pressKey(XK_Return); }, IDOK},
        AnswerCase{"OkByEscape", closing, [](auto& user, Window, auto&) { user.pressKey(XK_Escape); }, IDOK},
        AnswerCase{"OkByClick", closing, [](auto& user, Window box, auto& layout) { clickButton(user, box, layout, 0); }, IDOK},
        AnswerCase{"OkByClosing", closing, [](auto& user, Window box, auto&) { user.requestClose(box); }, IDOK},
        AnswerCase{"YesByEnter", question, [](auto& user, Window, auto&) { user.pressKey(XK_Return); }, IDYES},
        AnswerCase{"YesByClick", question, [](auto& user, Window box, auto& layout) { clickButton(user, box, layout, 0); }, IDYES},
        AnswerCase{"NoByClick", question, [](auto& user, Window box, auto& layout) { clickButton(user, box, layout, 1); }, IDNO},
        AnswerCase{"NoByEscape", question, [](auto& user, Window, auto&) { user.pressKey(XK_Escape); }, IDNO},
        AnswerCase{"NoByTabThenEnter", question,
                   [](auto& user, Window, auto&) {
                       user.pressKey(XK_Tab);
                       user.pressKey(XK_Return);
                   },
                   IDNO},
        AnswerCase{"NoByLetterN", question, [](auto& user, Window, auto&) { user.pressKey(XK_n); }, IDNO},
        AnswerCase{"NoByClosing", question, [](auto& user, Window box, auto&) { user.requestClose(box); }, IDNO},
        // Let go away from where it was pressed, a button answers nothing, though it takes the focus.
        AnswerCase{"DraggedOffNoThenEnter", question,
                   [](auto& user, Window box, auto& layout) {
                       const BoxArea& no = layout.buttons[1].area;
                       const BoxArea& yes = layout.buttons[0].area;
                       user.drag(box, no.x + 5, no.y + 5, yes.x + 5, yes.y + 5);
                       user.pressKey(XK_Return);
                   },
                   IDNO}),
    [](const testing::TestParamInfo<AnswerCase>& p) { return std::string(p.param.name); });

// ---- the windowed-mode question of the real program ------------------------------------------

namespace {

void writeQuadScene() {
    sceneWriter::Mesh quad;
    quad.positions = {{-5, -5, -20}, {5, -5, -20}, {5, 5, -20}, {-5, 5, -20}};
    quad.polygons = {{0, 1, 2, 3}};
    sceneWriter::Node node;
    node.name = "quad";
    node.meshes = {0};
    sceneWriter::Scene scene;
    scene.meshes = {quad};
    scene.nodes = {node};
    ASSERT_TRUE(sceneWriter::saveFbx(scene, "scene.fbx"));
}

int runProgram() { return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW); }

}  // namespace

TEST_F(MessageBoxScreenTest, WindowedModeAcceptedPlaysTheShowInAWindow) {
    TemporaryWorkingDirectory folder;
    writeQuadScene();
    platformFailNext("ChangeDisplaySettingsA");
    SeenBox seen;
    Window show = 0;
    bool showHadKeyboard = false;
    std::atomic<bool> ended{false};
    std::thread user([&] {
        XScreen display(server.display());
        seen = meetBox(display, "Vesk GL", questionText, question);
        if (!seen.window) return;
        display.pressKey(XK_Return);
        show = display.findWindow("tarn - VORTIQ greetings", 20.0);
        if (!show) return;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!(showHadKeyboard = display.focus() == show) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Held until the show ends, as the show looks at its keys between frames, however slowly
        // a busy machine draws them.
        display.keyDown(XK_Escape);
        for (const auto bound = Clock::now() + std::chrono::seconds(30); !ended && Clock::now() < bound;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        display.keyUp(XK_Escape);
    });
    const int exitCode = runProgram();
    ended = true;
    user.join();

    ASSERT_NE(seen.window, 0u) << "the question did not appear";
    EXPECT_EQ(seen.mismatch, "");
    EXPECT_TRUE(seen.hadKeyboard);
    ASSERT_NE(show, 0u) << "the show's window did not appear after Yes";
    EXPECT_TRUE(showHadKeyboard) << "the show's window did not get the keyboard after the box";
    EXPECT_FALSE(glWindow.fullscreen);
    EXPECT_EQ(exitCode, 0x1B);  // ended by Escape, whose key message was the last one taken
    ASSERT_EQ(platformShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platformShownMessageBoxes()[0].outcome, MessageBoxOutcome::answeredOnScreen);
    EXPECT_EQ(platformShownMessageBoxes()[0].answer, IDYES);
}

TEST_F(MessageBoxScreenTest, WindowedModeDeclinedSaysTheProgramWillCloseThenEnds) {
    TemporaryWorkingDirectory folder;
    platformFailNext("ChangeDisplaySettingsA");
    SeenBox asked, told;
    std::thread user([&] {
        XScreen display(server.display());
        asked = meetBox(display, "Vesk GL", questionText, question);
        if (!asked.window) return;
        clickButton(display, asked.window, layOutMessageBox(questionText, question), 1);
        told = meetBox(display, "ERROR", "Program will close now.", closing);
        if (told.window) display.pressKey(XK_Return);
    });
    const int exitCode = runProgram();
    user.join();

    ASSERT_NE(asked.window, 0u) << "the question did not appear";
    EXPECT_EQ(asked.mismatch, "");
    ASSERT_NE(told.window, 0u) << "no box said the program will close";
    EXPECT_EQ(told.mismatch, "");
    EXPECT_TRUE(told.hadKeyboard);
    EXPECT_EQ(exitCode, 1);
    const auto& boxes = platformShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_EQ(boxes[1].answer, IDOK);
    for (const ShownMessageBox& box : boxes) EXPECT_EQ(box.outcome, MessageBoxOutcome::answeredOnScreen);
}
