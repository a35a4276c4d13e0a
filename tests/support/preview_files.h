// Files a test saves over the ones the preview plays, as an editor does, and the preview's
// standard error read back: what it loaded and what it refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

std::string readBytes(const std::filesystem::path& path);
// Written in place, as an editor saving over the file does.
void writeOver(const std::filesystem::path& path, const std::string& bytes);

// A PNG of `side` x `side` pixels of one colour.
std::string pngOf(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Music whose every moment is its own: a 94 s tone sweeping up from 200 Hz, as 16-bit mono WAV at
// 44.1 kHz (`scratch` holds it while it is written).
std::string sweepBytes(const std::filesystem::path& scratch);
// Music whose loudness the timeline shows: a 94 s tone swelling from quiet to loud, as Ogg Vorbis,
// silent from `silentFrom` to `silentTo` seconds (equal: nowhere).
std::string swellBytes(const std::filesystem::path& scratch, double silentFrom, double silentTo);

// The lines of the file holding `text`: how many, and the last one.
std::size_t countLines(const std::filesystem::path& path, const std::string& text);
std::string lastLine(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> linesWith(const std::filesystem::path& path, const std::string& text);
// Waits until `count` lines hold `text`; false when they did not within `limit` seconds.
bool waitForLines(const std::filesystem::path& path, const std::string& text, std::size_t count, double limit = 30.0);

// The heap in use that the preview tells on each of `lines` from the `from`th on (with
// VORTIQ_PREVIEW_COUNT_GL_OBJECTS set), in bytes: the first and last readings, the least-squares
// growth per line, and the largest distance of a reading from that line.
struct HeapTrend {
    double first = 0.0;
    double last = 0.0;
    double slope = 0.0;
    double spread = 0.0;
};
HeapTrend heapTrend(const std::vector<std::string>& lines, std::size_t from);
// The GL objects alive that such a line tells of, in its words ("GL objects: 1 textures, ...").
std::string glObjects(const std::string& line);
// The loads of the one-texture box show told on `errors` after reloads: expects the GL objects after
// the last to be those after the first reload; the heap's trend from the 20th reload on.
HeapTrend expectSameGlObjectsAndHeapTrend(const std::filesystem::path& errors);
