/*
 * Writes small image files byte by byte for tests, in TGA, BMP and PNG, without an image library.
 * Little-endian helpers fill the TGA and BMP headers, and big-endian ones fill the PNG chunk
 * lengths and checksums. PNG pixel rows go into a zlib stream of uncompressed stored blocks, with
 * a CRC-32 over each chunk and an Adler-32 over the raw rows. Each file writer ends in writeBytes,
 * which throws when the file cannot be written.
 */
#include "tests/support/test_images.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace {

void put16(std::string& out, unsigned value) {
    // The low byte comes first. For example, 0x1234 is written as 0x34 then 0x12, and only the low
    // 16 bits are kept.
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putBig32(std::string& out, std::uint32_t value) {
    // The high byte comes first, the order PNG uses for lengths, sizes and checksums.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::string tgaHeader(int imageType, int width, int height, int bits, int descriptor) {
    // The 18-byte header has fixed offsets: image type at 2, width at 12, height at 14, bits per
    // pixel at 16 and descriptor at 17. The other bytes stay zero.
    std::string header(18, '\0');
    header[2] = static_cast<char>(imageType);
    header.replace(12, 2, std::string{static_cast<char>(width & 0xFF), static_cast<char>(width >> 8)});
    header.replace(14, 2, std::string{static_cast<char>(height & 0xFF), static_cast<char>(height >> 8)});
    header[16] = static_cast<char>(bits);
    header[17] = static_cast<char>(descriptor);
    return header;
}

// TGA and BMP keep colours as B, G, R.
std::string swapRedAndBlue(const Pixels& pixels, size_t channels) {
    std::string out(pixels.begin(), pixels.end());
    // Only the first and third bytes of each pixel are swapped, so alpha stays in place; a
    // trailing partial pixel is left untouched.
    for (size_t i = 0; i + channels <= out.size(); i += channels) std::swap(out[i], out[i + 2]);
    return out;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // This CRC works one bit at a time. The mask 0u - (crc & 1) is all ones only when the low
        // bit is set, so the polynomial is applied only then.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t adler32(const std::string& bytes) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : bytes) {
        // Both sums are reduced after every byte, so neither can overflow 32 bits; b ends in the
        // high half and a in the low half.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::string pngChunk(const char* type, const std::string& data) {
    std::string chunk;
    putBig32(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    // The CRC covers the type and the data but not the length. For example, the empty IEND chunk
    // comes to 12 bytes.
    return chunk + body + [&] { std::string crc; putBig32(crc, crc32(body)); return crc; }();
}

// A zlib stream of stored blocks.
std::string storedZlib(const std::string& raw) {
    std::string out = "\x78\x01";
    size_t at = 0;
    // A do-while is used so that empty input still gives one final, empty block.
    do {
        const size_t length = std::min<size_t>(raw.size() - at, 65535);
        // Blocks hold at most 65535 bytes, and only the last is flagged 1. For example, 70000 raw
        // bytes give 65535 flagged 0, then 4465 flagged 1.
        out += static_cast<char>(at + length == raw.size() ? 1 : 0);
        put16(out, static_cast<unsigned>(length));
        // The length is followed by its ones' complement, which readers compare against it.
        put16(out, static_cast<unsigned>(~length & 0xFFFF));
        out += raw.substr(at, length);
        at += length;
    } while (at < raw.size());
    putBig32(out, adler32(raw));
    return out;
}

}  // namespace

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    // The stream is checked after writing, so both a failed open and a failed write throw.
    if (!file) throw std::runtime_error("cannot write " + path);
}

void writeTgaRgb(const std::string& path, int width, int height, const Pixels& rgb) {
    writeBytes(path, tgaHeader(2, width, height, 24, 0x20) + swapRedAndBlue(rgb, 3));
}

void writeTgaGrey(const std::string& path, int width, int height, const Pixels& grey) {
    writeBytes(path, tgaHeader(3, width, height, 8, 0x20) + std::string(grey.begin(), grey.end()));
}

void writeTga(const std::string& path, int width, int height, const Pixels& rgba) {
    // 8 alpha bits, first row at the top.
    writeBytes(path, tgaHeader(2, width, height, 32, 0x28) + swapRedAndBlue(rgba, 4));
}

void writeBmp(const std::string& path, int width, int height, const Pixels& rgb) {
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // BMP rows are padded to multiples of 4 bytes. For example, a width of 5 takes 15 bytes,
    // padded to 16.
    const size_t stride = (rowBytes + 3) / 4 * 4;
    const std::string bgr = swapRedAndBlue(rgb, 3);
    std::string rows;
    // Rows are written bottom first, as a positive height in the header means.
    for (int y = height - 1; y >= 0; --y) {
        rows += bgr.substr(static_cast<size_t>(y) * rowBytes, rowBytes);
        rows.append(stride - rowBytes, '\0');
    }
    std::string file = "BM";
    // The first field is the total file size: the 54 bytes of both headers plus the padded rows.
    put32(file, static_cast<std::uint32_t>(54 + rows.size()));
    put32(file, 0);
    put32(file, 54);
    put32(file, 40);
    put32(file, static_cast<std::uint32_t>(width));
    put32(file, static_cast<std::uint32_t>(height));
    put16(file, 1);
    put16(file, 24);
    put32(file, 0);
    put32(file, static_cast<std::uint32_t>(rows.size()));
    file.append(16, '\0');
    writeBytes(path, file + rows);
}

std::string palettedBmpBytes(int width, int height, const Pixels& table, const std::string& stored, bool runLength,
                             std::uint32_t dataAt) {
    std::string colours;
    // Table entries are R, G, B triples, written as B, G, R and a zero byte; an incomplete last
    // triple is skipped.
    for (size_t i = 0; i + 2 < table.size(); i += 3) {
        colours += std::string{static_cast<char>(table[i + 2]), static_cast<char>(table[i + 1]), static_cast<char>(table[i]), '\0'};
    }
    // Zero places the data right after the colours; any other value is written exactly as given.
    if (dataAt == 0) dataAt = static_cast<std::uint32_t>(54 + colours.size());
    std::string file = "BM";
    put32(file, static_cast<std::uint32_t>(54 + colours.size() + stored.size()));
    put32(file, 0);
    put32(file, dataAt);
    put32(file, 40);
    put32(file, static_cast<std::uint32_t>(width));
    put32(file, static_cast<std::uint32_t>(height));
    put16(file, 1);
    put16(file, 8);
    // `stored` is written as given whether or not runLength is set; only the header field changes.
    put32(file, runLength ? 1 : 0);
    put32(file, static_cast<std::uint32_t>(stored.size()));
    put32(file, 0);
    put32(file, 0);
    // This is the number of whole triples in the table. For example, a 6-byte table gives 2.
    put32(file, static_cast<std::uint32_t>(table.size() / 3));
    put32(file, 0);
    return file + colours + stored;
}

std::string pngBytes(std::uint32_t width, std::uint32_t height, const Pixels& rgb, int rowWidth) {
    std::string header;
    putBig32(header, width);
    putBig32(header, height);
    header += std::string{8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter, no interlace
    std::string raw;
    // Rows are cut every rowWidth pixels, and each row is preceded by a zero filter byte; a short
    // final row is kept short.
    const size_t rowBytes = static_cast<size_t>(rowWidth) * 3;
    for (size_t at = 0; at < rgb.size(); at += rowBytes) {
        raw += '\0';  // no filter on this row
        raw.append(rgb.begin() + static_cast<std::ptrdiff_t>(at),
                   rgb.begin() + static_cast<std::ptrdiff_t>(std::min(rgb.size(), at + rowBytes)));
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", storedZlib(raw)) +
           pngChunk("IEND", "");
}

void writePng(const std::string& path, int width, int height, const Pixels& rgb) {
    writeBytes(path, pngBytes(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgb, width));
}
