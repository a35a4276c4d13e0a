// The values the tools' command lines give: options' values as written (--name=value or --name
// value), whole numbers, times in seconds and picture sizes.
// A library of its own, so the capture tool and the preview read them alike without either
// depending on the other, and the show's library, which reads no command line, does not carry it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A word of the command line: --name=value is the option --name with its value attached.
struct OptionWord {
    std::string name;
    std::optional<std::string> attached;
};

OptionWord splitOptionWord(const std::string& word);

// The option's value: the attached one, else the word after *at, which *at then moves to; none
// when the command line ends first.
std::optional<std::string> optionValue(const OptionWord& option, const std::vector<std::string>& words,
                                       std::size_t* at);

// Decimal digits alone (no sign, space or anything after) that fit a long.
bool readWhole(const std::string& text, long* value);

// A finite decimal number of seconds, 0 or more; any upper bound is the tool's own.
bool readSeconds(const std::string& text, double* value);

// WxH: two whole numbers with a lower-case x between, each side from 16 to 8192 pixels.
bool readSize(const std::string& text, int* width, int* height);
