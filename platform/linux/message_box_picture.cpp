/*
 * Turns a message box's text and type into a layout, then paints that layout into a pixel buffer.
 * Layout comes first: the text is made printable, split at its line breaks, wrapped at 60 columns
 * and capped at 30 lines. The icon, text and right-aligned buttons are then placed from fixed
 * margins and sizes. Painting reads only the layout. It starts from a white picture, fills the
 * lower band behind the buttons, then draws the icon, the text lines and the buttons, each clipped
 * to the picture.
 */
#include "platform/linux/message_box_picture.h"

#include "platform/pixel_font.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int scale = 2;  // font pixels are 2 x 2 screen pixels
// A character takes its glyph's columns plus one gap column, and a line its rows plus two, all in
// font pixels of 2 x 2.
constexpr int advance = (glyphColumns + 1) * scale;
constexpr int lineHeight = (glyphRows + 2) * scale;
constexpr int margin = 16;
constexpr int iconSize = 32;
constexpr int wrapColumn = 60;
constexpr int maxLines = 30;
constexpr int buttonHeight = 30;
constexpr int buttonMinWidth = 88;
constexpr int buttonGap = 8;
constexpr int minWidth = 260;

constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t band = 0xFFF0F0F0;
constexpr std::uint32_t buttonFace = 0xFFE1E1E1;
constexpr std::uint32_t buttonPressedFace = 0xFFCCE4F7;
constexpr std::uint32_t buttonEdge = 0xFFADADAD;
constexpr std::uint32_t focusEdge = 0xFF0078D7;
constexpr std::uint32_t stopRed = 0xFFD32F2F;
constexpr std::uint32_t warningYellow = 0xFFFFC107;
constexpr std::uint32_t informationBlue = 0xFF1E63C8;

// The last character's gap is not counted: 3 characters span 3 * advance - 2 pixels.
int textWidth(const std::string& text) { return text.empty() ? 0 : static_cast<int>(text.size()) * advance - scale; }

// Printable ASCII for the font: a UTF-8 character shows as one '?', tabs as spaces.
std::string printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // UTF-8 continuation bytes are dropped, so a multibyte character leaves only its lead
        // byte, which becomes one '?'. Other control bytes and DEL also become '?'.
        if (byte == '\r' || (byte >= 0x80 && byte < 0xC0)) continue;
        if (c == '\n' || c == ' ' || (byte > ' ' && byte < 0x7F)) shown += c;
        else shown += c == '\t' ? ' ' : '?';
    }
    return shown;
}

void appendWrapped(const std::string& line, std::vector<std::string>& lines) {
    std::string rest = line;
    while (static_cast<int>(rest.size()) > wrapColumn) {
        // The search finds the last space at or before column 60. With no space there, or only one
        // at the very start, the line is cut hard at 60.
        const size_t space = rest.rfind(' ', wrapColumn);
        const size_t cut = (space == std::string::npos || space == 0) ? wrapColumn : space;
        lines.push_back(rest.substr(0, cut));
        // The space at the cut is dropped: a 70-character line with a space at 50 gives 50
        // characters, then the 19 after the space.
        rest = rest.substr(cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(rest);
}

std::vector<std::string> wrappedLines(const std::string& text) {
    std::vector<std::string> lines;
    const std::string shown = printable(text);
    size_t start = 0;
    for (;;) {
        // Each '\n' ends a line, so a trailing newline adds an empty last line, and empty text
        // gives one empty line.
        const size_t end = shown.find('\n', start);
        appendWrapped(shown.substr(start, end == std::string::npos ? std::string::npos : end - start), lines);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (static_cast<int>(lines.size()) > maxLines) {
        // Beyond 30 lines, the first 29 are kept and the 30th becomes "...".
        lines.resize(maxLines);
        lines.back() = "...";
    }
    return lines;
}

BoxIcon iconOf(UINT type) {
    // Only the icon bits of the type pick the icon; any other value shows none.
    switch (type & 0xF0) {
    case MB_ICONSTOP: return BoxIcon::stop;
    case MB_ICONEXCLAMATION: return BoxIcon::exclamation;
    case MB_ICONINFORMATION: return BoxIcon::information;
    default: return BoxIcon::none;
    }
}

// ---- painting --------------------------------------------------------------------------------

void fill(BoxPicture& picture, const BoxArea& area, std::uint32_t colour) {
    // The loops are clamped to the picture, so areas partly or wholly outside it are clipped.
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, picture.height); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, picture.width); ++x) {
            picture.pixels[static_cast<size_t>(y) * picture.width + x] = colour;
        }
    }
}

void outline(BoxPicture& picture, const BoxArea& area, int thickness, std::uint32_t colour) {
    // The four strips lie inside the area, so the outline does not grow the button.
    fill(picture, {area.x, area.y, area.width, thickness}, colour);
    fill(picture, {area.x, area.y + area.height - thickness, area.width, thickness}, colour);
    fill(picture, {area.x, area.y, thickness, area.height}, colour);
    fill(picture, {area.x + area.width - thickness, area.y, thickness, area.height}, colour);
}

void paintText(BoxPicture& picture, const std::string& text, int x, int y, int pixelSize, std::uint32_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* rows = glyphRowsOf(text[i]);
        const int left = x + static_cast<int>(i) * (glyphColumns + 1) * pixelSize;
        for (int row = 0; row < glyphRows; ++row) {
            for (int column = 0; column < glyphColumns; ++column) {
                // Bit 0x10 of each glyph row is the leftmost column.
                if (rows[row] & (0x10 >> column)) {
                    fill(picture, {left + column * pixelSize, y + row * pixelSize, pixelSize, pixelSize}, colour);
                }
            }
        }
    }
}

// A disc, or a triangle pointing up, filling the icon's square, with a symbol from the font.
void paintIcon(BoxPicture& picture, BoxIcon icon, const BoxArea& area) {
    if (icon == BoxIcon::none) return;
    const std::uint32_t colour = icon == BoxIcon::stop ? stopRed : icon == BoxIcon::exclamation ? warningYellow : informationBlue;
    // Pixel centres run from 0 to width - 1, so the disc's centre and radius are both (width - 1)
    // / 2.
    const double centre = (area.width - 1) / 2.0;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const double dx = x - centre, dy = y - centre;
            // The triangle's half-width at row y is (y + 1) / 2, so it is one pixel wide at the
            // top and widest at the bottom.
            const bool inside = icon == BoxIcon::exclamation ? std::abs(dx) * 2 <= y + 1 : dx * dx + dy * dy <= centre * centre;
            if (inside) fill(picture, {area.x + x, area.y + y, 1, 1}, colour);
        }
    }
    constexpr int symbolScale = 3;
    const std::string symbol = icon == BoxIcon::stop ? "X" : icon == BoxIcon::exclamation ? "!" : "i";
    const int symbolX = area.x + (area.width - glyphColumns * symbolScale) / 2;
    const int symbolY = area.y + (icon == BoxIcon::exclamation ? 9 : 6);
    paintText(picture, symbol, symbolX, symbolY, symbolScale, icon == BoxIcon::exclamation ? black : white);
}

void paintButton(BoxPicture& picture, const BoxButton& button, bool focused, bool pressed) {
    fill(picture, button.area, pressed ? buttonPressedFace : buttonFace);
    if (focused) outline(picture, button.area, 2, focusEdge);
    else outline(picture, button.area, 1, buttonEdge);
    const int labelX = button.area.x + (button.area.width - textWidth(button.label)) / 2;
    const int labelY = button.area.y + (button.area.height - glyphRows * scale) / 2 + scale;
    paintText(picture, button.label, labelX, labelY, scale, black);
}

}  // namespace

bool BoxArea::contains(int pointX, int pointY) const {
    return pointX >= x && pointY >= y && pointX < x + width && pointY < y + height;
}

MessageBoxLayout layOutMessageBox(const std::string& text, UINT type) {
    MessageBoxLayout layout{};
    layout.icon = iconOf(type);
    // Without an icon the area has no width and the text starts at the left margin.
    layout.iconArea = {margin, margin, layout.icon == BoxIcon::none ? 0 : iconSize, iconSize};
    layout.lines = wrappedLines(text);
    layout.textX = margin + (layout.icon == BoxIcon::none ? 0 : iconSize + margin);
    layout.textY = margin + scale * 2;
    layout.lineHeight = lineHeight;
    if ((type & 0xF) == MB_YESNO) {
        layout.buttons = {{"Yes", IDYES, {}}, {"No", IDNO, {}}};
        layout.cancelAnswer = IDNO;
    } else {
        layout.buttons = {{"OK", IDOK, {}}};
        layout.cancelAnswer = IDOK;
    }

    int textRight = layout.textX;
    for (const std::string& line : layout.lines) textRight = std::max(textRight, layout.textX + textWidth(line));
    const int textBottom = layout.textY + static_cast<int>(layout.lines.size()) * layout.lineHeight;
    // The buttons sit below whichever ends lower, the text or the icon.
    const int buttonsTop = std::max(textBottom, margin + iconSize) + margin + 12;
    // Starting at minus one gap leaves gaps only between buttons: two 88-wide buttons give -8 + 96
    // + 96 = 184.
    int buttonsWidth = -buttonGap;
    for (BoxButton& button : layout.buttons) {
        // A button is 88 wide at least, or its label plus 12 on each side.
        button.area = {0, buttonsTop, std::max(buttonMinWidth, textWidth(button.label) + 24), buttonHeight};
        buttonsWidth += button.area.width + buttonGap;
    }
    // The box is as wide as the widest of: the minimum, the text with its margins, or the buttons
    // with theirs.
    layout.width = std::max({minWidth, textRight + margin + 8, buttonsWidth + 2 * margin});
    layout.height = buttonsTop + buttonHeight + 12;
    // The buttons are right-aligned, with the last ending one margin from the right edge.
    int x = layout.width - margin - buttonsWidth;
    for (BoxButton& button : layout.buttons) {
        button.area.x = x;
        x += button.area.width + buttonGap;
    }
    return layout;
}

BoxPicture paintMessageBox(const MessageBoxLayout& layout, int focused, int pressed) {
    BoxPicture picture{layout.width, layout.height, std::vector<std::uint32_t>(static_cast<size_t>(layout.width) * layout.height, white)};
    // Every layout has at least one button, and the band starts 12 pixels above the first one's
    // top.
    const int bandTop = layout.buttons.front().area.y - 12;
    fill(picture, {0, bandTop, layout.width, layout.height - bandTop}, band);
    paintIcon(picture, layout.icon, layout.iconArea);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        paintText(picture, layout.lines[i], layout.textX, layout.textY + static_cast<int>(i) * layout.lineHeight, scale, black);
    }
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        // A focused or pressed index of -1 matches no button, so none is highlighted.
        paintButton(picture, layout.buttons[i], static_cast<int>(i) == focused, static_cast<int>(i) == pressed);
    }
    return picture;
}
