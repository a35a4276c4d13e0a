// Texture files are recognised by their first bytes and measured from their headers; the image
// library's decoders for other formats, and for oversized images, are never reached.
#include "scene/texture_file_check.h"

#include "platform/file_system.h"
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr off_t largestTextureFile = 64 * 1024 * 1024;

struct Size {
    std::uint64_t width;
    std::uint64_t height;
};

// A file in one of the formats, by its signature: its decoder, its size, and why it may not be
// decoded after all.
struct Recognised {
    ILenum type;
    Size size;
    TextureRefusal refusal = TextureRefusal::none;
};

Recognised refused(ILenum type, TextureRefusal why) {
    return Recognised{type, {0, 0}, why};
}

class Bytes {
public:
    explicit Bytes(const std::string& text) : data(text) {}

    // In 64 bits: a count from a header (width times height times bytes per pixel) may pass 4 GiB,
    // which a 32-bit size_t would wrap to a small number.
    bool has(std::uint64_t at, std::uint64_t count) const { return at <= data.size() && count <= data.size() - at; }
    bool startsWith(const char* magic, std::size_t length) const {
        return has(0, length) && data.compare(0, length, magic, length) == 0;
    }
    std::uint32_t byteAt(std::size_t at) const { return static_cast<unsigned char>(data[at]); }
    std::uint32_t little16(std::size_t at) const { return byteAt(at) | byteAt(at + 1) << 8; }
    std::uint32_t little32(std::size_t at) const { return little16(at) | little16(at + 2) << 16; }
    std::uint32_t big16(std::size_t at) const { return byteAt(at) << 8 | byteAt(at + 1); }
    std::uint32_t big32(std::size_t at) const { return big16(at) << 16 | big16(at + 2); }

private:
    const std::string& data;
};

// The signature, then the header chunk, which must come first.
std::optional<Recognised> png(const Bytes& bytes) {
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
    if (!bytes.has(8, 16) || bytes.big32(8) != 13 || bytes.big32(12) != 0x49484452) {  // "IHDR"
        return refused(IL_PNG, TextureRefusal::decoderRefuses);
    }
    return Recognised{IL_PNG, {bytes.big32(16), bytes.big32(20)}};
}

// Entropy-coded data runs to the next marker: 0xFF followed by anything but a stuffed zero, a
// restart marker or another 0xFF.
std::size_t endOfEntropyData(const Bytes& bytes, std::size_t at) {
    for (; bytes.has(at, 2); ++at) {
        const std::uint32_t next = bytes.byteAt(at + 1);
        if (bytes.byteAt(at) == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
    }
    return at;
}

// Every marker segment, scans included, up to the end of the image; the first start-of-frame
// marker holds the size. Bytes that are not a marker are skipped, as the decoder skips them. Each
// segment must lie wholly in the file: the image library's reader spins forever skipping a
// segment that runs past the file's end.
std::optional<Recognised> jpeg(const Bytes& bytes) {
    if (!bytes.startsWith("\xFF\xD8", 2)) return std::nullopt;
    const Recognised damaged = refused(IL_JPG, TextureRefusal::decoderRefuses);
    std::optional<Size> size;
    std::size_t at = 2;
    while (bytes.has(at, 2)) {
        const std::uint32_t marker = bytes.byteAt(at + 1);
        if (bytes.byteAt(at) != 0xFF || marker == 0xFF) {
            ++at;  // a stray or fill byte
            continue;
        }
        at += 2;
        const bool standalone = marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
        if (standalone) continue;
        if (marker == 0xD9) break;  // end of image
        if (!bytes.has(at, 2)) return refused(IL_JPG, TextureRefusal::pastTheEnd);
        const std::uint32_t length = bytes.big16(at);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (length < 2) {
            // The decoder skips nothing for such a segment and reads on after its length.
            if (frame || marker == 0xDA) return damaged;
            at += 2;
            continue;
        }
        if (!bytes.has(at, length)) return refused(IL_JPG, TextureRefusal::pastTheEnd);
        if (frame && !size) {
            if (length < 7) return damaged;
            size = Size{bytes.big16(at + 5), bytes.big16(at + 3)};
        }
        at += length;
        if (marker == 0xDA) {
            if (!size) return damaged;  // a scan before any frame
            at = endOfEntropyData(bytes, at);
        }
    }
    if (!size) return damaged;
    return Recognised{IL_JPG, *size};
}

// The old 12-byte core header has 16-bit sizes; the later ones signed 32-bit, negative height
// meaning top row first. An uncompressed image must be all there.
std::optional<Recognised> bmp(const Bytes& bytes) {
    if (!bytes.startsWith("BM", 2)) return std::nullopt;
    const Recognised damaged = refused(IL_BMP, TextureRefusal::decoderRefuses);
    const Recognised cutShort = refused(IL_BMP, TextureRefusal::pastTheEnd);  // the decoder reads on
    if (!bytes.has(14, 4)) return cutShort;
    const std::uint32_t headerSize = bytes.little32(14);
    const bool core = headerSize == 12;
    if (!core && headerSize < 40) return refused(IL_BMP, TextureRefusal::unvettedLayout);  // the decoder reads on regardless
    if (!bytes.has(14, headerSize)) return cutShort;
    const std::uint64_t width = core ? bytes.little16(18) : bytes.little32(18);
    const auto signedHeight = core ? static_cast<std::int32_t>(bytes.little16(20)) : static_cast<std::int32_t>(bytes.little32(22));
    const std::uint32_t planes = bytes.little16(core ? 22 : 26);
    const std::uint32_t bits = bytes.little16(core ? 24 : 28);
    const std::uint32_t compression = core ? 0 : bytes.little32(30);
    if (width > 65536 || signedHeight < -65536 || signedHeight > 65536) return refused(IL_BMP, TextureRefusal::tooLarge);
    if (planes != 1) return damaged;
    const auto height = static_cast<std::uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
    const bool knownBits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool runLength = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    const bool masked = compression == 3 && (bits == 16 || bits == 32);
    // The decoder reads other depths and encodings too, but with sizes that are not vetted here.
    if (!knownBits || !(compression == 0 || runLength || masked)) return refused(IL_BMP, TextureRefusal::unvettedLayout);
    // The colour table follows the header (and the masks, when given) and may not outgrow the
    // pixel depth: the image library allocates it as counted.
    const std::uint64_t mostEntries = bits <= 8 ? 1u << bits : 256;
    const std::uint64_t counted = core ? 0 : bytes.little32(46);
    const std::uint64_t tableEntries = counted ? counted : bits <= 8 ? mostEntries : 0;
    const std::uint64_t tableAt = 14 + headerSize + (masked && headerSize == 40 ? 12 : 0);
    if (tableEntries > mostEntries) return refused(IL_BMP, TextureRefusal::oversizedTable);
    if (!bytes.has(tableAt, tableEntries * (core ? 3 : 4))) return cutShort;
    if (!runLength) {
        const std::uint64_t stride = (width * bits + 31) / 32 * 4;
        if (!bytes.has(bytes.little32(10), stride * height)) return cutShort;
    }
    return Recognised{IL_BMP, {width, height}};
}

std::uint32_t fourCc(const char* code) {
    return static_cast<std::uint32_t>(code[0]) | static_cast<std::uint32_t>(code[1]) << 8 |
           static_cast<std::uint32_t>(code[2]) << 16 | static_cast<std::uint32_t>(code[3]) << 24;
}

// The one flat 2D image (with its smaller levels, if any) in plain RGB or DXT1, DXT3 or DXT5
// blocks, sized as the header says and all there: the image library's decoder of the format
// trusts the header's sizes and pitch.
std::optional<Recognised> dds(const Bytes& bytes) {
    constexpr std::uint32_t required = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format
    constexpr std::uint32_t pitchGiven = 0x8, levelsGiven = 0x20000, linearSizeGiven = 0x80000, depthGiven = 0x800000;
    constexpr std::uint32_t compressed = 0x4, rgb = 0x40;
    constexpr std::size_t headerEnd = 128;
    if (!bytes.startsWith("DDS ", 4)) return std::nullopt;
    const Recognised unvetted = refused(IL_DDS, TextureRefusal::unvettedLayout);
    if (!bytes.has(0, headerEnd)) return refused(IL_DDS, TextureRefusal::pastTheEnd);  // the decoder reads on
    if (bytes.little32(4) != 124) return unvetted;
    const std::uint32_t flags = bytes.little32(8);
    const std::uint64_t height = bytes.little32(12);
    const std::uint64_t width = bytes.little32(16);
    const std::uint32_t pitchOrSize = bytes.little32(20);
    if ((flags & required) != required || (flags & depthGiven) || bytes.little32(76) != 32 || bytes.little32(112) != 0) {
        return unvetted;
    }
    if (width == 0 || height == 0) return unvetted;
    if (width > 65536 || height > 65536) return refused(IL_DDS, TextureRefusal::tooLarge);
    const std::uint32_t formatFlags = bytes.little32(80);
    std::uint64_t blockBytes = 0;
    std::uint64_t pixelBits = 0;
    if (formatFlags & compressed) {
        const std::uint32_t code = bytes.little32(84);
        blockBytes = code == fourCc("DXT1") ? 8 : (code == fourCc("DXT3") || code == fourCc("DXT5")) ? 16 : 0;
        if (blockBytes == 0) return unvetted;
    } else if (formatFlags & rgb) {
        pixelBits = bytes.little32(88);
        if (pixelBits != 16 && pixelBits != 24 && pixelBits != 32) return unvetted;
    } else {
        return unvetted;
    }
    auto levelBytes = [&](std::uint64_t w, std::uint64_t h) {
        return blockBytes ? (w + 3) / 4 * ((h + 3) / 4) * blockBytes : w * h * pixelBits / 8;
    };
    if ((flags & pitchGiven) && pitchOrSize != (blockBytes ? levelBytes(width, 4) : width * pixelBits / 8)) return unvetted;
    if ((flags & linearSizeGiven) && pitchOrSize != levelBytes(width, height)) return unvetted;
    std::uint64_t levels = (flags & levelsGiven) ? std::max<std::uint32_t>(bytes.little32(28), 1) : 1;
    std::uint64_t total = 0;
    for (std::uint64_t w = width, h = height; levels > 0; --levels, w = std::max<std::uint64_t>(w / 2, 1), h = std::max<std::uint64_t>(h / 2, 1)) {
        if (w == 1 && h == 1 && levels > 1) return unvetted;  // more levels than halvings
        total += levelBytes(w, h);
    }
    if (!bytes.has(headerEnd, total)) return refused(IL_DDS, TextureRefusal::pastTheEnd);
    return Recognised{IL_DDS, {width, height}};
}

// The format has no signature, so its header must make sense as a whole: a known image type, a
// colour map exactly where the type needs one, and a pixel depth that the type allows. An
// uncompressed image must be all there.
std::optional<Recognised> tga(const Bytes& bytes) {
    if (!bytes.has(0, 18)) return std::nullopt;
    const std::uint32_t idLength = bytes.byteAt(0);
    const std::uint32_t mapType = bytes.byteAt(1);
    const std::uint32_t imageType = bytes.byteAt(2);
    const std::uint32_t mapStart = bytes.little16(3);
    const std::uint32_t mapLength = bytes.little16(5);
    const std::uint32_t mapEntryBits = bytes.byteAt(7);
    const std::uint64_t width = bytes.little16(12);
    const std::uint64_t height = bytes.little16(14);
    const std::uint32_t bits = bytes.byteAt(16);
    const std::uint32_t kind = imageType & 7;  // 1 mapped, 2 true colour, 3 grey; +8 run-length
    if ((imageType & ~11u) != 0 || kind == 0 || kind > 3) return std::nullopt;
    const bool mapped = kind == 1;
    const bool sensibleMap = mapped ? mapType == 1 && mapLength > 0 && mapStart < mapLength &&
                                          (mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32)
                                    : mapType == 0 && mapLength == 0 && mapStart == 0;
    const bool sensibleBits = mapped     ? bits == 8
                              : kind == 3 ? bits == 8 || bits == 16
                                          : bits == 15 || bits == 16 || bits == 24 || bits == 32;
    if (!sensibleMap || !sensibleBits) return std::nullopt;
    const std::uint64_t pixelsAt = 18 + idLength + (mapped ? mapLength * ((mapEntryBits + 7) / 8) : 0);
    const bool runLength = imageType & 8;
    if (!bytes.has(0, pixelsAt) || (!runLength && !bytes.has(pixelsAt, width * height * ((bits + 7) / 8)))) {
        return refused(IL_TGA, TextureRefusal::pastTheEnd);
    }
    return Recognised{IL_TGA, {width, height}};
}

Recognised recognise(const Bytes& bytes) {
    for (auto format : {png, jpeg, bmp, dds, tga}) {
        if (std::optional<Recognised> found = format(bytes)) return *found;
    }
    return refused(IL_TYPE_UNKNOWN, TextureRefusal::notAnImage);
}

// The whole file, read without blocking; nothing for anything but a regular file of a sane size.
std::optional<std::string> readRegularFile(const char* path) {
    const std::string found = findPlatformFile(path);
    if (found.empty()) return std::nullopt;
    const int descriptor = openRegularFile(found);
    if (descriptor < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> contents;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= largestTextureFile) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        ssize_t got = 1;
        while (done < bytes.size() && (got = read(descriptor, &bytes[done], bytes.size() - done)) > 0) {
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        contents = std::move(bytes);
    }
    closeFile(descriptor);
    return contents;
}

}  // namespace

TextureJudgement judgeTextureFile(const char* path, int largestSide) {
    const std::optional<std::string> contents = readRegularFile(path);
    if (!contents) return {IL_TYPE_UNKNOWN, TextureRefusal::notAFile};
    const Recognised found = recognise(Bytes(*contents));
    if (found.refusal != TextureRefusal::none) return {found.type, found.refusal};
    const auto side = static_cast<std::uint64_t>(largestSide > 0 ? largestSide : 0);
    const Size size = found.size;
    if (size.width == 0 || size.height == 0) return {found.type, TextureRefusal::decoderRefuses};
    if (size.width > side || size.height > side) return {found.type, TextureRefusal::tooLarge};
    return {found.type, TextureRefusal::none};
}

ILenum textureFileType(const char* path, int largestSide) {
    const TextureJudgement judged = judgeTextureFile(path, largestSide);
    return judged.refusal == TextureRefusal::none ? judged.type : IL_TYPE_UNKNOWN;
}
