// Binary FBX files: any tree of records with any properties, in either record layout, arrays
// stored raw or deflated. Also the ASCII scene writer's text as such a tree. Used by the tests and
// the fuzz seeds, which need every shape a file can take, broken ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fbxBinary {

// One property exactly as it is written: its type code, then `value`. For the array types
// ('f', 'd', 'l', 'i', 'c') the header (element count, encoding, stored length) comes between
// the two: `count` is written as given, so that a file may claim more or fewer elements than
// `value` holds, and `value`, the elements' bytes, is deflated first when `deflated`.
struct Property {
    char type;
    std::string value;
    std::uint32_t count = 0;
    bool deflated = false;
};

// Well-formed properties of each type; numbers are stored little-endian.
Property int16(std::int16_t value);         // 'Y'
Property byte(std::uint8_t value);          // 'C'
Property int32(std::int32_t value);         // 'I'
Property float32(float value);              // 'F'
Property float64(double value);             // 'D'
Property int64(std::int64_t value);         // 'L'
Property string(const std::string& value);  // 'S'
Property raw(const std::string& value);     // 'R'
Property floatArray(const std::vector<float>& values, bool deflated = false);           // 'f'
Property doubleArray(const std::vector<double>& values, bool deflated = false);         // 'd'
Property int64Array(const std::vector<std::int64_t>& values, bool deflated = false);    // 'l'
Property int32Array(const std::vector<std::int32_t>& values, bool deflated = false);    // 'i'
Property byteArray(const std::string& values, bool deflated = false);                  // 'c'
// 'b': the importer reads it as all the record's property bytes that are left.
Property rest(const std::string& bytes);

// A record; one with children, or marked `withList`, is followed by the list of its children and
// the zeroed record that closes it. The importer tells "Key: {}" (an empty list) from "Key:" (none).
struct Record {
    std::string name;
    std::vector<Property> properties;
    std::vector<Record> children;
    bool withList = false;
};

// Version 7500 and later write 64-bit record offsets and counts, earlier ones 32-bit.
std::string write(const std::vector<Record>& records, std::uint32_t version);

// The scene writer's ASCII FBX text as records: ids, links and typed values as the importer
// expects them, arrays as 'i' or 'd' arrays, deflated when asked.
std::vector<Record> recordsFromText(const std::string& text, bool deflateArrays = false);

std::string fromText(const std::string& text, std::uint32_t version, bool deflateArrays = false);

// A file of `levels` records, each holding the next, and nothing else.
std::string nested(std::size_t levels, std::uint32_t version);

}  // namespace fbxBinary
