/*
 * Encodes an Image as an 8-bit RGB PNG entirely in memory: rgbBytes supplies the raw rows,
 * filteredRows prefixes each row with its chosen filter type, zlib compresses the result at level
 * 9, and the signature and the IHDR, IDAT and IEND chunks are appended to one buffer that is then
 * written in a single call.
 */
#include "tools/show/png_writer.h"

#include "tools/show/image.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void putBig32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The chunk CRC covers the type and data but not the length, which is why typeAt is taken
    // after the length has been written.
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    putBig32(out, static_cast<std::uint32_t>(crc));
}

// Returns the neighbour nearest to a + b - c, ties going to a, then b: a=10, b=20, c=12 gives p=18
// and distances 8, 2, 6, so b.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Each row gets the filter whose output has the smallest sum of magnitudes, the usual heuristic
// that lets the smooth gradients of the textures compress well.
Bytes filteredRows(const Bytes& rgb, int width, int height) {
    const int stride = width * 3;
    Bytes out;
    out.reserve(static_cast<std::size_t>(height) * (stride + 1));
    Bytes candidate(stride);
    Bytes best(stride);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * stride;
        // The first row has no row above, so b and c read as 0, matching how PNG filters treat
        // bytes outside the image.
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        long bestCost = -1;
        int bestType = 0;
        for (int type = 0; type < 5; ++type) {
            long cost = 0;
            for (int i = 0; i < stride; ++i) {
                const int a = i >= 3 ? row[i - 3] : 0;
                const int b = up ? up[i] : 0;
                const int c = (up && i >= 3) ? up[i - 3] : 0;
                int predicted = 0;
                switch (type) {
                    case 1:
                        predicted = a;
                        break;
                    case 2:
                        predicted = b;
                        break;
                    case 3:
                        predicted = (a + b) / 2;
                        break;
                    case 4:
                        predicted = paeth(a, b, c);
                        break;
                    default:
                        break;
                }
                // The uint8 cast wraps the difference modulo 256, which the decoder undoes by
                // adding the prediction back.
                const std::uint8_t value = static_cast<std::uint8_t>(row[i] - predicted);
                candidate[i] = value;
                // Bytes count as signed magnitudes, so 250 (that is, -6) costs 6.
                cost += value < 128 ? value : 256 - value;
            }
            // Strict < keeps the lowest filter type on ties; swapping keeps the best row without a
            // copy, and candidate is then overwritten by the next type.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestType = type;
                best.swap(candidate);
            }
        }
        out.push_back(static_cast<std::uint8_t>(bestType));
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

}  // namespace

bool savePng(const Image& image, const std::string& path) {
    const Bytes raw = filteredRows(image.rgbBytes(), image.width(), image.height());
    // compressBound gives the worst-case size; compress2 then replaces packedSize with the actual
    // length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);

    Bytes header;
    putBig32(header, static_cast<std::uint32_t>(image.width()));
    putBig32(header, static_cast<std::uint32_t>(image.height()));
    header.push_back(8);  // bits per channel
    header.push_back(2);  // truecolour
    header.push_back(0);  // deflate
    header.push_back(0);  // adaptive filtering
    header.push_back(0);  // no interlace

    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", packed);
    putChunk(file, "IEND", {});

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    return !out.fail();
}
