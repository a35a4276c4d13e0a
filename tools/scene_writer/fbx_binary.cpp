/*
 * Builds the binary scene format from Record trees, and turns the scene writer's text form into
 * such trees. The Property helpers encode each value as a type code followed by little-endian
 * bytes. Writer serialises records depth first, reserving each record's three width-byte header
 * fields (end offset, property count, property byte length) and filling them in after the
 * properties and children are written. The text path runs parse, then converted to give each token
 * a type, then write. Header fields are 8 bytes wide from version 7500 and 4 bytes below it.
 */
#include "tools/scene_writer/fbx_binary.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace fbxBinary {
namespace {

std::string littleEndian(std::uint64_t value, std::size_t bytes) {
    std::string out;
    // Least significant byte first, truncated to the given byte count: littleEndian(0x0102, 4)
    // gives 02 01 00 00.
    for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

template <typename T>
std::string bitsOf(T value) {
    std::uint64_t bits = 0;
    // Copies the bit pattern unchanged, so floats and doubles are stored as their raw bits, not as
    // integers.
    std::memcpy(&bits, &value, sizeof value);
    return littleEndian(bits, sizeof value);
}

template <typename T>
Property array(char type, const std::vector<T>& values, bool deflated) {
    // count is the element count, not the byte count; the bytes stay uncompressed until Writer
    // writes the property.
    Property made{type, {}, static_cast<std::uint32_t>(values.size()), deflated};
    for (T value : values) made.value += bitsOf(value);
    return made;
}

std::string deflate(const std::string& bytes) {
    // compressBound is zlib's worst case for this input size; compress2 then sets length to the
    // bytes it produced, and the resize keeps only those.
    uLongf length = compressBound(bytes.size());
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("fbx binary: deflating failed");
    }
    out.resize(length);
    return out;
}

bool isArray(char type) {
    // These are the codes the array helpers produce; such properties get a count, encoding and
    // length header.
    return std::strchr("fdlic", type) != nullptr;
}

class Writer {
public:
    explicit Writer(std::uint32_t version) : width(version >= 7500 ? 8 : 4) {
        out = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + littleEndian(version, 4);
    }

    void records(const std::vector<Record>& list) {
        for (const Record& each : list) record(each);
    }

    // A null record, with every header field and the name length zero; it closes a child list or
    // the file.
    void closingRecord() { out.append(3 * width + 1, '\0'); }

    std::string out;

private:
    void setAt(std::size_t at, std::uint64_t value) { out.replace(at, width, littleEndian(value, width)); }

    // Arrays get their element count, 1 if deflated or 0, the stored byte length, then the bytes.
    // Every other type's value already holds its full encoding, such as a string's length prefix.
    void property(const Property& written) {
        out += written.type;
        if (isArray(written.type)) {
            const std::string stored = written.deflated ? deflate(written.value) : written.value;
            out += littleEndian(written.count, 4) + littleEndian(written.deflated ? 1 : 0, 4) +
                   littleEndian(stored.size(), 4) + stored;
        } else {
            out += written.value;
        }
    }

    void record(const Record& written) {
        const std::size_t start = out.size();
        // Placeholders, because the end offset and property length are known only after writing.
        out.append(3 * width, '\0');
        setAt(start + width, written.properties.size());
        out += static_cast<char>(written.name.size());
        out += written.name;
        const std::size_t propertiesStart = out.size();
        for (const Property& each : written.properties) property(each);
        setAt(start + 2 * width, out.size() - propertiesStart);
        // A record with children, or written with braces but none, gets a null record closing its
        // list; a plain leaf has none.
        if (!written.children.empty() || written.withList) {
            records(written.children);
            closingRecord();
        }
        // The end offset is counted from the file start. At version 7400, a leaf named A with no
        // properties written at offset 27 takes 12 + 1 + 1 bytes and gets 41.
        setAt(start, out.size());
    }

    std::size_t width;
};

// ---- The scene writer's text.

struct TextRecord {
    std::string name;
    std::vector<std::string> tokens;  // as written; strings keep their quotes
    std::vector<TextRecord> children;
    // Set when a '{' follows the key, so an empty {} still yields a closed list.
    bool braces = false;
};

bool isSeparator(char c) {
    return std::strchr(" \t\r\n,:{};\"", c) != nullptr;
}

// The text as records: "Key: values {children}".
std::vector<TextRecord> parse(const std::string& text) {
    std::vector<TextRecord> top;
    std::vector<std::vector<TextRecord>*> scopes{&top};
    TextRecord* current = nullptr;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // A semicolon comment runs to the end of the line; if no newline follows, parsing stops.
        if (c == ';') {
            at = text.find('\n', at);
            if (at == std::string::npos) break;
        } else if (c == '{') {
            if (!current) throw std::invalid_argument("fbx text: a section without a key");
            current->braces = true;
            scopes.push_back(&current->children);
            current = nullptr;
            ++at;
        } else if (c == '}') {
            scopes.pop_back();
            // Tokens between a closing brace and the next key belong to no record and are dropped.
            current = nullptr;
            ++at;
        } else if (c == '"') {
            const std::size_t close = text.find('"', at + 1);
            if (current) current->tokens.push_back(text.substr(at, close + 1 - at));
            at = close + 1;
        } else if (isSeparator(c)) {
            ++at;
        } else {
            const std::size_t start = at;
            while (at < text.size() && !isSeparator(text[at])) ++at;
            const std::string token = text.substr(start, at - start);
            // A token directly followed by ':' starts a record in the innermost open scope. Any
            // other token is a value of the current record, or is dropped if there is none.
            if (at < text.size() && text[at] == ':') {
                scopes.back()->push_back(TextRecord{token, {}, {}, false});
                current = &scopes.back()->back();
            } else if (current) {
                current->tokens.push_back(token);
            }
        }
    }
    return top;
}

bool isInteger(const std::string& token) {
    return token.find_first_not_of("-0123456789") == std::string::npos;
}

// The type the importer expects for this value: ids (of objects and in links) are 64-bit,
// property values follow the property's declared type, numbers with a point are doubles.
char typeOf(const TextRecord& record, std::size_t index, const std::string& section, const std::string& token) {
    // Any token with a character outside numeric notation, such as a bare letter, becomes a
    // one-byte 'C' holding its first character.
    if (token[0] == '"') return 'S';
    if (token.find_first_not_of("-+.0123456789eE") != std::string::npos) return 'C';
    // In a P record the first four tokens describe the property, and values start at index 4,
    // typed by the second token: in P: "Visibility", "bool", "", "", 1 the 1 becomes 'I'.
    if (record.name == "P" && index >= 4) {
        const std::string& declared = record.tokens[1];
        if (declared == "\"int\"" || declared == "\"enum\"" || declared == "\"bool\"") return 'I';
        if (declared == "\"KTime\"") return 'L';
        return 'D';
    }
    if (!isInteger(token)) return 'D';
    // section is the parent record's name, so the first token of each record directly under
    // Objects, and every integer of a C record, is 64-bit.
    if (record.name == "C" || (section == "Objects" && index == 0)) return 'L';
    return 'I';
}

Property valueOf(char type, const std::string& token) {
    switch (type) {
        // Strips both quotes before the length prefix is added.
        case 'S': return string(token.substr(1, token.size() - 2));
        case 'C': return byte(static_cast<std::uint8_t>(token[0]));
        case 'I': return int32(static_cast<std::int32_t>(std::stol(token)));
        case 'L': return int64(std::stoll(token));
        default: return float64(std::stod(token));
    }
}

// "Name: *N { a: values }" becomes one array property.
Property arrayOf(const TextRecord& record, bool deflated) {
    static const char* const integerArrays[] = {"PolygonVertexIndex", "Materials", "UVIndex", "NormalsIndex",
                                                "ColorIndex", "Edges"};
    bool integers = false;
    for (const char* name : integerArrays) integers = integers || record.name == name;
    // Values come from the first child's tokens, and the N after '*' is never read, so the count
    // is the number of tokens.
    const std::vector<std::string>& tokens = record.children.at(0).tokens;
    if (integers) {
        std::vector<std::int32_t> values;
        for (const std::string& token : tokens) values.push_back(static_cast<std::int32_t>(std::stol(token)));
        return int32Array(values, deflated);
    }
    std::vector<double> values;
    for (const std::string& token : tokens) values.push_back(std::stod(token));
    return doubleArray(values, deflated);
}

std::vector<Record> converted(const std::vector<TextRecord>& list, const std::string& section, bool deflateArrays) {
    std::vector<Record> records;
    for (const TextRecord& text : list) {
        Record record{text.name, {}, {}, false};
        // A lone '*N' token marks an array record: its children fold into one property and are not
        // written as records.
        if (text.tokens.size() == 1 && text.tokens[0][0] == '*') {
            record.properties.push_back(arrayOf(text, deflateArrays));
        } else {
            for (std::size_t i = 0; i < text.tokens.size(); ++i) {
                record.properties.push_back(valueOf(typeOf(text, i, section, text.tokens[i]), text.tokens[i]));
            }
            // This record's name becomes the section seen by its children.
            record.children = converted(text.children, text.name, deflateArrays);
            record.withList = text.braces;
        }
        records.push_back(record);
    }
    return records;
}

}  // namespace

Property int16(std::int16_t value) { return {'Y', bitsOf(value)}; }
Property byte(std::uint8_t value) { return {'C', bitsOf(value)}; }
Property int32(std::int32_t value) { return {'I', bitsOf(value)}; }
Property float32(float value) { return {'F', bitsOf(value)}; }
Property float64(double value) { return {'D', bitsOf(value)}; }
Property int64(std::int64_t value) { return {'L', bitsOf(value)}; }
Property string(const std::string& value) { return {'S', littleEndian(value.size(), 4) + value}; }
Property raw(const std::string& value) { return {'R', littleEndian(value.size(), 4) + value}; }
Property floatArray(const std::vector<float>& values, bool deflated) { return array('f', values, deflated); }
Property doubleArray(const std::vector<double>& values, bool deflated) { return array('d', values, deflated); }
Property int64Array(const std::vector<std::int64_t>& values, bool deflated) { return array('l', values, deflated); }
Property int32Array(const std::vector<std::int32_t>& values, bool deflated) { return array('i', values, deflated); }
Property byteArray(const std::string& values, bool deflated) {
    return {'c', values, static_cast<std::uint32_t>(values.size()), deflated};
}
// Written as the type code followed by the bytes as given, with no length or count.
Property rest(const std::string& bytes) { return {'b', bytes}; }

std::string write(const std::vector<Record>& records, std::uint32_t version) {
    Writer writer(version);
    writer.records(records);
    // The last null record closes the top-level list.
    writer.closingRecord();
    return writer.out;
}

std::vector<Record> recordsFromText(const std::string& text, bool deflateArrays) {
    return converted(parse(text), "", deflateArrays);
}

std::string fromText(const std::string& text, std::uint32_t version, bool deflateArrays) {
    return write(recordsFromText(text, deflateArrays), version);
}

std::string nested(std::size_t levels, std::uint32_t version) {
    // Written directly: a tree of Records this deep would take as deep a recursion to write.
    Writer writer(version);
    const std::size_t width = version >= 7500 ? 8 : 4;
    const std::size_t header = 3 * width + 1;
    const std::size_t recordSize = header + 1;  // name "A", no properties
    // Every opening header is written first and every closing null record after them, so each end
    // offset is known before any is written.
    const std::size_t innermostEnd = writer.out.size() + levels * recordSize;
    std::string& out = writer.out;
    for (std::size_t i = 0; i < levels; ++i) {
        // Record i (0 is outermost) ends after the closing records of the records inside it. With
        // 3 levels at version 7400, header is 13, recordSize 14 and innermostEnd 27 + 42 = 69, so
        // the ends are 95, 82 and 69.
        out += littleEndian(innermostEnd + (levels - 1 - i) * header, width);
        out.append(2 * width, '\0');
        out += '\1';
        out += 'A';
    }
    // The first levels - 1 null records close the child lists; the last one closes the file.
    for (std::size_t i = 0; i < levels; ++i) writer.closingRecord();
    return out;
}

}  // namespace fbxBinary
