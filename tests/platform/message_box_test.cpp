// The message box's layout, font and picture, and MessageBoxA where no one can see a box: headless,
// on SDL's offscreen driver, as the capture tool runs the program.

#include "platform/linux/control.h"
#include "platform/pixel_font.h"
#include "platform/linux/message_box_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr UINT question = MB_YESNO | MB_ICONEXCLAMATION;
constexpr UINT error = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT closing = MB_OK | MB_ICONSTOP;
constexpr UINT shutdown = MB_OK | MB_ICONINFORMATION;

// Concatenates `piece` `times` times, so a count of zero or less gives an empty string;
// repeated("x", 130) is the single 130-letter word that has to be split across lines.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Builds "word0 word1 ... word{count-1}" with one space between words and none at either end, so
// joining the wrapped lines with single spaces must give back exactly this text.
std::string numberedWords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " word" : "word") + std::to_string(i);
    return text;
}

std::vector<std::string> numberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// The separator goes only between items, never before the first, so one item comes back unchanged
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? separator : "") + lines[i];
    return text;
}

// Counts the lit pixels of the font's glyphs for the whole text; the layout test multiplies this
// by 4 because each font pixel is painted as a 2 x 2 block.
int bitsSet(const std::string& text) {
    int bits = 0;
    for (char c : text) {
        const std::uint8_t* rows = glyphRowsOf(c);
        for (int row = 0; row < glyphRows; ++row) bits += __builtin_popcount(rows[row]);
    }
    return bits;
}

// Treats areas as half-open, so areas that only touch do not overlap: a at x 0 width 10 and b at x
// 10 fail the test b.x < a.x + a.width (10 < 10).
bool overlaps(const BoxArea& a, const BoxArea& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// ---- layout ----------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::string text;
    UINT type;
    std::vector<std::string> lines;  // empty: checked by the case's own rule below
    BoxIcon icon;
    std::vector<std::string> buttons;
    // The answer the layout gives when the box is dismissed rather than answered, IDNO for the
    // Yes/No question and IDOK for the OK boxes.
    int cancelAnswer;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(MessageBoxLayoutTest, KeepsTheTextDrawsItInFullAndFitsItsButtons) {
    const LayoutCase& c = GetParam();
    const MessageBoxLayout layout = layOutMessageBox(c.text, c.type);

    // Wrapped and cut texts have no fixed line list here; the MessageBoxLayoutRules tests below
    // check them by their own rules.
    if (!c.lines.empty()) {
        EXPECT_EQ(layout.lines, c.lines);
    }
    EXPECT_EQ(layout.icon, c.icon);
    std::vector<std::string> labels;
    for (const BoxButton& button : layout.buttons) labels.push_back(button.label);
    EXPECT_EQ(labels, c.buttons);
    EXPECT_EQ(layout.cancelAnswer, c.cancelAnswer);

    // Everything inside the box, nothing on top of anything else, and the box fits a small screen.
    const BoxArea box{0, 0, layout.width, layout.height};
    EXPECT_LE(layout.width, 1024);
    EXPECT_LE(layout.height, 768);
    // The text area runs from the text origin to the box's right edge and down to the top of the
    // first button, which every case has.
    const BoxArea text{layout.textX, layout.textY, layout.width - layout.textX,
                       layout.buttons.front().area.y - layout.textY};
    // Each line is drawn in full, none clipped by the box's edge: every font pixel is 2 x 2.
    const BoxPicture picture = paintMessageBox(layout, 0, -1);
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(layout.width) * layout.height);
    // Counts pure black pixels in each line's band from textX to the box's right edge; a clipped
    // glyph gives fewer than 4 per lit font pixel, and anything else black in the band gives more.
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const int top = layout.textY + static_cast<int>(i) * layout.lineHeight;
        int black = 0;
        for (int y = top; y < top + layout.lineHeight; ++y) {
            for (int x = layout.textX; x < layout.width; ++x) {
                black += picture.pixels[static_cast<size_t>(y) * layout.width + x] == 0xFF000000;
            }
        }
        EXPECT_EQ(black, 4 * bitsSet(layout.lines[i])) << layout.lines[i];
    }
    if (layout.icon != BoxIcon::none) {
        EXPECT_FALSE(overlaps(layout.iconArea, text));
    }
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        const BoxArea& area = layout.buttons[i].area;
        // Both the top-left and the bottom-right pixel must lie inside the box, hence the width -
        // 1 and height - 1.
        EXPECT_TRUE(box.contains(area.x, area.y) && box.contains(area.x + area.width - 1, area.y + area.height - 1))
            << layout.buttons[i].label;
        EXPECT_FALSE(overlaps(area, text)) << layout.buttons[i].label;
        // Comparing each button only with the ones before it checks every pair exactly once.
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlaps(area, layout.buttons[j].area));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageBoxLayoutTest,
    testing::Values(
        LayoutCase{"question", "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
                   question,
                   {"The Requested Fullscreen Mode Is Not Supported By", "Your Video Card. Use Windowed Mode Instead?"},
                   BoxIcon::exclamation, {"Yes", "No"}, IDNO},
        LayoutCase{"stop", "Program will close now.", closing, {"Program will close now."}, BoxIcon::stop, {"OK"}, IDOK},
        LayoutCase{"information", "Could Not Unregister Class.", shutdown, {"Could Not Unregister Class."},
                   BoxIcon::information, {"OK"}, IDOK},
        LayoutCase{"no icon", "plain", MB_OK, {"plain"}, BoxIcon::none, {"OK"}, IDOK},
        LayoutCase{"empty", "", error, {""}, BoxIcon::exclamation, {"OK"}, IDOK},
        LayoutCase{"foreign characters", "caf\xC3\xA9\tok\x01\r\nnext", error, {"caf? ok?", "next"},
                   BoxIcon::exclamation, {"OK"}, IDOK},
        LayoutCase{"word longer than a line", repeated("x", 130), error,
                   {repeated("x", 60), repeated("x", 60), repeated("x", 10)}, BoxIcon::exclamation, {"OK"}, IDOK},
        LayoutCase{"long line", numberedWords(40), error, {}, BoxIcon::exclamation, {"OK"}, IDOK},
        LayoutCase{"too many lines", joined(numberedLines(100), "\n"), error, {}, BoxIcon::exclamation, {"OK"}, IDOK}),
    [](const testing::TestParamInfo<LayoutCase>& p) {
        // Spaces are turned into underscores, as gtest allows only letters, digits and underscores
        // in parameter names.
        std::string name = p.param.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

TEST(MessageBoxLayoutRules, LongLinesWrapAtSpacesWithoutLosingAWord) {
    // Forty words come to 269 characters (ten of 5 plus thirty of 6, with 39 spaces), so at 60 a
    // line the text needs more than three lines.
    const std::string text = numberedWords(40);
    const MessageBoxLayout layout = layOutMessageBox(text, error);
    ASSERT_GT(layout.lines.size(), 3u);
    for (const std::string& line : layout.lines) {
        EXPECT_LE(line.size(), 60u) << line;
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
    }
    // Breaks may only replace single spaces: a lost, split or doubled word would make this join
    // differ from the text.
    EXPECT_EQ(joined(layout.lines, " "), text);
}

TEST(MessageBoxLayoutRules, ATextTooLongForTheScreenIsCutShortVisibly) {
    const MessageBoxLayout layout = layOutMessageBox(joined(numberedLines(100), "\n"), error);
    // Everything but the last line must be the first lines of the text, in order and unchanged,
    // and the last line must mark the cut with "...".
    const std::vector<std::string> kept(layout.lines.begin(), layout.lines.end() - 1);
    EXPECT_EQ(kept, numberedLines(static_cast<int>(kept.size())));
    EXPECT_EQ(layout.lines.back(), "...");
}

// ---- font and picture ------------------------------------------------------------------------

TEST(MessageBoxFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
    std::set<std::vector<std::uint8_t>> seen;
    // Walks the printable ASCII characters other than space; each must light some pixel and differ
    // from every glyph before it.
    for (char c = '!'; c <= '~'; ++c) {
        const std::uint8_t* rows = glyphRowsOf(c);
        const std::vector<std::uint8_t> glyph(rows, rows + glyphRows);
        EXPECT_GT(bitsSet(std::string(1, c)), 0) << c;
        EXPECT_TRUE(seen.insert(glyph).second) << "'" << c << "' looks like another character";
        // No row may set a bit at or beyond glyphColumns, which would draw outside the glyph's
        // width.
        for (std::uint8_t row : glyph) EXPECT_LT(row, 1 << glyphColumns) << c;
    }
    EXPECT_EQ(bitsSet(" "), 0);
    // Control characters, DEL and a byte above 0x7F all fall back to the glyph of '?'.
    for (char c : {'\x01', '\x7F', '\xC3'}) {
        EXPECT_EQ(std::vector<std::uint8_t>(glyphRowsOf(c), glyphRowsOf(c) + glyphRows),
                  std::vector<std::uint8_t>(glyphRowsOf('?'), glyphRowsOf('?') + glyphRows));
    }
}

TEST(MessageBoxPicture, FocusAndPressShowOnTheirButtonOnly) {
    const MessageBoxLayout layout = layOutMessageBox("Use Windowed Mode Instead?", question);
    // The base picture has Yes focused and nothing pressed; each pair below is (focused, pressed)
    // for the picture compared with it.
    const BoxPicture yesFocused = paintMessageBox(layout, 0, -1);
    for (const auto& [focused, pressed] : std::vector<std::pair<int, int>>{{1, -1}, {0, 1}}) {
        const BoxPicture other = paintMessageBox(layout, focused, pressed);
        std::vector<bool> buttonChanged(layout.buttons.size(), false);
        for (int y = 0; y < layout.height; ++y) {
            for (int x = 0; x < layout.width; ++x) {
                const size_t at = static_cast<size_t>(y) * layout.width + x;
                if (yesFocused.pixels[at] == other.pixels[at]) continue;
                bool inButton = false;
                for (size_t b = 0; b < layout.buttons.size(); ++b) {
                    if (layout.buttons[b].area.contains(x, y)) buttonChanged[b] = inButton = true;
                }
                ASSERT_TRUE(inButton) << "pixel " << x << "," << y << " changed outside the buttons";
            }
        }
        // Moving the focus to No changes both buttons; pressing No while Yes keeps the focus
        // changes only No, so the expected list is {focused != 0, true}.
        EXPECT_EQ(buttonChanged, std::vector<bool>({focused != 0, true}));
    }
}

// ---- MessageBoxA with no one to see the box --------------------------------------------------

struct UnseenCase {
    const char* name;
    UINT type;
    int answer;
};

class UnseenMessageBoxTest : public testing::TestWithParam<UnseenCase> {};

TEST_P(UnseenMessageBoxTest, TakesTheDefaultAnswerAtOnceAndSaysSo) {
    // MessageBoxA writes to stderr when no box can be shown, so stderr is captured to check that
    // it names the caption, the text and the reason.
    testing::internal::CaptureStderr();
    const int answer = MessageBoxA(nullptr, "Program will close now.", "ERROR", GetParam().type);
    const std::string said = testing::internal::GetCapturedStderr();

    // With no box on screen, the OK box gives IDOK and the Yes/No question gives IDNO, as the
    // cases list.
    EXPECT_EQ(answer, GetParam().answer);
    ASSERT_EQ(platformShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platformShownMessageBoxes()[0].outcome, MessageBoxOutcome::notShown);
    EXPECT_EQ(platformShownMessageBoxes()[0].answer, answer);
    EXPECT_NE(said.find("ERROR: Program will close now.\n"), std::string::npos) << said;
    EXPECT_NE(said.find("no message box could be shown (the video driver \"offscreen\" shows nothing)"), std::string::npos)
        << said;
}

INSTANTIATE_TEST_SUITE_P(Types, UnseenMessageBoxTest,
                         testing::Values(UnseenCase{"Ok", closing, IDOK}, UnseenCase{"YesNo", question, IDNO}),
                         [](const testing::TestParamInfo<UnseenCase>& p) { return std::string(p.param.name); });

TEST(UnseenMessageBox, WithNoDisplayAtAllTheQuestionIsAnsweredNo) {
    // Choosing the x11 driver and removing DISPLAY leaves SDL no display to open, which the stderr
    // message reports as "no display".
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Use Windowed Mode Instead?", "Vesk GL", question), IDNO);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(platformShownMessageBoxes().back().outcome, MessageBoxOutcome::notShown);
    EXPECT_NE(said.find("no message box could be shown (no display: "), std::string::npos) << said;
}

TEST(QueuedAnswers, AnswerWithoutABoxAndAreRecordedAsQueued) {
    // Two answers are queued for three calls: the first two take them in order, and the third
    // finds the queue empty and goes the no-box way, still recorded with its caption and type.
    platformAnswerMessageBoxes({IDYES, IDOK});
    EXPECT_EQ(MessageBoxA(nullptr, "Use Windowed Mode Instead?", "Vesk GL", question), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "Release Device Context Failed.", "SHUTDOWN ERROR", shutdown), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Could Not Unregister Class.", "SHUTDOWN ERROR", shutdown), IDOK);  // none left

    const auto& boxes = platformShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].outcome, MessageBoxOutcome::queuedAnswer);
    EXPECT_EQ(boxes[0].answer, IDYES);
    EXPECT_EQ(boxes[1].outcome, MessageBoxOutcome::queuedAnswer);
    EXPECT_EQ(boxes[2].outcome, MessageBoxOutcome::notShown);
    EXPECT_EQ(boxes[2].caption, "SHUTDOWN ERROR");
    EXPECT_EQ(boxes[2].type, shutdown);
}
