// What the scene file must not hold before the importer may read it.
#pragma once

#include <cstddef>
#include <string>

// The most levels the file's records may nest, and the most nodes its model hierarchy may give.
constexpr std::size_t deepestSceneNesting = 200000;
constexpr std::size_t largestNodeCount = 20000;

// Why `bytes`, the whole scene file, must not be imported; empty when it may. The file is read as
// far and in the way the importer reads it: every property and array type it knows, both binary
// record layouts, arrays raw or deflated. A file the importer would refuse by itself is called
// damaged. Beyond that, only these are refused, each for what it would do to the importer:
// - records nested deeper than deepestSceneNesting: it recurses once per level while reading
//   and again while parsing, and overflows even a large stack;
// - a model hierarchy that loops back on itself: it follows model links without a visited set
//   and recurses until the stack is gone;
// - a model hierarchy that expands (each model once per path from the root) to more than
//   largestNodeCount nodes: it copies a model once per parent, so a few bytes of links can take
//   all memory and minutes of time;
// - a binary record claiming more property bytes than its list holds: a claim near 2^64 wraps
//   the importer's pointer arithmetic and it reads past the end of the file;
// - a deflated array claiming more elements than its stored bytes can inflate to: the importer
//   allocates the claimed size (up to 4 GiB per array) before inflating.
std::string sceneFileRefusal(const std::string& bytes);
