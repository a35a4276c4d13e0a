// A scan of the scene file's record structure, in either encoding, made before the importer sees
// it. The scan errs on the side of seeing more than the importer does: it reads past a NUL byte
// and takes model records and links from every top-level section.
#include "scene/scene_file_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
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
// the value overflows.
bool isSpaceOrLineEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '\f';
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\0' || c == '\f';
}

std::optional<Id> textId(const std::string& token) {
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

std::string scanText(const std::string& text, Hierarchy& hierarchy) {
    std::size_t depth = 0;
    std::string key;
    std::size_t keyDepth = 0;
    Ids properties;
    bool inRecord = false;
    auto endRecord = [&] {
        if (inRecord && keyDepth == 1) hierarchy.noteRecord(key, properties);
        inRecord = false;
        properties.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ';') {
            while (at < text.size() && !isLineEnd(text[at])) ++at;
        } else if (c == '{') {
            endRecord();
            if (++depth > deepestSceneNesting) return tooDeep();
            ++at;
        } else if (c == '}') {
            endRecord();
            if (depth == 0) return "the scene file closes a section it never opened";
            --depth;
            ++at;
        } else if (c == '"') {
            const std::size_t close = text.find('"', at + 1);
            properties.push_back(std::nullopt);
            at = close == std::string::npos ? text.size() : close + 1;
        } else if (isSpaceOrLineEnd(c) || c == ',' || c == ':') {
            ++at;
        } else {
            const std::size_t start = at;
            while (at < text.size() && !isSpaceOrLineEnd(text[at]) && !std::strchr(",:;{}\"", text[at])) ++at;
            const std::string token = text.substr(start, at - start);
            if (at < text.size() && text[at] == ':') {
                endRecord();
                key = token;
                keyDepth = depth;
                inRecord = true;
            } else {
                properties.push_back(textId(token));
            }
        }
    }
    endRecord();
    return {};
}

// The binary encoding: records of (end offset, property count, property bytes, name), then their
// properties, then, before the end offset, their nested records and a zeroed closing record.
// Offsets and counts are 64 bits wide from version 7500 on.
class BinaryReader {
public:
    explicit BinaryReader(const std::string& bytes) : data(bytes) {}

    bool has(std::size_t at, std::size_t count) const { return at <= data.size() && count <= data.size() - at; }

    std::uint64_t unsignedAt(std::size_t at, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
        return value;
    }

    const std::string& data;
};

constexpr char binaryMagic[] = "Kaydara FBX Binary";
constexpr std::size_t binaryRecordsStart = 27;
constexpr std::size_t versionOffset = 23;
// zlib never expands data by more than this factor, plus a little.
constexpr std::uint64_t inflateRatio = 1032;

struct PropertyScan {
    std::size_t end;
    Ids ids;  // of the first three properties
};

std::size_t scalarWidth(char type) {
    switch (type) {
        case 'C': return 1;
        case 'Y': return 2;
        case 'I': case 'F': return 4;
        case 'D': case 'L': return 8;
        default: return 0;
    }
}

std::size_t elementWidth(char type) {
    switch (type) {
        case 'b': return 1;
        case 'i': case 'f': return 4;
        case 'l': case 'd': return 8;
        default: return 0;
    }
}

// Reads `count` properties from `at`; an array must hold what it claims, stored or deflated.
std::optional<PropertyScan> scanProperties(const BinaryReader& reader, std::size_t at, std::uint64_t count) {
    PropertyScan scan{};
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!reader.has(at, 1)) return std::nullopt;
        const char type = reader.data[at++];
        std::optional<Id> id;
        if (const std::size_t width = scalarWidth(type)) {
            if (!reader.has(at, width)) return std::nullopt;
            if (type == 'L') id = reader.unsignedAt(at, 8);
            at += width;
        } else if (type == 'S' || type == 'R') {
            if (!reader.has(at, 4)) return std::nullopt;
            const std::uint64_t length = reader.unsignedAt(at, 4);
            at += 4;
            if (!reader.has(at, length)) return std::nullopt;
            at += length;
        } else if (const std::size_t element = elementWidth(type)) {
            if (!reader.has(at, 12)) return std::nullopt;
            const std::uint64_t claimed = reader.unsignedAt(at, 4) * element;
            const std::uint64_t encoding = reader.unsignedAt(at + 4, 4);
            const std::uint64_t stored = reader.unsignedAt(at + 8, 4);
            at += 12;
            const bool plausible = encoding == 0 ? stored == claimed
                                   : encoding == 1 && claimed <= stored * inflateRatio + 64;
            if (!plausible || !reader.has(at, stored)) return std::nullopt;
            at += stored;
        } else {
            return std::nullopt;
        }
        if (i < 3) scan.ids.push_back(id);
    }
    scan.end = at;
    return scan;
}

std::string scanBinary(const std::string& bytes, Hierarchy& hierarchy) {
    const BinaryReader reader(bytes);
    if (!reader.has(0, binaryRecordsStart)) return "the scene file's binary header is cut short";
    const bool wide = reader.unsignedAt(versionOffset, 4) >= 7500;
    const std::size_t width = wide ? 8 : 4;
    const std::size_t headerSize = 3 * width + 1;
    const std::string damaged = "the scene file's binary records are damaged";

    // One entry per open list of records: where the list ends, and where its owner record ends.
    struct OpenList {
        std::uint64_t listEnd;
        std::uint64_t recordEnd;
    };
    std::vector<OpenList> open{{bytes.size(), bytes.size()}};
    std::uint64_t at = binaryRecordsStart;
    while (!open.empty()) {
        const OpenList list = open.back();
        const bool topLevel = open.size() == 1;
        if (at >= list.listEnd || !reader.has(at, headerSize) || list.listEnd - at < headerSize) {
            if (!topLevel && at != list.listEnd) return damaged;
            at = list.recordEnd;
            open.pop_back();
            continue;
        }
        const std::uint64_t end = reader.unsignedAt(at, width);
        const std::uint64_t count = reader.unsignedAt(at + width, width);
        const std::uint64_t propertyBytes = reader.unsignedAt(at + 2 * width, width);
        const std::size_t nameLength = static_cast<unsigned char>(bytes[at + 3 * width]);
        if (end == 0) {
            // The zeroed record that closes a list.
            if (topLevel) break;
            at = list.recordEnd;
            open.pop_back();
            continue;
        }
        const std::uint64_t nameAt = at + headerSize;
        if (end <= at || end > list.listEnd || !reader.has(nameAt, nameLength) || nameAt + nameLength > end) {
            return damaged;
        }
        const std::string name = bytes.substr(nameAt, nameLength);
        const std::uint64_t propertiesAt = nameAt + nameLength;
        const std::optional<PropertyScan> properties = scanProperties(reader, propertiesAt, count);
        if (!properties || properties->end != propertiesAt + propertyBytes || properties->end > end) return damaged;
        if (open.size() == 2) hierarchy.noteRecord(name, properties->ids);
        if (properties->end == end) {
            at = end;
            continue;
        }
        // Nested records follow, then the closing record.
        if (end - properties->end < headerSize) return damaged;
        if (open.size() >= deepestSceneNesting) return tooDeep();
        open.push_back({end - headerSize, end});
        at = properties->end;
    }
    return {};
}

}  // namespace

std::string sceneFileRefusal(const std::string& bytes) {
    Hierarchy hierarchy;
    const bool binary = bytes.compare(0, std::strlen(binaryMagic), binaryMagic) == 0;
    const std::string structure = binary ? scanBinary(bytes, hierarchy) : scanText(bytes, hierarchy);
    return structure.empty() ? hierarchy.refusal() : structure;
}
