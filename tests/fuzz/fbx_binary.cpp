/*
 * Turns the scene writer's ASCII FBX text into binary FBX bytes. parse builds a tree of Records
 * from the text, and Writer then emits the file header. For each record, Writer writes a header,
 * its typed properties and its children, then a zero-filled closing record ends each child list
 * and the file itself. A record's end offset and property length are only known after its body is
 * written, so both header fields are first written as zeros and patched later with setAt. nested
 * skips parsing and builds a chain of empty records, working out every end offset in advance.
 */
#include "tests/fuzz/fbx_binary.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace fbxBinary {
namespace {

struct Record {
    std::string name;
    std::vector<std::string> tokens;  // as written; strings keep their quotes
    std::vector<Record> children;
};

bool isSeparator(char c) {
    return std::strchr(" \t\r\n,:{};\"", c) != nullptr;
}

// The scene writer's text as records: "Key: values {children}".
std::vector<Record> parse(const std::string& text) {
    std::vector<Record> top;
    // A stack of the record lists being filled: new keys go to the top list, '{' pushes the
    // current record's children and '}' returns to the enclosing list.
    std::vector<std::vector<Record>*> scopes{&top};
    // The record whose values are being collected; it is reset after each brace, so words that
    // follow a brace are dropped until the next key.
    Record* current = nullptr;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == ';') {
            // A ';' comment runs to the end of its line; the newline found here is skipped next as
            // a separator.
            at = text.find('\n', at);
            if (at == std::string::npos) break;
        } else if (c == '{') {
            if (!current) throw std::invalid_argument("fbx text: a section without a key");
            scopes.push_back(&current->children);
            current = nullptr;
            ++at;
        } else if (c == '}') {
            scopes.pop_back();
            current = nullptr;
            ++at;
        } else if (c == '"') {
            // Quoted strings keep their quotes, so typeOf can recognise them and may contain
            // separators such as ',' or ':'.
            const size_t close = text.find('"', at + 1);
            if (current) current->tokens.push_back(text.substr(at, close + 1 - at));
            at = close + 1;
        } else if (isSeparator(c)) {
            ++at;
        } else {
            const size_t start = at;
            while (at < text.size() && !isSeparator(text[at])) ++at;
            const std::string token = text.substr(start, at - start);
            // A word directly followed by ':' starts a new record, e.g. "a: 1,2,3" gives record
            // "a" with tokens 1, 2 and 3.
            if (at < text.size() && text[at] == ':') {
                scopes.back()->push_back(Record{token, {}, {}});
                current = &scopes.back()->back();
            } else if (current) {
                current->tokens.push_back(token);
            }
        }
    }
    return top;
}

class Writer {
public:
    // The header is 23 magic bytes and the 4-byte version, 27 bytes in all; version 7500 or later
    // makes every record header field 8 bytes wide instead of 4.
    explicit Writer(std::uint32_t version) : wide(version >= 7500) {
        out = std::string("Kaydara FBX Binary  \0\x1a\0", 23);
        put(version, 4);
    }

    void records(const std::vector<Record>& list, const std::string& section) {
        for (const Record& record : list) this->record(record, section);
    }

    // A header of zeros with an empty name: 13 bytes at width 4, 25 at width 8.
    void closingRecord() { out.append(3 * width() + 1, '\0'); }

    std::string out;

private:
    size_t width() const { return wide ? 8 : 4; }

    // Little-endian, low byte first: put(7500, 4) appends 0x4C 0x1D 0 0.
    void put(std::uint64_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    void setAt(size_t at, std::uint64_t value) {
        for (size_t i = 0; i < width(); ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    static bool isInteger(const std::string& token) {
        return token.find_first_not_of("-0123456789") == std::string::npos;
    }

    // The type that the importer expects for this value: ids (of objects and in links) are 64-bit,
    // property values follow the property's declared type, numbers with a point are doubles.
    char typeOf(const Record& record, size_t index, const std::string& section, const std::string& token) const {
        // A quoted token is 'S'; a word with letters other than e or E, such as Y, becomes a
        // one-byte 'C'.
        if (token[0] == '"') return 'S';
        if (token.find_first_not_of("-+.0123456789eE") != std::string::npos) return 'C';
        // A P record lists name, type and flags before its values, so values from index 4 take the
        // type declared in tokens[1].
        if (record.name == "P" && index >= 4) {
            const std::string& declared = record.tokens[1];
            if (declared == "\"int\"" || declared == "\"enum\"" || declared == "\"bool\"") return 'I';
            if (declared == "\"KTime\"") return 'L';
            return 'D';
        }
        if (!isInteger(token)) return 'D';
        // section is the parent record's name, empty at the top level; the first number of each
        // object and every number in a C link is a 64-bit id.
        if (record.name == "C" || (section == "Objects" && index == 0)) return 'L';
        return 'I';
    }

    void property(char type, const std::string& token) {
        out += type;
        if (type == 'S') {
            const std::string text = token.substr(1, token.size() - 2);
            put(text.size(), 4);
            out += text;
        } else if (type == 'C') {
            out += token[0];
        } else if (type == 'I') {
            put(static_cast<std::uint32_t>(std::stol(token)), 4);
        } else if (type == 'L') {
            put(static_cast<std::uint64_t>(std::stoll(token)), 8);
        } else {
            double value = std::stod(token);
            std::uint64_t bits;
            std::memcpy(&bits, &value, 8);
            put(bits, 8);
        }
    }

    // "Name: *N { a: values }" becomes one array property, stored raw.
    void array(const Record& record) {
        static const char* const integerArrays[] = {"PolygonVertexIndex", "Materials", "UVIndex", "NormalsIndex",
                                                    "ColorIndex", "Edges"};
        bool integers = false;
        for (const char* name : integerArrays) integers = integers || record.name == name;
        // The values come from the child "a" record; the header is count, encoding 0 and byte
        // length, e.g. 3 doubles give 3, 0, 24.
        const std::vector<std::string>& values = record.children.at(0).tokens;
        out += integers ? 'i' : 'd';
        put(values.size(), 4);
        put(0, 4);
        put(values.size() * (integers ? 4 : 8), 4);
        for (const std::string& value : values) {
            if (integers) {
                put(static_cast<std::uint32_t>(std::stol(value)), 4);
            } else {
                double number = std::stod(value);
                std::uint64_t bits;
                std::memcpy(&bits, &number, 8);
                put(bits, 8);
            }
        }
    }

    void record(const Record& record, const std::string& section) {
        const size_t start = out.size();
        const bool isArray = record.tokens.size() == 1 && record.tokens[0][0] == '*';
        put(0, width());
        // An array record counts as one property however many values it holds.
        put(isArray ? 1 : record.tokens.size(), width());
        put(0, width());
        out += static_cast<char>(record.name.size());
        out += record.name;
        const size_t propertiesStart = out.size();
        if (isArray) {
            array(record);
        } else {
            for (size_t i = 0; i < record.tokens.size(); ++i) property(typeOf(record, i, section, record.tokens[i]), record.tokens[i]);
        }
        // The property list length is patched into the third header field once the properties are
        // written.
        setAt(start + 2 * width(), out.size() - propertiesStart);
        // The closing record is only written when there are children; an array's "a" child was
        // consumed above and is not written as a record.
        if (!isArray && !record.children.empty()) {
            records(record.children, record.name);
            closingRecord();
        }
        // The end offset is absolute from the start of the file and set last, so it covers the
        // children and their closing record.
        setAt(start, out.size());
    }

    bool wide;
};

}  // namespace

std::string fromText(const std::string& text, std::uint32_t version) {
    Writer writer(version);
    writer.records(parse(text), "");
    writer.closingRecord();
    return writer.out;
}

std::string nested(std::size_t levels, std::uint32_t version) {
    Writer writer(version);
    const size_t width = version >= 7500 ? 8 : 4;
    const size_t header = 3 * width + 1;
    const size_t recordSize = header + 1;  // name "A", no properties
    // Where the innermost record ends: for 7400 and two levels, 27 + 2 × 14 = 55.
    const size_t innermostEnd = writer.out.size() + levels * recordSize;
    std::string& out = writer.out;
    for (size_t i = 0; i < levels; ++i) {
        // Record i ends after the closing records of the levels inside it: with the numbers above,
        // record 0 ends at 55 + 13 = 68 and record 1 at 55.
        const size_t end = innermostEnd + (levels - 1 - i) * header;
        for (size_t b = 0; b < width; ++b) out += static_cast<char>((end >> (8 * b)) & 0xFF);
        out.append(2 * width, '\0');
        out += '\1';
        out += 'A';
    }
    // One closing record ends each level that holds a child; the last one ends the file.
    for (size_t i = 1; i < levels; ++i) writer.closingRecord();
    writer.closingRecord();
    return out;
}

}  // namespace fbxBinary
