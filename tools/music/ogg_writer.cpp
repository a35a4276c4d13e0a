// Writes the track through libsndfile's Vorbis encoder. The encoder's output depends only on the
// samples, but the library stamps each file with a stream serial number drawn from the clock; the
// serial is rewritten to a fixed one (and each page's checksum redone) so the bytes never change.
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/music/music.h"

namespace music {
namespace {

constexpr std::uint32_t fixedSerial = 0x76717471;  // "vqtq"
constexpr double vorbisQuality = 0.35;  // keeps the show's file under 1.5 MB

// The page checksum: CRC-32, polynomial 0x04c11db7, no reflection, initial value 0.
std::uint32_t pageChecksum(const unsigned char* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

void putLittleEndian(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Gives every page the fixed serial; false if the bytes are not a sequence of whole pages.
bool fixSerial(std::vector<unsigned char>& file) {
    constexpr std::size_t headerSize = 27, serialAt = 14, checksumAt = 22, segmentCountAt = 26;
    std::size_t page = 0;
    while (page < file.size()) {
        unsigned char* header = file.data() + page;
        if (file.size() - page < headerSize || std::memcmp(header, "OggS", 4) != 0) return false;
        const std::size_t segments = header[segmentCountAt];
        if (file.size() - page < headerSize + segments) return false;
        std::size_t size = headerSize + segments;
        for (std::size_t s = 0; s < segments; ++s) size += header[headerSize + s];
        if (file.size() - page < size) return false;
        putLittleEndian(header + serialAt, fixedSerial);
        putLittleEndian(header + checksumAt, 0);
        putLittleEndian(header + checksumAt, pageChecksum(header, size));
        page += size;
    }
    return !file.empty();
}

bool encode(const std::string& path, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channelCount;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    double quality = vorbisQuality;
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // Small blocks: the encoder needs stack space in proportion to each block it is handed.
    constexpr std::size_t block = 4096;
    const std::size_t frames = interleaved.size() / channelCount;
    bool written = true;
    for (std::size_t first = 0; first < frames && written; first += block) {
        const sf_count_t count = sf_count_t(std::min(block, frames - first));
        written = sf_writef_float(file, interleaved.data() + first * channelCount, count) == count;
    }
    return sf_close(file) == 0 && written;
}

}  // namespace

bool writeOggVorbis(const std::string& path, const std::vector<float>& interleaved) {
    if (!encode(path, interleaved)) return false;
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!fixSerial(bytes)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

}  // namespace music
