// What the scene file must not hold before the importer may read it.
#pragma once

#include <cstddef>
#include <string>

// The most levels the file's records may nest, and the most nodes its model hierarchy may give.
constexpr std::size_t deepestSceneNesting = 200000;
constexpr std::size_t largestNodeCount = 20000;

// Why `bytes`, the whole scene file, must not be imported; empty when it may. Refused: records
// nested deeper than deepestSceneNesting, a model hierarchy that loops back on itself or that
// expands (each model once per path from the root) to more than largestNodeCount nodes, binary
// records that overrun their parent or the file, and binary arrays that claim more data than
// their stored bytes can hold. The importer follows model links without a visited set and copies
// a model once per parent, so a few bytes could otherwise take all memory or the whole stack.
std::string sceneFileRefusal(const std::string& bytes);
