// The command line's values as the capture tool and the preview read them: the whole word or
// nothing, numbers that fit, times that are real and not negative, sizes within their bounds.

#include "command_line/command_line_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace {

template <typename Value>
struct Reading {
    std::string text;
    std::optional<Value> value;  // none: refused
};

struct Size {
    int width;
    int height;
};

bool operator==(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }

std::ostream& operator<<(std::ostream& out, const Size& size) { return out << size.width << "x" << size.height; }

// Each text read by `read`, which gives the value or none when the text is refused.
template <typename Value, typename Read>
void expectReadings(const std::vector<Reading<Value>>& cases, Read read) {
    for (const Reading<Value>& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(read(c.text), c.value);
    }
}

std::optional<long> whole(const std::string& text) {
    long value = -7;
    return readWhole(text, &value) ? std::optional<long>(value) : std::nullopt;
}

std::optional<double> seconds(const std::string& text) {
    double value = -7.0;
    return readSeconds(text, &value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<Size> size(const std::string& text) {
    Size value{-7, -7};
    return readSize(text, &value.width, &value.height) ? std::optional<Size>(value) : std::nullopt;
}

}  // namespace

TEST(CommandLineValues, WholeNumbersAreDigitsAloneThatFit) {
    const std::vector<Reading<long>> cases = {
        {"0", 0L},
        {"42", 42L},
        {"007", 7L},
        {std::to_string(LONG_MAX), LONG_MAX},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12abc", std::nullopt},
        {"2.5", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    expectReadings(cases, whole);
}

TEST(CommandLineValues, SecondsAreFiniteAndNotNegative) {
    const std::vector<Reading<double>> cases = {
        {"0", 0.0},
        {"12.5", 12.5},
        {"94", 94.0},
        {"1e2", 100.0},
        {"100000", 100000.0},  // no upper bound here: each tool has its own
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"-0.5", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"infinity", std::nullopt},
        {"1e999", std::nullopt},
        {"5s", std::nullopt},
        {"5 ", std::nullopt},
        {"1,5", std::nullopt},
    };
    expectReadings(cases, seconds);
}

TEST(CommandLineValues, SizesAreTwoWholeNumbersFrom16To8192) {
    const std::vector<Reading<Size>> cases = {
        {"1920x1080", Size{1920, 1080}},
        {"16x16", Size{16, 16}},
        {"8192x8192", Size{8192, 8192}},
        {"16x8192", Size{16, 8192}},
        {"15x16", std::nullopt},
        {"16x15", std::nullopt},
        {"8193x16", std::nullopt},
        {"16x8193", std::nullopt},
        {"0x0", std::nullopt},
        {"1920X1080", std::nullopt},
        {"1920", std::nullopt},
        {"x1080", std::nullopt},
        {"1920x", std::nullopt},
        {"1920x1080x2", std::nullopt},
        {"-16x16", std::nullopt},
        {"16x+16", std::nullopt},
        {"1920 x1080", std::nullopt},
        {"99999999999999999999999x16", std::nullopt},
        {"", std::nullopt},
    };
    expectReadings(cases, size);
}

TEST(CommandLineValues, AnOptionsValueIsAttachedOrTheNextWord) {
    struct Case {
        std::vector<std::string> words;  // the option is the first
        std::string name;
        std::optional<std::string> value;
        std::size_t at;  // where the reading stands afterwards
    };
    const std::vector<Case> cases = {
        {{"--size=16x16", "more"}, "--size", "16x16", 0},
        {{"--out="}, "--out", "", 0},
        {{"--at=1=2"}, "--at", "1=2", 0},
        {{"--size", "16x16", "more"}, "--size", "16x16", 1},
        {{"--size", "--at=3"}, "--size", "--at=3", 1},
        {{"--size"}, "--size", std::nullopt, 0},
        // Only a long option carries a value after '='; other words are read as they stand.
        {{"-h=1", "next"}, "-h=1", "next", 1},
        {{"dir=with=equals", "next"}, "dir=with=equals", "next", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        const OptionWord word = splitOptionWord(c.words.front());
        EXPECT_EQ(word.name, c.name);
        std::size_t at = 0;
        EXPECT_EQ(optionValue(word, c.words, &at), c.value);
        EXPECT_EQ(at, c.at);
    }
}
