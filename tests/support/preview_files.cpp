/*
 * Builds test images and music as bytes, and reads the preview's standard error by text. The music
 * is written with libsndfile to a scratch file and read back. The scans count, collect or wait for
 * lines holding a phrase, and turn the GL-object and heap figures on reload lines into values a
 * test can compare. Each scan reopens the file and reads it from the start, so it sees whatever
 * the preview has written so far.
 */
#include "tests/support/preview_files.h"

#include "tests/support/test_images.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeOver(const fs::path& path, const std::string& bytes) {
    // Truncating first means shorter bytes leave none of the old file's tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string pngOf(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Pixels pixels;
    // One RGB triple per pixel, row after row: side * side * 3 bytes in all.
    for (int i = 0; i < side * side; ++i) pixels.insert(pixels.end(), {r, g, b});
    return pngBytes(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side), pixels, side);
}

namespace {

// 94 s of mono `tone` (of the time in seconds) at `rate`, written to `path` as `format` and read back.
template <class Tone>
std::string toneBytes(const std::string& path, int rate, int format, Tone tone) {
    // The tone is written to `path`, which stays in the scratch folder, and returned as that
    // file's bytes, so the bytes are exactly what libsndfile encodes for the format.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // An empty string when libsndfile cannot create the file.
    if (!file) return {};
    // One mono sample per frame: at 44100 Hz that is 4,145,400 samples.
    std::vector<float> samples(static_cast<size_t>(94 * rate));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(tone(static_cast<double>(i) / rate));
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return readBytes(path);
}

}  // namespace

std::string sweepBytes(const fs::path& scratch) {
    // The phase 200t + 5t² gives an instantaneous frequency of 200 + 10t Hz, so each moment has
    // its own pitch: 200 Hz at 0 s, 700 Hz at 50 s, 1140 Hz at 94 s.
    return toneBytes((scratch / "sweep.wav").string(), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                     [](double t) { return 0.4 * std::sin(2 * M_PI * (200.0 * t + 5.0 * t * t)); });
}

std::string swellBytes(const fs::path& scratch, double silentFrom, double silentTo) {
    return toneBytes((scratch / "swell.ogg").string(), 22050, SF_FORMAT_OGG | SF_FORMAT_VORBIS, [&](double t) {
        // The silence is half-open, [silentFrom, silentTo), so equal bounds silence nothing.
        // Otherwise the amplitude rises linearly from 0.03 at 0 s to 0.9 at 94 s, e.g. 0.465 at 47
        // s.
        const double amplitude = t >= silentFrom && t < silentTo ? 0.0 : 0.03 + 0.87 * t / 94.0;
        return amplitude * std::sin(2 * M_PI * 330.0 * t);
    });
}

size_t countLines(const fs::path& path, const std::string& text) {
    std::ifstream in(path);
    size_t count = 0;
    // The text may lie anywhere in the line, and a file that cannot be opened counts 0.
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::string lastLine(const fs::path& path, const std::string& text) {
    std::ifstream in(path);
    std::string last;
    for (std::string line; std::getline(in, line);) {
        // Later matches replace earlier ones; an empty string when none matches.
        if (line.find(text) != std::string::npos) last = line;
    }
    return last;
}

std::vector<std::string> linesWith(const fs::path& path, const std::string& text) {
    std::ifstream in(path);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
}

// Only lines holding "heap in use: " give readings, and x is the reading's index rather than the
// line's. For readings 100, 110 and 120, the slope is 10 per reading and the spread is 0.
HeapTrend heapTrend(const std::vector<std::string>& lines, size_t from) {
    std::vector<double> heap;
    for (size_t i = from; i < lines.size(); ++i) {
        const auto at = lines[i].find("heap in use: ");
        // 13 is the length of "heap in use: "; stod parses the number that follows.
        if (at != std::string::npos) heap.push_back(std::stod(lines[i].substr(at + 13)));
    }
    HeapTrend trend;
    // With fewer than two readings the variance would be zero, so every field stays 0.
    if (heap.size() < 2) return trend;
    const double n = static_cast<double>(heap.size());
    double meanX = (n - 1.0) / 2.0, meanY = 0.0;
    for (double y : heap) meanY += y / n;
    double covariance = 0.0, variance = 0.0;
    for (size_t i = 0; i < heap.size(); ++i) {
        covariance += (static_cast<double>(i) - meanX) * (heap[i] - meanY);
        variance += (static_cast<double>(i) - meanX) * (static_cast<double>(i) - meanX);
    }
    trend.first = heap.front();
    trend.last = heap.back();
    trend.slope = covariance / variance;
    for (size_t i = 0; i < heap.size(); ++i) {
        // The spread is the largest absolute residual from the fitted line through (meanX, meanY).
        trend.spread = std::max(trend.spread, std::fabs(heap[i] - (meanY + trend.slope * (static_cast<double>(i) - meanX))));
    }
    return trend;
}

bool waitForLines(const fs::path& path, const std::string& text, size_t count, double limit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    // The do-while checks at least once, even with a zero limit, then polls every 10 ms.
    do {
        if (countLines(path, text) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string glObjects(const std::string& line) {
    const std::size_t from = line.find("GL objects");
    if (from == std::string::npos) return {};
    // Without "; texture names" the find gives npos, so the rest of the line from "GL objects" is
    // taken.
    return line.substr(from, line.find("; texture names") - from);
}

HeapTrend expectSameGlObjectsAndHeapTrend(const std::filesystem::path& errors) {
    // lines[0] is the first load and lines[1] the first reload.
    const std::vector<std::string> lines = linesWith(errors, "scene.fbx loaded");
    if (lines.size() < 2) {
        ADD_FAILURE() << "no reload was told";
        return {};
    }
    EXPECT_NE(lines[1].find("GL objects: 1 textures"), std::string::npos) << lines[1];
    EXPECT_EQ(glObjects(lines.back()), glObjects(lines[1]));
    // From index 20, the 20th reload on, so the early growth of the first reloads is left out of
    // the trend.
    return heapTrend(lines, 20);
}
