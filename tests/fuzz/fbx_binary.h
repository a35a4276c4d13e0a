// Binary FBX files for the fuzz seeds and the scene file checks, made from the ASCII files that the
// scene writer gives, or nested to a given depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fbxBinary {

// The scene writer's ASCII FBX text as a binary FBX file of the given version (7400 writes 32-bit
// record offsets, 7500 and later 64-bit ones).
std::string fromText(const std::string& text, std::uint32_t version);

// A file of `levels` records, each holding the next, and nothing else.
std::string nested(std::size_t levels, std::uint32_t version);

}  // namespace fbxBinary
