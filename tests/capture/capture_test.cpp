// The capture tool, run as a program against the bundled show and against a show made here whose
// unveiled picture is one known grey: frame count and timing, the fades, the sound track against
// the decoded music, repeatability, stills, the contact sheet, MP4 output, Ctrl+C, and every way
// the command line can be wrong.
#include "tests/support/box_show.h"
#include "tests/support/child_program.h"
#include "tools/scene_writer/scene_writer.h"

#include <IL/il.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/working_directory.h"

namespace {

namespace fs = std::filesystem;

const std::string tool = CAPTURE_TOOL;
const std::string bundledShow = VORTIQ_BINARY_DIR "/show";
constexpr int rate = 44100;

// ---- running the tool ------------------------------------------------------------------------

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool in the working directory with stdout and stderr captured; `environment`
// entries ("K=V") replace or add to the test's own.
ToolRun runTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command{tool};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string outPath = fs::temp_directory_path() / ("capture_out." + std::to_string(getpid()));
    const std::string errPath = fs::temp_directory_path() / ("capture_err." + std::to_string(getpid()));
    ToolRun run;
    run.exitCode = ChildProgram(command, "", environment, outPath, errPath).waitForExit();
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- pictures and sound ----------------------------------------------------------------------

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows from the top
    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
    double mean() const {
        double sum = 0.0;
        for (std::uint8_t value : rgb) sum += value;
        return rgb.empty() ? 0.0 : sum / rgb.size();
    }
    int maximum() const { return rgb.empty() ? 0 : *std::max_element(rgb.begin(), rgb.end()); }
    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

// Images are read and written with their first row at the top.
void useImageLibrary() {
    static const bool initialised = [] {
        ilInit();
        ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
        ilEnable(IL_ORIGIN_SET);
        return true;
    }();
    (void)initialised;
}

Picture loadPng(const std::string& path) {
    useImageLibrary();
    Picture picture;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (ilLoad(IL_PNG, path.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        picture.width = ilGetInteger(IL_IMAGE_WIDTH);
        picture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        picture.rgb.assign(data, data + std::size_t(picture.width) * picture.height * 3);
    }
    ilDeleteImages(1, &image);
    return picture;
}

std::string framePath(const std::string& folder, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05d.png", n);
    return folder + name;
}

struct Sound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

Sound loadSound(const std::string& path) {
    SF_INFO info{};
    Sound sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.samples.resize(std::size_t(info.frames * info.channels));
    sound.samples.resize(std::size_t(sf_readf_float(file, sound.samples.data(), info.frames) * info.channels));
    sf_close(file);
    return sound;
}

// The program's fades, as it computes them for the frame at demo time n / fps.
float veilIn(int n, int fps) {
    const float elapsed = static_cast<float>(double(n) / fps) - 0.0f;
    return elapsed > 4.0f ? 0.0f : 1.0f - elapsed / 4.0f;
}

// The fade-out's progress after frame n; a call past its end keeps the last value drawn.
float veilOut(int n, int firstOut, int fps) {
    const float start = static_cast<float>(double(firstOut) / fps);
    float progress = 0.0f;
    for (int k = firstOut; k <= n; ++k) {
        const float elapsed = static_cast<float>(double(k) / fps) - start;
        if (elapsed <= 4.0f) progress = elapsed / 4.0f;
    }
    return progress;
}

// ---- the shows -------------------------------------------------------------------------------

// Every sample chunk of frame n is the music times the level the program set while drawing
// frame n: 1 up to 90 s, then 1 - fade-out progress.
void expectMusicAtProgramLevel(const Sound& track, const Sound& music, int frames, int fps) {
    ASSERT_EQ(track.sampleRate, rate);
    ASSERT_EQ(track.channels, 2);
    ASSERT_EQ(music.sampleRate, rate);
    ASSERT_EQ(track.frames(), std::size_t(frames) * rate / fps) << "the track is as long as the picture, to the sample";
    const int firstOut = 90 * fps + 1;
    double fadeEnergy = 0.0;
    for (int n = 0; n < frames; ++n) {
        const float level = n < firstOut ? 1.0f : static_cast<float>(1.0 - veilOut(n, firstOut, fps));
        const std::size_t first = std::size_t(n) * rate / fps * 2, last = std::size_t(n + 1) * rate / fps * 2;
        double worst = 0.0;
        for (std::size_t i = first; i < last; ++i) {
            const float heard = i < music.samples.size() ? std::clamp(music.samples[i], -1.0f, 1.0f) : 0.0f;
            worst = std::max(worst, std::fabs(double(track.samples[i]) - double(heard) * level));
            if (n >= firstOut) fadeEnergy += double(heard) * heard;
        }
        ASSERT_LT(worst, 1e-6) << "frame " << n << " at level " << level;
    }
    EXPECT_GT(fadeEnergy, 1000.0) << "the music must be audible during the fade-out for this check to mean anything";
}

// ---- the bundled show: frames, sound, sheet, repeatability, stills ----------------------------

TEST(CaptureOfBundledShow, WholeShowAsFramesAndSoundThenPartsAndStillsMatchIt) {
    TemporaryWorkingDirectory work;
    const ToolRun whole = runTool({"--show", bundledShow, "--size", "320x180", "--fps", "10", "--frames", "whole"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.err, "") << "no progress line when stderr is not a terminal";

    // 942 frames: t = 0 .. 94.1 s, the last one the first frame after 94 s.
    std::vector<std::string> expected;
    for (int n = 0; n <= 941; ++n) expected.push_back(fs::path(framePath("", n)).filename().string());
    expected.push_back("audio.wav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf("whole"), expected);

    const Picture first = loadPng(framePath("whole", 0));
    const Picture last = loadPng(framePath("whole", 941));
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(first.height, 180);
    EXPECT_EQ(first.maximum(), 0) << "the fade-in starts opaque";
    EXPECT_EQ(last.maximum(), 0) << "the show's last frame is presented black";
    EXPECT_GT(loadPng(framePath("whole", 450)).mean(), 20.0);
    EXPECT_GT(loadPng(framePath("whole", 940)).maximum(), 0) << "at 94.0 s the show has not ended yet";

    expectMusicAtProgramLevel(loadSound("whole/audio.wav"), loadSound(bundledShow + "/vortiq.ogg"), 942, 10);

    // A second run over part of the show gives the same frames and the same stretch of sound.
    const ToolRun part = runTool({"--show", bundledShow, "--size", "320x180", "--fps", "10", "--frames", "part",
                                  "--from", "20", "--to", "50"});
    ASSERT_EQ(part.exitCode, 0) << part.err;
    EXPECT_EQ(entriesOf("part").size(), 301u + 1u) << "frames 200 to 500 and the sound";
    for (int n = 200; n <= 500; ++n) {
        ASSERT_TRUE(loadPng(framePath("part", n)) == loadPng(framePath("whole", n))) << "frame " << n;
    }
    const Sound wholeSound = loadSound("whole/audio.wav"), partSound = loadSound("part/audio.wav");
    ASSERT_EQ(partSound.frames(), 301u * 4410u);
    EXPECT_TRUE(std::equal(partSound.samples.begin(), partSound.samples.end(), wholeSound.samples.begin() + 200 * 4410 * 2));

    // A still at 50 s is frame 500.
    const ToolRun still = runTool({"--show", bundledShow, "--size", "320x180", "--fps", "10", "--still", "50",
                                   "--out", "still.png"});
    ASSERT_EQ(still.exitCode, 0) << still.err;
    EXPECT_TRUE(loadPng("still.png") == loadPng(framePath("whole", 500)));
    EXPECT_EQ(entriesOf("."), (std::vector<std::string>{"part", "still.png", "whole"}))
        << "no temporary file is left behind";
}

// The sheet, made in the same run as frames at twice its tile size: each tile is its frame
// averaged over 2 x 2 pixels, at 0, 5, ..., 90 s, four to a row, each labelled.
TEST(CaptureOfBundledShow, ContactSheetShowsEveryFiveSecondsScaledAndLabelled) {
    TemporaryWorkingDirectory work;
    const ToolRun run = runTool({"--show", bundledShow, "--size", "640x360", "--fps", "2", "--frames", "frames",
                                 "--sheet", "sheet.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture sheet = loadPng("sheet.png");
    constexpr int margin = 8, strip = 22, tileWidth = 320, tileHeight = 180, background = 40;
    ASSERT_EQ(sheet.width, 4 * tileWidth + 5 * margin);
    ASSERT_EQ(sheet.height, 5 * (tileHeight + strip) + 6 * margin);
    std::vector<Picture> labels;
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(std::to_string(k * 5) + " s");
        const int left = margin + (k % 4) * (tileWidth + margin), top = margin + (k / 4) * (tileHeight + strip + margin);
        Picture tile{tileWidth, tileHeight, {}}, label{tileWidth, strip, {}};
        for (int y = 0; y < tileHeight + strip; ++y) {
            Picture& part = y < tileHeight ? tile : label;
            const std::uint8_t* row = sheet.at(left, top + y);
            part.rgb.insert(part.rgb.end(), row, row + tileWidth * 3);
        }
        if (k == 19) {
            EXPECT_EQ(tile.maximum(), background) << "the cell after 90 s stays empty";
            EXPECT_EQ(label.maximum(), background);
            continue;
        }
        const Picture frame = loadPng(framePath("frames", k * 10));
        ASSERT_EQ(frame.width, 640);
        int worst = 0;
        for (int y = 0; y < tileHeight; ++y) {
            for (int x = 0; x < tileWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int sum = frame.at(2 * x, 2 * y)[c] + frame.at(2 * x + 1, 2 * y)[c] +
                                    frame.at(2 * x, 2 * y + 1)[c] + frame.at(2 * x + 1, 2 * y + 1)[c];
                    worst = std::max(worst, std::abs(tile.at(x, y)[c] * 4 - sum));
                }
            }
        }
        EXPECT_LE(worst, 2) << "the tile is the frame averaged over 2 x 2 pixels (times 4, rounded)";
        EXPECT_GT(label.maximum(), 200) << "a label is painted";
        labels.push_back(label);
    }
    for (std::size_t k = 1; k < labels.size(); ++k) EXPECT_FALSE(labels[k] == labels[k - 1]) << "labels differ";
}

// ---- the fades, exactly, on a show of one grey ------------------------------------------------

// At 8 frames per second a step of the fades is 1/32 of the grey, so a frame drawn at the wrong
// time shows; and a frame's stretch of sound is 5512.5 samples, so the sound track must count
// fractions to stay as long as the picture.
TEST(CaptureOfGreyShow, FadesScaleTheUnveiledPictureByOneMinusAlphaAndTheMusicFollows) {
    TemporaryWorkingDirectory work;
    constexpr int fps = 8, lastFrame = 94 * fps + 1, firstOut = 90 * fps + 1;
    ASSERT_TRUE(writeBoxShow(work.path() + "/show", {4.0f, 4.0f, 4.0f}));
    fs::copy_file(bundledShow + "/vortiq.ogg", "show/vortiq.ogg");
    const ToolRun run = runTool({"--show", "show", "--size", "320x180", "--fps", std::to_string(fps), "--frames", "frames"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(entriesOf("frames").size(), std::size_t(lastFrame + 1 + 1)) << "frames 0 to 753 and the sound";

    // Unveiled, from 4 s to 90 s, every pixel is the same grey in every frame.
    const int grey = loadPng(framePath("frames", 5 * fps)).rgb.at(0);
    ASSERT_GT(grey, 100) << "the box must fill the view brightly for the fades to be measured";
    for (int n = 4 * fps + 1; n < firstOut; ++n) {
        const Picture frame = loadPng(framePath("frames", n));
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(frame.maximum(), grey) << "frame " << n;
        ASSERT_EQ(*std::min_element(frame.rgb.begin(), frame.rgb.end()), grey) << "frame " << n;
    }

    // Veiled: each channel of every pixel is grey * (1 - alpha), to within 2 of 255.
    auto expectVeiled = [&](int n, float alpha) {
        const Picture frame = loadPng(framePath("frames", n));
        const double expected = grey * (1.0 - alpha);
        double worst = 0.0;
        for (std::uint8_t value : frame.rgb) worst = std::max(worst, std::fabs(value - expected));
        EXPECT_LE(worst, 2.0) << "frame " << n << ", alpha " << alpha << ", expected " << expected;
    };
    for (int n = 0; n <= 4 * fps; ++n) expectVeiled(n, veilIn(n, fps));
    for (int n = firstOut; n < lastFrame; ++n) expectVeiled(n, veilOut(n, firstOut, fps));
    EXPECT_EQ(loadPng(framePath("frames", lastFrame)).maximum(), 0);

    expectMusicAtProgramLevel(loadSound("frames/audio.wav"), loadSound("show/vortiq.ogg"), lastFrame + 1, fps);
}

// ---- MP4 -------------------------------------------------------------------------------------

struct Probe {
    std::vector<std::map<std::string, std::string>> streams;
};

Probe probe(const std::string& path,
            const std::string& entries = "codec_type,codec_name,pix_fmt,width,height,nb_read_frames,duration") {
    const std::string listing = "probe.txt";
    const std::string command = "ffprobe -v error -count_frames -show_entries stream=" + entries +
                                " -of compact=p=0 '" + path + "' > " + listing;
    Probe result;
    if (std::system(command.c_str()) != 0) return result;
    for (const std::string& line : linesOf(readFile(listing))) {
        std::map<std::string, std::string> fields;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, '|');) {
            const auto equals = field.find('=');
            if (equals != std::string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
        result.streams.push_back(fields);
    }
    fs::remove(listing);
    return result;
}

void expectPlayableMp4(const std::string& path, long long frames, int fps) {
    const Probe found = probe(path);
    ASSERT_EQ(found.streams.size(), 2u) << path;
    auto& video = found.streams[0];
    auto& audio = found.streams[1];
    EXPECT_EQ(video.at("codec_type"), "video");
    EXPECT_EQ(video.at("codec_name"), "h264");
    EXPECT_EQ(video.at("pix_fmt"), "yuv420p");
    EXPECT_EQ(video.at("width"), "320");
    EXPECT_EQ(video.at("height"), "180");
    EXPECT_EQ(std::stoll(video.at("nb_read_frames")), frames);
    EXPECT_EQ(audio.at("codec_type"), "audio");
    EXPECT_EQ(audio.at("codec_name"), "aac");
    EXPECT_NEAR(std::stod(audio.at("duration")), double(frames) / fps, 0.05) << "the sound lasts as long as the picture";
}

TEST(CaptureToMp4, ThreeSecondsGiveH264AndAacWithEveryFrame) {
    TemporaryWorkingDirectory work;
    fs::create_directory("videos");
    const ToolRun run = runTool({"--show", bundledShow, "--size", "320x180", "--fps", "10", "--to", "3", "--out",
                                 "videos/clip.mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(entriesOf("videos"), std::vector<std::string>{"clip.mp4"});
    expectPlayableMp4("videos/clip.mp4", 31, 10);  // t = 0 .. 3.0 s, the frame at 3.0 s included
}

// The MP4's frames decoded, each as RGB rows from the top; by ffmpeg's own guess at their colour
// unless `filter` says how.
std::vector<Picture> decodeVideo(const std::string& path, int width, int height, const std::string& filter = "") {
    const std::string raw = "decoded.rgb";
    const std::string command = "ffmpeg -v error -nostdin -i '" + path + "' " +
                                (filter.empty() ? "" : "-vf '" + filter + "' ") + "-f rawvideo -pix_fmt rgb24 -y " + raw;
    std::vector<Picture> frames;
    if (std::system(command.c_str()) != 0) return frames;
    const std::string bytes = readFile(raw);
    fs::remove(raw);
    const std::size_t frameBytes = std::size_t(width) * height * 3;
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        frames.push_back(Picture{width, height, std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + frameBytes)});
    }
    return frames;
}

double meanDifference(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / a.rgb.size();
}

Picture upsideDown(const Picture& picture) {
    Picture flipped = picture;
    const std::size_t row = std::size_t(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(&picture.rgb[y * row], row, &flipped.rgb[(picture.height - 1 - y) * row]);
    }
    return flipped;
}

Picture redAndBlueSwapped(const Picture& picture) {
    Picture swapped = picture;
    for (std::size_t i = 0; i + 2 < swapped.rgb.size(); i += 3) std::swap(swapped.rgb[i], swapped.rgb[i + 2]);
    return swapped;
}

// The frames are read back in the framebuffer's own channel order and handed to the encoder as
// such: the video must still show each rendered frame, in its place, upright, in its colours.
TEST(CaptureToMp4, EveryFrameIsItsRenderedFrameInOrderUprightAndInItsColours) {
    TemporaryWorkingDirectory work;
    const std::vector<std::string> common{"--show", bundledShow, "--size", "320x180", "--fps", "10", "--from", "20",
                                          "--to", "23"};
    std::vector<std::string> toFrames = common, toVideo = common;
    toFrames.insert(toFrames.end(), {"--frames", "frames"});
    toVideo.insert(toVideo.end(), {"--out", "clip.mp4"});
    const ToolRun framesRun = runTool(toFrames);
    ASSERT_EQ(framesRun.exitCode, 0) << framesRun.err;
    const ToolRun videoRun = runTool(toVideo);
    ASSERT_EQ(videoRun.exitCode, 0) << videoRun.err;

    std::vector<Picture> rendered;
    for (int n = 200; n <= 230; ++n) rendered.push_back(loadPng(framePath("frames", n)));
    const std::vector<Picture> decoded = decodeVideo("clip.mp4", 320, 180);
    ASSERT_EQ(decoded.size(), rendered.size());
    for (std::size_t k = 0; k < decoded.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(200 + k));
        const double own = meanDifference(decoded[k], rendered[k]);
        // Halving the colour's resolution costs about 8 levels on average at this size: the show's
        // neon lines are a few pixels wide.
        EXPECT_LT(own, 12.0) << "the video frame is its rendered frame, but for the encoding";
        for (std::size_t other = 0; other < rendered.size(); ++other) {
            if (other == k) continue;
            EXPECT_LT(own, meanDifference(decoded[k], rendered[other])) << "against frame " << 200 + other;
        }
        EXPECT_GT(meanDifference(decoded[k], upsideDown(rendered[k])), 2 * own + 4.0) << "the picture is not symmetric";
        EXPECT_GT(meanDifference(decoded[k], redAndBlueSwapped(rendered[k])), 2 * own + 4.0) << "nor grey";
    }
}

// A show of one known colour, red over green over blue: the still's pixels and the video's keep
// each channel in its place.
TEST(CaptureOfColouredShow, StillAndVideoKeepRedGreenAndBlue) {
    TemporaryWorkingDirectory work;
    ASSERT_TRUE(writeBoxShow(work.path() + "/show", {4.0f, 2.0f, 0.5f}));
    fs::copy_file(bundledShow + "/vortiq.ogg", "show/vortiq.ogg");
    const ToolRun still = runTool({"--show", "show", "--size", "64x36", "--fps", "4", "--still", "10", "--out", "still.png"});
    ASSERT_EQ(still.exitCode, 0) << still.err;
    const ToolRun video = runTool({"--show", "show", "--size", "64x36", "--fps", "4", "--from", "10", "--to", "11", "--out",
                                   "clip.mp4"});
    ASSERT_EQ(video.exitCode, 0) << video.err;

    const Picture picture = loadPng("still.png");
    ASSERT_EQ(picture.width, 64);
    const std::uint8_t* pixel = picture.at(0, 0);
    EXPECT_GT(pixel[0], 150);
    EXPECT_GT(pixel[0], pixel[1] + 50);
    EXPECT_GT(pixel[1], pixel[2] + 50);
    EXPECT_EQ(picture.maximum(), pixel[0]) << "every pixel is the box's colour";
    const std::vector<Picture> decoded = decodeVideo("clip.mp4", 64, 36);
    ASSERT_EQ(decoded.size(), 5u);
    for (const Picture& frame : decoded) EXPECT_LT(meanDifference(frame, picture), 3.0);
}

// ---- colour -----------------------------------------------------------------------------------

// The video stream's colour tags as ffprobe reads them: colour space (the matrix), primaries,
// transfer and range.
std::vector<std::string> colourTags(const std::string& path) {
    const Probe found = probe(path, "color_space,color_primaries,color_transfer,color_range");
    if (found.streams.empty()) return {};
    const auto& video = found.streams[0];
    std::vector<std::string> tags;
    for (const char* key : {"color_space", "color_primaries", "color_transfer", "color_range"}) {
        tags.push_back(video.count(key) ? video.at(key) : "absent");
    }
    return tags;
}

// The MP4's own colour box ("colr" of type "nclx"): primaries, transfer and matrix codes and the
// full-range flag; empty when the file has none.
std::vector<int> containerColour(const std::string& path) {
    const std::string bytes = readFile(path);
    const auto at = bytes.find("colrnclx");
    if (at == std::string::npos || at + 15 > bytes.size()) return {};
    auto code = [&](std::size_t offset) { return (std::uint8_t(bytes[offset]) << 8) | std::uint8_t(bytes[offset + 1]); };
    return {code(at + 8), code(at + 10), code(at + 12), std::uint8_t(bytes[at + 14]) >> 7};
}

// Decoded as players decode: by the stream's tags; an untagged stream by its height, BT.709 from
// 720 lines up and BT.601 below, in limited range.
std::vector<Picture> decodeAsPlayers(const std::string& path, int width, int height) {
    const std::vector<std::string> tags = colourTags(path);
    std::string matrix = height >= 720 ? "bt709" : "bt601", range = "limited";
    if (tags.size() == 4 && tags[0] != "unknown") matrix = tags[0];
    if (tags.size() == 4 && tags[3] == "pc") range = "full";
    return decodeVideo(path, width, height, "scale=in_color_matrix=" + matrix + ":in_range=" + range + ",format=rgb24");
}

// Each channel's mean over every whole 8 x 8 block, so that the colour counts and not the
// encoder's noise or the colour's halved resolution.
std::vector<std::array<double, 3>> blockMeans(const Picture& picture) {
    std::vector<std::array<double, 3>> means;
    for (int top = 0; top + 8 <= picture.height; top += 8) {
        for (int left = 0; left + 8 <= picture.width; left += 8) {
            std::array<double, 3> sum{};
            for (int y = top; y < top + 8; ++y) {
                for (int x = left; x < left + 8; ++x) {
                    for (int c = 0; c < 3; ++c) sum[c] += picture.at(x, y)[c];
                }
            }
            for (double& value : sum) value /= 64.0;
            means.push_back(sum);
        }
    }
    return means;
}

// Red, green, blue, yellow, cyan, magenta and grey panels in every view: the colours a wrong
// matrix moves most, beside one it leaves alone. The rendered frames, as PNG, against the video
// decoded as players decode it, at the HD size where an untagged stream is taken as BT.709 and at
// a small one where it is taken as BT.601.
TEST(CaptureOfColouredShow, VideoIsTaggedBt709AndPlayersSeeTheRenderedColours) {
    TemporaryWorkingDirectory work;
    const float full = 50.0f;  // far past what the ambient light needs to saturate a channel
    ASSERT_TRUE(writePanelShow(work.path() + "/show", {{full, 0, 0}, {0, full, 0}, {0, 0, full}, {full, full, 0},
                                                       {0, full, full}, {full, 0, full}, {2.0f, 2.0f, 2.0f}}));
    fs::copy_file(bundledShow + "/vortiq.ogg", "show/vortiq.ogg");
    const std::vector<std::array<int, 3>> pure = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
                                                  {0, 255, 255}, {255, 0, 255}};
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1280, 720}, {320, 180}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        const std::vector<std::string> common{"--show", "show", "--size", size, "--fps", "2", "--from", "10", "--to", "12"};
        std::vector<std::string> toFrames = common, toVideo = common;
        toFrames.insert(toFrames.end(), {"--frames", "frames" + size});
        toVideo.insert(toVideo.end(), {"--out", size + ".mp4"});
        const ToolRun framesRun = runTool(toFrames);
        ASSERT_EQ(framesRun.exitCode, 0) << framesRun.err;
        const ToolRun videoRun = runTool(toVideo);
        ASSERT_EQ(videoRun.exitCode, 0) << videoRun.err;

        const std::vector<std::string> bt709 = {"bt709", "bt709", "bt709", "tv"};
        EXPECT_EQ(colourTags(size + ".mp4"), bt709) << "what a player reads";
        ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -i " + size + ".mp4 -map 0:v:0 -c copy -f h264 -y stream.h264").c_str()), 0);
        EXPECT_EQ(colourTags("stream.h264"), bt709) << "the H.264 stream's own, without the MP4 around it";
        EXPECT_EQ(containerColour(size + ".mp4"), (std::vector<int>{1, 1, 1, 0})) << "the MP4's: BT.709 codes, limited range";

        const std::vector<Picture> decoded = decodeAsPlayers(size + ".mp4", width, height);
        ASSERT_EQ(decoded.size(), 5u);
        std::array<double, 3> total{};
        std::size_t blocks = 0;
        std::vector<int> pureBlocks(pure.size(), 0);
        for (int k = 0; k < 5; ++k) {
            const auto rendered = blockMeans(loadPng(framePath("frames" + size, 20 + k)));
            const auto seen = blockMeans(decoded[k]);
            ASSERT_EQ(rendered.size(), seen.size());
            for (std::size_t b = 0; b < rendered.size(); ++b) {
                for (int c = 0; c < 3; ++c) total[c] += std::fabs(rendered[b][c] - seen[b][c]);
                for (std::size_t p = 0; p < pure.size(); ++p) {
                    bool same = true;
                    for (int c = 0; c < 3; ++c) same = same && std::fabs(rendered[b][c] - pure[p][c]) < 1.0;
                    pureBlocks[p] += same;
                }
            }
            blocks += rendered.size();
        }
        for (std::size_t p = 0; p < pure.size(); ++p) {
            EXPECT_GT(pureBlocks[p], int(blocks / 50)) << "colour " << p << " fills a part of the frames";
        }
        // Decoded by the matrix it was made with, a block is off by a level or so; an untagged
        // BT.601 picture taken as BT.709 is off by 25 levels of green on average here.
        for (int c = 0; c < 3; ++c) EXPECT_LT(total[c] / blocks, 2.5) << "channel " << c << ", levels in 8x8 blocks";
    }
}

// Under a terminal the progress line counts frames; Ctrl+C, or SIGTERM as kill and timeout send
// it, then ends the show through its own loop, and the video written so far is finished and plays.
TEST(CaptureToMp4, CtrlCOrSigtermKeepsAPlayableVideoOfTheFramesSoFar) {
    const struct {
        int signal;
        int exitCode;
    } stops[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(strsignal(stop.signal));
        TemporaryWorkingDirectory work;
        int terminal = -1;
        const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(tool.c_str(), tool.c_str(), "--show", bundledShow.c_str(), "--size", "320x180", "--fps", "30", "--out",
                  "run.mp4", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string screen;
        const std::regex progress(R"(frame (\d+)/2821  [0-9.]+ s  [0-9.]+ fps  \d+:\d\d left)");
        bool interrupted = false;
        char buffer[4096];
        for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
            screen.append(buffer, std::size_t(got));
            std::smatch match;
            const std::string latest = screen.substr(screen.rfind('\r') == std::string::npos ? 0 : screen.rfind('\r'));
            if (!interrupted && std::regex_search(latest, match, progress) && std::stoi(match[1]) >= 30) {
                kill(child, stop.signal);
                interrupted = true;
            }
        }
        close(terminal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(interrupted) << screen;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), stop.exitCode) << screen;
        EXPECT_EQ(entriesOf("."), std::vector<std::string>{"run.mp4"}) << "the work folder is left behind";

        std::smatch match;
        ASSERT_TRUE(std::regex_search(screen, match, std::regex(R"(frame (\d+)/2821[^\r]*\r?\n)"))) << "the last state stays";
        const Probe found = probe("run.mp4");
        ASSERT_EQ(found.streams.size(), 2u);
        const long long frames = std::stoll(found.streams[0].at("nb_read_frames"));
        EXPECT_GE(frames, 31);
        EXPECT_LT(frames, 2822) << "the show did not run to its end";
        expectPlayableMp4("run.mp4", frames, 30);
    }
}

// ---- the command line ------------------------------------------------------------------------

TEST(CaptureCommandLine, HelpAndVersion) {
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: vortiq-capture [options]\n", 0), 0u) << help.out;
    for (const char* option : {"--size", "--fps", "--out", "--frames", "--from", "--to", "--still", "--sheet", "--show"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const ToolRun version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "vortiq-capture " VORTIQ_VERSION "\n");
}

struct FailingCase {
    const char* name;
    std::vector<std::string> arguments;  // "SHOW" stands for the bundled show; outputs go to out/
    std::vector<std::string> environment;
    std::string message;  // part of the tool's one line
    bool programSpoke;    // the program's own message box text comes before it
};

TEST(CaptureCommandLine, EveryFailureSaysWhyExitsWith2AndLeavesNoFile) {
    TemporaryWorkingDirectory work;
    fs::create_directory("empty_show");
    fs::create_directory("broken_show");
    std::ofstream("broken_show/SCENE.FBX") << "not a scene at all\n";
    // An encoder that refuses to work, as one built without H.264 would.
    fs::create_directory("bin");
    std::ofstream("bin/ffmpeg") << "#!/bin/sh\necho 'Unknown encoder libx264' >&2\nexit 1\n";
    fs::permissions("bin/ffmpeg", fs::perms::owner_all);
    const std::string failingEncoder = "PATH=" + work.path() + "/bin:" + std::getenv("PATH");
    const std::vector<FailingCase> cases = {
        {"unknown option", {"--frobnicate"}, {}, "unknown option --frobnicate", false},
        {"stray argument", {"show"}, {}, "unexpected argument show", false},
        {"missing value", {"--out"}, {}, "--out needs a value", false},
        {"size without height", {"--size", "320x"}, {}, "--size 320x: give WxH", false},
        {"size too small", {"--size", "8x8"}, {}, "--size 8x8: give WxH", false},
        {"odd size for MP4", {"--size", "321x180"}, {}, "even width and height", false},
        {"zero rate", {"--fps", "0"}, {}, "--fps 0: give a whole number", false},
        {"fractional rate", {"--fps", "2.5"}, {}, "--fps 2.5: give a whole number", false},
        {"negative time", {"--from", "-1"}, {}, "--from -1: give a time in seconds", false},
        {"end before start", {"--from", "10", "--to", "5"}, {}, "--to must not come before --from", false},
        {"still as MP4", {"--still", "5", "--out", "out/x.mp4"}, {}, "--still needs --out FILE.png", false},
        {"still with a range", {"--still", "5", "--to", "6", "--out", "out/x.png"}, {}, "does not combine", false},
        {"PNG without still", {"--out", "out/x.png"}, {}, "only with --still", false},
        {"two outputs", {"--out", "out/x.mp4", "--frames", "out/f"}, {}, "two different outputs", false},
        {"range without a video", {"--sheet", "out/s.png", "--to", "5"}, {}, "--from and --to choose part of a video", false},
        {"sheet not PNG", {"--sheet", "out/s.jpg"}, {}, "the sheet is a PNG file", false},
        {"missing show folder", {"--show", "no_such_show"}, {}, "cannot enter the show folder no_such_show", false},
        {"show without scene", {"--show", "empty_show"}, {}, "no scene.fbx in", false},
        {"no show here and none installed", {"--still", "1", "--out", "out/x.png"}, {}, ", and no show installed in", false},
        {"output folder missing", {"--show", "SHOW", "--out", "out/missing/x.mp4"}, {}, "cannot write", false},
        {"frames folder's parent missing", {"--show", "SHOW", "--frames", "out/missing/f"}, {}, "cannot make the folder", false},
        {"no encoder", {"--show", "SHOW", "--out", "out/x.mp4"}, {"PATH=/nonexistent"}, "ffmpeg, the video encoder, is not on PATH", false},
        {"encoder that fails", {"--show", "SHOW", "--size", "320x180", "--fps", "10", "--to", "20", "--out", "out/x.mp4"},
         {failingEncoder}, "Unknown encoder libx264", false},
        {"scene that does not import", {"--show", "broken_show", "--frames", "out/f"}, {}, "the show failed: Could not load the scene", true},
        {"still after the end", {"--show", "SHOW", "--size", "64x36", "--fps", "2", "--still", "100", "--out", "out/x.png"}, {},
         "the show ended at 94.5 s, before --still 100 s", false},
    };
    for (const FailingCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("out");
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(argument == "SHOW" ? bundledShow : argument);
        const ToolRun run = runTool(arguments, c.environment);
        EXPECT_EQ(run.exitCode, 2);
        const std::vector<std::string> lines = linesOf(run.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.size() > 1, c.programSpoke) << run.err;
        if (c.programSpoke) {
            EXPECT_NE(run.err.find("vortiq-capture: the show's message box \"ERROR\" could not be shown off screen; "
                                   "it took the answer OK\n"),
                      std::string::npos)
                << run.err;
        }
        EXPECT_EQ(lines.back().rfind("vortiq-capture: ", 0), 0u) << run.err;
        EXPECT_NE(lines.back().find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(entriesOf("out"), std::vector<std::string>{}) << "nothing is left behind";
        fs::remove_all("out");
    }
    EXPECT_EQ(entriesOf("."), (std::vector<std::string>{"bin", "broken_show", "empty_show"}));
}

// ---- failing to write ------------------------------------------------------------------------

// Every file under `folder` with its bytes, by path from the folder; empty when it is missing.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_directory() ? "(folder)" : readFile(entry.path().string());
    }
    return files;
}

// A small tmpfs over `folder` for as long as this lives; only root may mount one. It is
// unmounted when the test ends however it ends, and detached if something still holds it.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& place) : folder(fs::absolute(place).string()) {
        fs::create_directories(folder);
        mounted = geteuid() == 0 && std::system(("mount -t tmpfs -o size=1m,mode=0755 tmpfs '" + folder + "'").c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (!mounted) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::system(("umount '" + folder + "' 2>/dev/null").c_str()) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::system(("umount --lazy '" + folder + "'").c_str());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ready() const { return mounted; }
    bool makeReadOnly() const { return std::system(("mount -o remount,ro '" + folder + "'").c_str()) == 0; }
    // Fills it up to `room` bytes, so that the next write of more fails.
    bool leaveRoom(std::uintmax_t room) const {
        struct statvfs space {};
        if (statvfs(folder.c_str(), &space) != 0) return false;
        const std::uintmax_t free = std::uintmax_t(space.f_bavail) * space.f_frsize;
        if (free <= room) return true;
        std::ofstream(folder + "/filler", std::ios::binary) << std::string(free - room, 'x');
        return fs::file_size(folder + "/filler") == free - room;
    }

private:
    std::string folder;
    bool mounted = false;
};

struct Output {
    const char* kind;
    std::vector<std::string> arguments;  // "SHOW" stands for the bundled show, "PATH" for the output
    const char* name;                    // the output's name in its folder
};

struct Place {
    const char* kind;
    bool smallFileSystem;  // needs a tmpfs of its own, so root
};

// Each output written where it cannot be: on a full disk (after it began writing), in a read-only
// folder, in a missing folder, where its path is taken by a folder (by a file, for the frames'
// folder), and under a name longer than the file system takes. The tool must say why in the
// system's words and where, exit with 2, keep what was there byte for byte and leave nothing of
// its own.
TEST(CaptureCommandLine, EveryOutputThatCannotBeWrittenSaysWhyAndWhereAndLeavesTheFolderAsItWas) {
    TemporaryWorkingDirectory work;
    const bool root = geteuid() == 0;
    const bool inCi = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    const std::vector<Output> outputs = {
        {"video", {"--show", "SHOW", "--size", "320x180", "--fps", "10", "--to", "3", "--out", "PATH"}, "clip.mp4"},
        // Its sound track fits in the room left on the full disk, so there the encoder is the one
        // to fail, and only its own words can say why.
        {"video's picture", {"--show", "SHOW", "--size", "1280x720", "--fps", "1000", "--to", "0.1", "--out", "PATH"},
         "clip.mp4"},
        {"still", {"--show", "SHOW", "--size", "640x360", "--fps", "2", "--still", "20", "--out", "PATH"}, "still.png"},
        {"sheet", {"--show", "SHOW", "--size", "320x180", "--fps", "1", "--sheet", "PATH"}, "sheet.png"},
        {"frames", {"--show", "SHOW", "--size", "320x180", "--fps", "10", "--to", "3", "--frames", "PATH"}, "frames"},
    };
    const std::vector<Place> places = {
        {"full", true}, {"read-only", root}, {"missing", false}, {"taken", false}, {"long-name", false}};
    std::vector<std::string> skipped;
    for (const Output& output : outputs) {
        for (const Place& place : places) {
            const std::string row = std::string(output.kind) + " in a " + place.kind + " folder";
            SCOPED_TRACE(row);
            const std::string folder = work.path() + "/" + place.kind;
            const bool longName = std::string(place.kind) == "long-name";
            // One byte past the longest name the file system takes.
            const std::string path = folder + "/" + (longName ? std::string(256 - std::strlen(output.name), 'n') : "") +
                                     output.name;
            const bool frames = std::string(output.kind) == "frames";
            std::optional<SmallFileSystem> small;
            if (place.smallFileSystem) {
                small.emplace(folder);
                if (!small->ready()) {
                    if (inCi) ADD_FAILURE() << "cannot mount a tmpfs (root: " << root << "), which CI must";
                    skipped.push_back(row);
                    small.reset();
                    fs::remove_all(folder);
                    continue;
                }
            }
            // What an earlier run left there, to be kept.
            if (std::string(place.kind) != "missing") {
                fs::create_directories(folder);
                if (longName) {
                    // Nothing there: such a name cannot be.
                } else if (std::string(place.kind) == "taken") {
                    if (frames) {
                        std::ofstream(path) << "a file where the frames would go\n";
                    } else {
                        fs::create_directory(path);
                        std::ofstream(path + "/inside") << "a file in the folder in the way\n";
                    }
                } else if (frames) {
                    fs::create_directory(path);
                    std::ofstream(path + "/frame_00000.png") << "an earlier frame\n";
                    std::ofstream(path + "/audio.wav") << "an earlier sound track\n";
                } else {
                    std::ofstream(path) << "an earlier " << output.kind << "\n";
                }
            }
            std::string reason;
            if (std::string(place.kind) == "full") {
                ASSERT_TRUE(small->leaveRoom(64 * 1024));
                reason = "No space left on device";
            } else if (std::string(place.kind) == "read-only") {
                // Root writes through permission bits, so for root the folder is a read-only mount.
                if (root) {
                    ASSERT_TRUE(small->makeReadOnly());
                    reason = "Read-only file system";
                } else {
                    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
                    }
                    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
                    reason = "Permission denied";
                }
            } else if (std::string(place.kind) == "missing") {
                reason = "No such file or directory";
            } else if (longName) {
                reason = "File name too long";
            } else {
                reason = frames ? "Not a directory" : "Is a directory";
            }
            const std::map<std::string, std::string> before = snapshot(folder);

            std::vector<std::string> arguments;
            for (const std::string& argument : output.arguments) {
                arguments.push_back(argument == "SHOW" ? bundledShow : argument == "PATH" ? path : argument);
            }
            const ToolRun run = runTool(arguments);
            EXPECT_EQ(run.exitCode, 2) << run.err;
            const std::vector<std::string> lines = linesOf(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_EQ(lines[0].rfind("vortiq-capture: ", 0), 0u) << run.err;
            EXPECT_NE(lines[0].find(reason), std::string::npos) << run.err;
            EXPECT_NE(lines[0].find(path), std::string::npos) << "names where: " << run.err;
            EXPECT_EQ(snapshot(folder), before) << "what was there is kept and nothing is added";

            if (std::string(place.kind) == "read-only" && !root) {
                fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
                for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
                }
            }
            small.reset();
            fs::remove_all(folder);
        }
    }
    EXPECT_EQ(entriesOf("."), std::vector<std::string>{}) << "nothing is left in the working folder";

    // A name the file system takes is written, however long: the hidden name it is made under
    // must not be longer than the file system takes.
    const std::string longest = std::string(255 - 4, 'n') + ".png";
    const ToolRun still = runTool({"--show", bundledShow, "--size", "64x36", "--still", "0", "--out", longest});
    EXPECT_EQ(still.exitCode, 0) << still.err;
    EXPECT_EQ(entriesOf("."), std::vector<std::string>{longest});
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no tmpfs for: " << skipped.size() << " rows, e.g. " << skipped[0];
}

}  // namespace
