// Reading options' values, numbers, times and sizes from the command line: the whole text or nothing.

#include "command_line/command_line_values.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

constexpr long smallestSide = 16;
constexpr long largestSide = 8192;

}  // namespace

OptionWord splitOptionWord(const std::string& word) {
    const auto equals = word.find('=');
    // Only a word that starts with "--" and contains '=' is split, and the split is at the first
    // '='. "--size=1x2=3" gives the value "1x2=3", "--size=" gives an empty attached value, and
    // "-s=4" stays one word.
    if (word.rfind("--", 0) != 0 || equals == std::string::npos) return {word, std::nullopt};
    return {word.substr(0, equals), word.substr(equals + 1)};
}

std::optional<std::string> optionValue(const OptionWord& option, const std::vector<std::string>& words,
                                       std::size_t* at) {
    // An attached value, even an empty one, is used without consuming the next word.
    if (option.attached) return option.attached;
    // When there is no next word, *at is left unchanged.
    if (*at + 1 >= words.size()) return std::nullopt;
    return words[++*at];
}

bool readWhole(const std::string& text, long* value) {
    // Requiring a leading digit rejects the sign and leading space that strtol would otherwise
    // accept.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    // errno catches values too large for a long, and the end check rejects trailing text such as
    // "12px".
    return errno == 0 && *end == '\0';
}

bool readSeconds(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // isfinite rejects the "inf" and "nan" forms that strtod accepts.
    return errno == 0 && *end == '\0' && std::isfinite(*value) && *value >= 0.0;
}

bool readSize(const std::string& text, int* width, int* height) {
    // The split is at the first 'x', so "640x480x2" fails because "480x2" is not whole. An
    // upper-case X is not accepted.
    const auto cross = text.find('x');
    if (cross == std::string::npos) return false;
    long w = 0, h = 0;
    if (!readWhole(text.substr(0, cross), &w) || !readWhole(text.substr(cross + 1), &h)) return false;
    // The bounds are inclusive, so 16x16 and 8192x8192 pass while 15x100 fails. The bounds also
    // keep both values within int before the cast.
    if (w < smallestSide || h < smallestSide || w > largestSide || h > largestSide) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}
