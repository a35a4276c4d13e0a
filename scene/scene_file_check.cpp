// A scan of the scene file's record structure, in either encoding, made before the importer sees
// it. The scan reads the file as far as the importer reads it and refuses only what would cost the
// importer unbounded time, stack or memory, or make it read out of bounds; where the importer
// refuses a file itself, the scan calls it damaged too. Model records and links are taken from
// every top-level section, which errs on the side of seeing more than the importer does.
#include "scene/scene_file_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using Id = std::uint64_t;
using Ids = std::vector<std::optional<Id>>;

constexpr Id rootId = 0;

// Models and the links between them, from the records directly inside a top-level section:
// "Model" records (first property: the id) and "C" connections (child id, parent id).
class Hierarchy {
public:
    void noteRecord(const std::string& name, const Ids& properties) {
        if (name == "Model" && !properties.empty() && properties[0]) {
            models.push_back(*properties[0]);
        } else if (name == "C" && properties.size() >= 3 && properties[1] && properties[2]) {
            links.emplace_back(*properties[1], *properties[2]);
        }
    }

    // Expands the hierarchy from the root as the importer does, one node per path.
    std::string refusal() const {
        std::unordered_map<Id, bool> isModel;
        for (Id model : models) isModel[model] = true;
        std::unordered_map<Id, std::vector<Id>> children;
        for (const auto& [child, parent] : links) {
            if (isModel.count(child) && (parent == rootId || isModel.count(parent))) {
                children[parent].push_back(child);
            }
        }
        // Every model reachable from the root, and how many reachable links lead to each.
        std::unordered_map<Id, std::size_t> parentLinks{{rootId, 0}};
        std::vector<Id> pending{rootId};
        while (!pending.empty()) {
            const Id parent = pending.back();
            pending.pop_back();
            for (Id child : childrenOf(children, parent)) {
                if (parentLinks[child]++ == 0 && child != rootId) pending.push_back(child);
            }
        }
        // Parents before children; a model left over sits on a loop.
        std::unordered_map<Id, std::size_t> paths{{rootId, 1}};
        std::size_t nodes = 0;
        std::size_t placed = 0;
        std::vector<Id> ready;
        if (parentLinks[rootId] == 0) ready.push_back(rootId);
        while (!ready.empty()) {
            const Id parent = ready.back();
            ready.pop_back();
            ++placed;
            for (Id child : childrenOf(children, parent)) {
                std::size_t& count = paths[child];
                count = std::min(count + paths[parent], largestNodeCount + 1);
                nodes = std::min(nodes + paths[parent], largestNodeCount + 1);
                if (--parentLinks[child] == 0) ready.push_back(child);
            }
        }
        if (placed < parentLinks.size()) return "the scene's node hierarchy loops back on itself";
        if (nodes > largestNodeCount) {
            return "the scene's node hierarchy has more than " + std::to_string(largestNodeCount) + " nodes";
        }
        return {};
    }

private:
    static const std::vector<Id>& childrenOf(const std::unordered_map<Id, std::vector<Id>>& children, Id parent) {
        static const std::vector<Id> none;
        const auto found = children.find(parent);
        return found == children.end() ? none : found->second;
    }

    std::vector<Id> models;
    std::vector<std::pair<Id, Id>> links;
};

std::string tooDeep() {
    return "the scene file nests more than " + std::to_string(deepestSceneNesting) + " levels deep";
}

// The text encoding. Ids are read as the importer reads them: leading decimal digits, and 0 once
// the value overflows. The scan runs over every byte of files of tens of megabytes, so it looks
// characters up in a table and copies nothing.
enum CharClass : unsigned char { plain, space, lineEnd, stop };

struct CharClasses {
    CharClass of[256] = {};
    constexpr CharClasses() {
        for (unsigned char c : {' ', '\t'}) of[c] = space;
        for (unsigned char c : {'\r', '\n', '\0', '\f'}) of[c] = lineEnd;
        for (unsigned char c : {',', ':', ';', '{', '}', '"'}) of[c] = stop;
    }
    CharClass operator[](char c) const { return of[static_cast<unsigned char>(c)]; }
};
constexpr CharClasses charClass;

bool isSpaceOrLineEnd(char c) { return charClass[c] == space || charClass[c] == lineEnd; }

std::optional<Id> textId(std::string_view token) {
    if (token.empty() || token[0] < '0' || token[0] > '9') return std::nullopt;
    Id value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') break;
        const Id next = value * 10 + static_cast<Id>(c - '0');
        if (next < value) return 0;
        value = next;
    }
    return value;
}

// The importer's text reading ends at the first NUL byte. Only records directly inside a top-level
// section reach the hierarchy, and only their first three properties.
std::string scanText(const std::string& bytes, Hierarchy& hierarchy) {
    const std::string_view text(bytes.data(), std::min(bytes.find('\0'), bytes.size()));
    constexpr std::size_t keptProperties = 3;
    std::size_t depth = 0;
    std::string_view key;
    std::size_t keyDepth = 0;
    Ids properties;
    bool inRecord = false;
    auto endRecord = [&] {
        if (inRecord && keyDepth == 1) hierarchy.noteRecord(std::string(key), properties);
        inRecord = false;
        properties.clear();
    };
    auto keeping = [&] { return inRecord && keyDepth == 1 && properties.size() < keptProperties; };
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ';') {
            while (at < text.size() && charClass[text[at]] != lineEnd) ++at;
        } else if (c == '{') {
            endRecord();
            if (++depth > deepestSceneNesting) return tooDeep();
            ++at;
        } else if (c == '}') {
            endRecord();
            if (depth == 0) return {};  // the importer's reading ends at a closing brace at the top
            --depth;
            ++at;
        } else if (c == '"') {
            const std::size_t close = text.find('"', at + 1);
            if (keeping()) properties.push_back(std::nullopt);
            at = close == std::string_view::npos ? text.size() : close + 1;
        } else if (isSpaceOrLineEnd(c) || c == ',' || c == ':') {
            ++at;
        } else {
            const std::size_t start = at;
            while (at < text.size() && charClass[text[at]] == plain) ++at;
            const std::string_view token = text.substr(start, at - start);
            if (at < text.size() && text[at] == ':') {
                endRecord();
                key = token;
                keyDepth = depth;
                inRecord = true;
            } else if (keeping()) {
                properties.push_back(textId(token));
            }
        }
    }
    endRecord();
    return {};
}

// The binary encoding, read as the importer's reader reads it: records of (end offset, property
// count, property bytes, name), then their properties, then, when the record ends later, a list of
// nested records and a zeroed closing record. Offsets and counts are 64 bits wide from version
// 7500 on. The importer reads the file with one NUL byte appended, so the last record may end on it.
class BinaryReader {
public:
    explicit BinaryReader(const std::string& bytes) : data(bytes), size(bytes.size() + 1) {}

    bool has(std::uint64_t at, std::uint64_t count, std::uint64_t end) const { return at <= end && count <= end - at; }

    unsigned char byteAt(std::uint64_t at) const {
        return at < data.size() ? static_cast<unsigned char>(data[at]) : 0;
    }

    std::uint64_t unsignedAt(std::uint64_t at, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) value = (value << 8) | byteAt(at + i);
        return value;
    }

    const std::string& data;
    const std::uint64_t size;
};

constexpr char binaryMagic[] = "Kaydara FBX Binary";
constexpr std::size_t binaryRecordsStart = 27;
constexpr std::size_t versionOffset = 23;
// zlib never expands data by more than this factor, plus a little.
constexpr std::uint64_t inflateRatio = 1032;

const char damaged[] = "the scene file's binary records are damaged";

std::size_t scalarWidth(char type) {
    switch (type) {
        case 'C': return 1;
        case 'Y': return 2;
        case 'I': case 'F': return 4;
        case 'D': case 'L': return 8;
        default: return 0;
    }
}

// Arrays of 'c' are single bytes that the importer never inflates; the others it inflates into
// a buffer of count times their width, computed in 32 bits.
std::uint32_t elementWidth(char type) {
    switch (type) {
        case 'c': return 1;
        case 'i': case 'f': return 4;
        case 'l': case 'd': return 8;
        default: return 0;
    }
}

// The record list being read: where it ends, and for a nested list, where its owner record ends
// (after the closing record).
struct OpenList {
    std::uint64_t end;
    std::uint64_t recordEnd;
};

class BinaryScan {
public:
    BinaryScan(const std::string& bytes, Hierarchy& found)
        : reader(bytes), hierarchy(found), width(reader.unsignedAt(versionOffset, 4) >= 7500 ? 8 : 4),
          closingSize(3 * width + 1) {}

    std::string refusal() {
        std::vector<OpenList> open{{reader.size, reader.size}};
        std::uint64_t at = binaryRecordsStart;
        while (!open.empty()) {
            const OpenList list = open.back();
            const bool topLevel = open.size() == 1;
            if (at >= list.end) {
                if (topLevel) break;
                for (std::uint64_t i = 0; i < closingSize; ++i) {
                    if (reader.byteAt(at + i) != 0) return damaged;
                }
                at = list.recordEnd;
                open.pop_back();
                continue;
            }
            if (!reader.has(at, width, list.end)) return damaged;
            const std::uint64_t end = reader.unsignedAt(at, width);
            at += width;
            if (end == 0) {
                // At the top this ends the records; in a nested list the importer reads on after it.
                if (topLevel) break;
                continue;
            }
            if (end > list.end || end < at) return damaged;
            std::string why = record(at, list.end, open.size() == 2);
            if (!why.empty()) return why;
            if (at == end) continue;
            // Nested records follow, then the closing record.
            if (at > end || end - at < closingSize) return damaged;
            if (open.size() >= deepestSceneNesting) return tooDeep();
            open.push_back({end - closingSize, end});
        }
        return {};
    }

private:
    // The rest of a record's header, its name and its properties; `at` moves past them.
    std::string record(std::uint64_t& at, std::uint64_t listEnd, bool inTopSection) {
        if (!reader.has(at, 2 * width + 1, listEnd)) return damaged;
        const std::uint64_t count = reader.unsignedAt(at, width);
        const std::uint64_t propertyBytes = reader.unsignedAt(at + width, width);
        const std::uint64_t nameLength = reader.byteAt(at + 2 * width);
        at += 2 * width + 1;
        if (!reader.has(at, nameLength, listEnd)) return damaged;
        std::string name;
        for (std::uint64_t i = 0; i < nameLength; ++i) name += static_cast<char>(reader.byteAt(at + i));
        if (name.find('\0') != std::string::npos) return damaged;
        at += nameLength;
        // The importer adds this length to a pointer before comparing: a length near 2^64 wraps
        // around and its reads go past the end of the file.
        if (!reader.has(at, propertyBytes, listEnd)) return "a binary record of the scene file claims more property bytes than the file holds";
        const std::uint64_t propertiesEnd = at + propertyBytes;
        Ids ids;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::optional<Id> id;
            std::string why = property(at, propertiesEnd, id);
            if (!why.empty()) return why;
            if (i < 3) ids.push_back(id);
        }
        if (at != propertiesEnd) return damaged;
        if (inTopSection) hierarchy.noteRecord(name, ids);
        return {};
    }

    // One property between `at` and `end`; `at` moves past it.
    std::string property(std::uint64_t& at, std::uint64_t end, std::optional<Id>& id) {
        if (!reader.has(at, 1, end)) return damaged;
        const char type = static_cast<char>(reader.byteAt(at++));
        if (const std::size_t scalar = scalarWidth(type)) {
            if (!reader.has(at, scalar, end)) return damaged;
            if (type == 'L') id = reader.unsignedAt(at, 8);
            at += scalar;
        } else if (type == 'S' || type == 'R') {
            if (!reader.has(at, 4, end)) return damaged;
            const std::uint64_t length = reader.unsignedAt(at, 4);
            at += 4;
            if (!reader.has(at, length, end)) return damaged;
            at += length;
        } else if (type == 'b') {
            at = end;  // the importer takes all that is left
        } else if (const std::uint32_t element = elementWidth(type)) {
            if (!reader.has(at, 12, end)) return damaged;
            const auto count = static_cast<std::uint32_t>(reader.unsignedAt(at, 4));
            const std::uint64_t encoding = reader.unsignedAt(at + 4, 4);
            const std::uint64_t stored = reader.unsignedAt(at + 8, 4);
            at += 12;
            // In 32 bits, as the importer computes it: a count that wraps is refused only when read.
            const std::uint64_t full = static_cast<std::uint32_t>(count * element);
            if (encoding == 0 ? full != stored : encoding != 1) return damaged;
            if (encoding == 1 && type != 'c' && full > stored * inflateRatio + 64) {
                return "a deflated array of the scene file claims more than its stored bytes can inflate to";
            }
            if (!reader.has(at, stored, end)) return damaged;
            at += stored;
        } else {
            return damaged;
        }
        return {};
    }

    const BinaryReader reader;
    Hierarchy& hierarchy;
    const std::size_t width;
    const std::uint64_t closingSize;
};

}  // namespace

std::string sceneFileRefusal(const std::string& bytes) {
    Hierarchy hierarchy;
    const bool binary = bytes.compare(0, std::strlen(binaryMagic), binaryMagic) == 0;
    if (binary && bytes.size() < binaryRecordsStart) return "the scene file's binary header is cut short";
    const std::string structure = binary ? BinaryScan(bytes, hierarchy).refusal() : scanText(bytes, hierarchy);
    return structure.empty() ? hierarchy.refusal() : structure;
}
