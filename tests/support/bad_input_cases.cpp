// The bad-input table and the assets of its cases.

#include "tests/support/bad_input_cases.h"

#include "tests/support/test_images.h"
#include "tools/scene_writer/fbx_binary.h"
#include "tools/scene_writer/scene_writer.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace badInput {

// The text refusedScene looks for in the program's standard error; it must match the program's
// message exactly, including the backslash.
const char* const failedImport = "Could not load the scene .\\scene.fbx:\n";

// The `either` outcome is described as "plays or refused".
const char* describe(Outcome outcome) {
    return outcome == Outcome::refused ? "refused" : outcome == Outcome::plays ? "plays" : "plays or refused";
}

namespace {

namespace fs = std::filesystem;

// ---- The assets of a good show, which each case then spoils in one place.

sceneWriter::Scene showScene(const std::string& texturePath) {
    using namespace sceneWriter;
    // One 10 x 10 textured quad, a camera with a field of view of 50 and a light. Callers vary
    // only the texture path, or edit the result.
    Mesh quad;
    quad.positions = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    quad.polygons = {{0, 1, 2, 3}};
    quad.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    quad.material = 0;
    Material material;
    material.name = "skin";
    material.diffuseTexture = texturePath;
    Node body;
    body.name = "body";
    body.meshes = {0};
    Node eye;
    eye.name = "eye";
    eye.camera = 0;
    Node lamp;
    lamp.name = "lamp";
    lamp.light = 0;
    Scene scene;
    scene.meshes = {quad};
    scene.materials = {material};
    scene.cameras = {Camera{"eye", 50.0f}};
    scene.lights = {Light{"lamp"}};
    // Node order body, eye, lamp is relied on by "scene without a camera", which pops the last
    // node and erases index 1.
    scene.nodes = {body, eye, lamp};
    return scene;
}

// The good scene as FBX text; cases cut it, patch it with `replaced`, or convert it to binary.
std::string showText() {
    return sceneWriter::writeFbx(showScene("skin.tga"));
}

void writeScene(const sceneWriter::Scene& scene) {
    writeBytes("scene.fbx", sceneWriter::writeFbx(scene));
}

// Writes a stereo 440 Hz sine at amplitude 0.3 through libsndfile to a temporary file, returns the
// file's bytes and deletes it. The buffer holds seconds * rate frames of two floats each: 3.0 s at
// 44100 Hz is 132300 frames, 264600 floats. It throws if the file cannot be opened for writing.
std::string toneBytes(double seconds, int format = SF_FORMAT_OGG | SF_FORMAT_VORBIS, int rate = 44100) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open("tone.tmp", SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write the tone");
    std::vector<float> samples(static_cast<size_t>(seconds * rate) * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * std::sin(2 * M_PI * 440.0 * (i / 2) / 44100.0);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
    sf_close(file);
    std::FILE* in = std::fopen("tone.tmp", "rb");
    std::string bytes;
    for (int c; (c = std::fgetc(in)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(in);
    fs::remove("tone.tmp");
    return bytes;
}

// A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one generator
// draw.
std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Only the first occurrence is replaced. It throws when `from` is absent, so if the scene writer's
// output changes, the case fails at once instead of quietly writing an unspoiled scene.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("fixture text lacks " + from);
    return text.replace(at, from.size(), to);
}

// Every Prepare starts from this show: the text scene, a 2x2 RGB texture of grey 180 (12 bytes),
// and a 3-second tone as the music.
void writeGoodShow() {
    writeBytes("scene.fbx", showText());
    writeTgaRgb("skin.tga", 2, 2, Pixels(12, 180));
    writeBytes("vortiq.ogg", toneBytes(3.0));
}

// ---- Scenes.

// Sections nested inside the objects section, `levels` deep.
std::string nestedText(size_t levels) {
    // The closing braces all go on one line. Example: levels 2 gives "A: {\nA: {\n}}" followed by
    // the brace that closes Objects.
    std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n";
    for (size_t i = 0; i < levels; ++i) text += "A: {\n";
    text.append(levels, '}');
    return text + "\n}\n";
}

// Models are numbered 1 to count, each an empty Null model; each link becomes a C "OO" connection
// of child to parent. Parent 0 is not one of these models and is used for top-level links.
std::string modelsText(size_t count, const std::vector<std::pair<size_t, size_t>>& links) {
    std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n";
    for (size_t id = 1; id <= count; ++id) {
        text += "\tModel: " + std::to_string(id) + ", \"Model::m" + std::to_string(id) + "\", \"Null\" {\n\t}\n";
    }
    text += "}\nConnections:  {\n";
    for (const auto& [child, parent] : links) text += "\tC: \"OO\"," + std::to_string(child) + "," + std::to_string(parent) + "\n";
    return text + "}\n";
}

// Two models on each of `levels` levels, each linked to both models of the level above.
std::string ladderText(size_t levels) {
    // Level n holds models 2n-1 and 2n. Example: levels 2 gives links
    // {1,0},{2,0},{3,1},{3,2},{4,1},{4,2}. Each model on level n is reached by 2^(n-1) paths, so
    // the two on level 20 have 2^20 between them.
    std::vector<std::pair<size_t, size_t>> links = {{1, 0}, {2, 0}};
    for (size_t level = 1; level < levels; ++level) {
        for (size_t child : {2 * level + 1, 2 * level + 2}) {
            links.emplace_back(child, 2 * level - 1);
            links.emplace_back(child, 2 * level);
        }
    }
    return modelsText(2 * levels, links);
}

// Wraps the body node in depth - 1 parents, each raised 0.01 in y, so the chain holds `depth`
// nodes with the body at the bottom.
sceneWriter::Scene chainScene(int depth) {
    sceneWriter::Scene scene = showScene("skin.tga");
    sceneWriter::Node node = scene.nodes[0];
    for (int level = 1; level < depth; ++level) {
        sceneWriter::Node parent;
        parent.name = "link" + std::to_string(level);
        parent.translation = {0.0f, 0.01f, 0.0f};
        parent.children = {node};
        node = parent;
    }
    scene.nodes[0] = node;
    return scene;
}


// The show's material names `path`, which `make` makes first.
Prepare texture(const std::string& path, std::function<void()> make = [] {}) {
    // The root argument is unused. The scene is rewritten after the good show, so the good show's
    // skin.tga stays on disk but is no longer named; `make` runs last, creating whatever sits at
    // `path`.
    return [path, make](const std::string&) {
        writeGoodShow();
        writeScene(showScene(path));
        make();
    };
}

Prepare music(std::function<void()> make) {
    // The good scene and texture stay intact; only the music is spoiled.
    return [make](const std::string&) {
        writeGoodShow();
        make();
    };
}

Prepare scene(std::function<void()> make) {
    return [make](const std::string&) {
        writeGoodShow();
        // scene.fbx is removed before `make` runs, so a `make` that does nothing leaves it
        // missing, and create_directory can take its name.
        fs::remove("scene.fbx");
        make();
    };
}

std::string gifBytes() {
    // The length is given explicitly because the bytes contain zeros that would otherwise end the
    // string early.
    return std::string("GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00;", 35);
}

std::string psdBytes() {
    // The explicit length of 26 keeps the header's embedded zeros; 12 zero bytes and 64 bytes of
    // 0x7f follow.
    std::string header("8BPS\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x40\x00\x00\x00\x40\x00\x00\x08\x00\x03", 26);
    return header + std::string(12, '\0') + std::string(64, '\x7f');
}

}  // namespace

std::vector<Case> cases() {
    // The good scene text is built once and captured by value in the lambdas that cut or patch it.
    const std::string show = showText();
    std::vector<Case> table = {
        {"scene missing", scene([] {}), Outcome::refused, 20},
        {"scene empty", scene([] { writeBytes("scene.fbx", ""); }), Outcome::refused, 20},
        {"scene of 1 byte", scene([] { writeBytes("scene.fbx", ";"); }), Outcome::refused, 20},
        {"scene of random bytes", scene([] { writeBytes("scene.fbx", randomBytes(4096, 7)); }), Outcome::refused, 20},
        {"scene.fbx is a directory", scene([] { fs::create_directory("scene.fbx"); }), Outcome::refused, 20},
        {"scene nested 100,000 deep", scene([] { writeBytes("scene.fbx", nestedText(100000)); }), Outcome::refused, 30},
        {"binary scene nested 100,000 deep", scene([] { writeBytes("scene.fbx", fbxBinary::nested(100000, 7500)); }),
         Outcome::refused, 30},
        {"scene nested 1,000,000 deep", scene([] { writeBytes("scene.fbx", nestedText(1000000)); }), Outcome::refused, 30},
        {"model that is its own parent", scene([] { writeBytes("scene.fbx", modelsText(1, {{1, 0}, {1, 1}})); }),
         Outcome::refused, 20},
        {"models that are each other's parents",
         scene([] { writeBytes("scene.fbx", modelsText(2, {{1, 0}, {2, 1}, {1, 2}})); }), Outcome::refused, 20},
        {"models shared by 2^20 paths", scene([] { writeBytes("scene.fbx", ladderText(20)); }), Outcome::refused, 20},
        {"scene without a camera", scene([] {
             // pop_back drops lamp and erase drops eye, leaving only body; cameras and lights are
             // cleared so no remaining node refers to them.
             sceneWriter::Scene noCamera = showScene("skin.tga");
             noCamera.nodes.pop_back();
             noCamera.nodes.erase(noCamera.nodes.begin() + 1);
             noCamera.cameras.clear();
             noCamera.lights.clear();
             writeScene(noCamera);
         }),
         Outcome::plays, 15},
        {"camera with a NaN field of view",
         scene([show] { writeBytes("scene.fbx", replaced(show, "\"FieldOfView\", \"Number\", \"\", \"A\",50", "\"FieldOfView\", \"Number\", \"\", \"A\",nan")); }),
         Outcome::plays, 15},
        {"node chain 1,000 deep", scene([] { writeScene(chainScene(1000)); }), Outcome::plays, 20},
        {"face indices out of range", scene([show] { writeBytes("scene.fbx", replaced(show, "a: 0,1,2,-4", "a: 0,1,2000,-4000")); }),
         Outcome::either, 15},
        {"binary scene", scene([show] { writeBytes("scene.fbx", fbxBinary::fromText(show, 7400)); }), Outcome::plays, 15},
        {"binary scene, deflated, with byte arrays",
         scene([show] {
             std::vector<fbxBinary::Record> records = fbxBinary::recordsFromText(show, true);
             // An extra record with two byte-array properties goes in front of the scene's
             // records, and the file is written as version 7500.
             records.insert(records.begin(), fbxBinary::Record{"Extras", {fbxBinary::byteArray("bytes", true), fbxBinary::byteArray("raw bytes")}, {}});
             writeBytes("scene.fbx", fbxBinary::write(records, 7500));
         }),
         Outcome::plays, 15},
    };
    for (int tenth = 1; tenth <= 10; ++tenth) {
        // Multiplying before dividing gives cuts at 1/11 up to 10/11 of the text, never empty and
        // never whole. Example: 1100 bytes gives cuts at 100, 200, and so on up to 1000.
        const size_t length = show.size() * static_cast<size_t>(tenth) / 11;
        table.push_back({"scene cut at " + std::to_string(length) + " of " + std::to_string(show.size()) + " bytes",
                         scene([show, length] { writeBytes("scene.fbx", show.substr(0, length)); }), Outcome::either, 15});
    }
    // In these cases the scene loads, but a texture or the music cannot be read, and every one
    // must still play within its bound. Opening a FIFO for reading waits for a writer that never
    // comes, and /dev/zero never ends, so playing in time means the program must not wait on
    // either.
    const std::vector<Case> assets = {
        {"texture missing", texture("nothing.tga"), Outcome::plays, 15},
        {"texture is a FIFO", texture("pipe.tga", [] { mkfifo("pipe.tga", 0600); }), Outcome::plays, 15},
        {"texture is a directory", texture("folder.tga", [] { fs::create_directory("folder.tga"); }), Outcome::plays, 15},
        {"texture is a device", texture("zero.tga", [] { fs::create_symlink("/dev/zero", "zero.tga"); }), Outcome::plays, 15},
        {"texture of 0 bytes", texture("empty.png", [] { writeBytes("empty.png", ""); }), Outcome::plays, 15},
        {"texture PNG cut short",
         texture("cut.png", [] { writeBytes("cut.png", pngBytes(4, 4, Pixels(48, 9), 4).substr(0, 60)); }), Outcome::plays, 15},
        {"texture PNG claiming 65536 x 65536",
         texture("huge.png", [] { writeBytes("huge.png", pngBytes(65536, 65536, Pixels(48, 9), 4)); }), Outcome::plays, 15},
        {"texture of GIF content", texture("skin.gif", [] { writeBytes("skin.gif", gifBytes()); }), Outcome::plays, 15},
        {"texture of PSD content", texture("skin.psd", [] { writeBytes("skin.psd", psdBytes()); }), Outcome::plays, 15},
        {"texture path climbing out with ..", texture("..\\outside.tga"), Outcome::plays, 15},
        {"texture at an absolute path outside",
         [](const std::string& root) {
             writeGoodShow();
             // `root` is the folder around the show, so this absolute path points outside the
             // show's folder.
             writeScene(showScene(root + "/outside.tga"));
         },
         Outcome::plays, 15},
        {"music missing", music([] { fs::remove("vortiq.ogg"); }), Outcome::plays, 15},
        {"music empty", music([] { writeBytes("vortiq.ogg", ""); }), Outcome::plays, 15},
        {"music cut short", music([] { writeBytes("vortiq.ogg", toneBytes(3.0).substr(0, 6000)); }), Outcome::plays, 15},
        {"music of random bytes", music([] { writeBytes("vortiq.ogg", randomBytes(20000, 11)); }), Outcome::plays, 15},
        {"music that is a PNG", music([] { writeBytes("vortiq.ogg", pngBytes(4, 4, Pixels(48, 9), 4)); }),
         Outcome::plays, 15},
        // Each of its frames becomes a second of output.
        {"music at one frame a second",
         music([] { writeBytes("vortiq.ogg", toneBytes(2000.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1)); }), Outcome::plays, 15},
        {"no audio device", music([] {}), Outcome::plays, 15, {"SDL_AUDIODRIVER=nonexistent"}},
    };
    table.insert(table.end(), assets.begin(), assets.end());
    return table;
}

}  // namespace badInput
