// The checks made before the importer or the image library sees a file: which scene files are
// refused and why, which texture files are decoded and with which decoder, and what a refused
// texture leaves behind. Real files in a fresh folder; real imports and decoding on a real GL context.
#include "platform/paths.h"
#include "scene/scene.h"
#include "scene/scene_file_check.h"
#include "scene/texture_file_check.h"
#include "tools/scene_writer/fbx_binary.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/test_images.h"
#include "tests/support/working_directory.h"
#include "tools/scene_writer/scene_writer.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- Scene files.

std::string header() {
    // Every generated text file starts from this preamble: a comment line naming the format, then
    // a header section that gives 7400 as its version.
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\n";
}

// Writes one model per id, all with the same name, and one object-to-object connection per pair,
// child first. Ids and links are used as given, so a link may name an id that has no model of its
// own, such as 0, which the chain and ladder builders use as the root, or a number too long for 64
// bits.
std::string modelsText(const std::vector<std::string>& ids, const std::vector<std::pair<std::string, std::string>>& links) {
    std::string text = header() + "Objects:  {\n";
    // Each model's body is empty: only its id and the connections bear on the checks.
    for (const std::string& id : ids) text += "\tModel: " + id + ", \"Model::m\", \"Null\" {\n\t}\n";
    text += "}\nConnections:  {\n";
    for (const auto& [child, parent] : links) text += "\tC: \"OO\"," + child + "," + parent + "\n";
    return text + "}\n";
}

// Models 1..count, each the child of the one before, the first of the root.
std::string chainText(size_t count) {
    // For count 3 this gives ids 1, 2, 3 and the links 1→0, 2→1 and 3→2, a single path three
    // models deep below the root. A count of 0 gives no models and no links.
    std::vector<std::string> ids;
    std::vector<std::pair<std::string, std::string>> links;
    for (size_t id = 1; id <= count; ++id) {
        ids.push_back(std::to_string(id));
        links.emplace_back(std::to_string(id), std::to_string(id - 1));
    }
    return modelsText(ids, links);
}

// Two models a level, each the child of both models of the level above: 2^(levels+1) - 2 nodes.
std::string ladderText(size_t levels) {
    // Level k holds models 2k-1 and 2k, so 2·levels distinct models in all. The node count in the
    // comment counts the tree with every shared child copied under each parent: level k then has
    // 2^k nodes, and 13 levels sum to 16382 while 14 levels sum to 32766.
    std::vector<std::string> ids;
    std::vector<std::pair<std::string, std::string>> links = {{"1", "0"}, {"2", "0"}};
    for (size_t id = 1; id <= 2 * levels; ++id) ids.push_back(std::to_string(id));
    // Each pass links level+1 to level. For levels 2 this adds 3→1, 3→2, 4→1 and 4→2. For levels 1
    // only the two links to the root remain.
    for (size_t level = 1; level < levels; ++level) {
        for (size_t child : {2 * level + 1, 2 * level + 2}) {
            links.emplace_back(std::to_string(child), std::to_string(2 * level - 1));
            links.emplace_back(std::to_string(child), std::to_string(2 * level));
        }
    }
    return modelsText(ids, links);
}

// Opens levels-1 unnamed sections inside Objects and then closes them all on one line. Objects is
// itself a level, so nestedText(n) is n braces deep at its deepest, and the cases at 200000 and
// 200001 sit on either side of the check's bound. levels must be at least 1, because at 0 the
// count of closing braces wraps round.
std::string nestedText(size_t levels) {
    std::string text = header() + "Objects:  {\n";
    for (size_t i = 1; i < levels; ++i) text += "A: {\n";
    return text + std::string(levels - 1, '}') + "\n}\n";
}

// A triangle with sides 3, 4 and 5 that has UVs and material 0. The material's texture is t.tga, a
// file no test writes. Two nodes, body and its child, share mesh 0, and a third node, eye, carries
// camera 0.
sceneWriter::Scene writerScene() {
    using namespace sceneWriter;
    Mesh triangle;
    triangle.positions = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
    triangle.polygons = {{0, 1, 2}};
    triangle.uvs = {{0, 0}, {1, 0}, {0, 1}};
    triangle.material = 0;
    Material material;
    material.name = "m";
    material.diffuseTexture = "t.tga";
    Node child;
    child.name = "child";
    child.meshes = {0};
    Node body;
    body.name = "body";
    body.meshes = {0};
    body.children = {child};
    Node eye;
    eye.name = "eye";
    eye.camera = 0;
    sceneWriter::Scene written;
    written.meshes = {triangle};
    written.materials = {material};
    // BinaryFilesImportAsTheTextTheyWereMadeFrom expects this 40 back as the horizontal field of
    // view in degrees.
    written.cameras = {Camera{"eye", 40.0f}};
    written.nodes = {body, eye};
    return written;
}

// A binary record list with one record whose header is altered by `spoil` (offsets are 32-bit).
std::string spoiledBinary(const std::function<void(std::string&)>& spoil) {
    // Version 7400 is the one with 32-bit offsets. The byte positions that the spoiling cases
    // write to, 27 and 35, count from the first byte of the file and depend on that layout.
    std::string bytes = fbxBinary::fromText(sceneWriter::writeFbx(writerScene()), 7400);
    spoil(bytes);
    return bytes;
}

// Writes least significant byte first: 0x01020304 written at 0 gives the bytes 04 03 02 01.
// Nothing checks bounds, so at+4 must not pass the end of bytes.
void put32(std::string& bytes, size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Only the low 16 bits of value are kept, so 65536 would be written as 0. The values used here,
// 32768 and 8, fit.
void put16(std::string& bytes, size_t at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Where the first array property (type 'd' or 'i' followed by its 12-byte header) starts.
size_t firstArray(const std::string& bytes) {
    // The name "Vertices" is 8 bytes long, so at+8 is the first byte after it. The array cases
    // write at +1 and +5 from there. The bytes must hold the name, or npos plus 8 wraps round to
    // 7.
    const size_t at = bytes.find("Vertices");
    return at + 8;
}

// name labels the trace. file makes the bytes afresh on each run. refusal is matched as a
// substring of the reason, so the wording around it may change.
struct SceneCase {
    const char* name;
    std::function<std::string()> file;
    const char* refusal;  // a part of the reason; "" when the file may be imported
};

// Each bound is tried at its value and one past it: chains of 20000 and 20001 models, ladders
// below and above 20000 nodes, and nesting at 200000 and 200001. The id 18446744073709551616 is
// 2^64, one more than the largest 64-bit value.
const SceneCase sceneCases[] = {
    {"the writer's text", [] { return sceneWriter::writeFbx(writerScene()); }, ""},
    {"binary, 32-bit offsets", [] { return fbxBinary::fromText(sceneWriter::writeFbx(writerScene()), 7400); }, ""},
    {"binary, 64-bit offsets", [] { return fbxBinary::fromText(sceneWriter::writeFbx(writerScene()), 7500); }, ""},
    {"a model its own parent", [] { return modelsText({"1"}, {{"1", "0"}, {"1", "1"}}); }, "loops back"},
    {"two models each other's parent", [] { return modelsText({"1", "2"}, {{"1", "0"}, {"2", "1"}, {"1", "2"}}); },
     "loops back"},
    {"a loop away from the root is never reached", [] { return modelsText({"1", "2"}, {{"2", "1"}, {"1", "2"}}); }, ""},
    {"a model whose id overflows to the root's, linked to itself",
     [] { return modelsText({"18446744073709551616"}, {{"0", "0"}}); }, "loops back"},
    {"a ladder of 13 levels: 16382 nodes", [] { return ladderText(13); }, ""},
    {"a ladder of 14 levels: 32766 nodes", [] { return ladderText(14); }, "more than 20000 nodes"},
    {"a chain of 20000 models", [] { return chainText(20000); }, ""},
    {"a chain of 20001 models", [] { return chainText(20001); }, "more than 20000 nodes"},
    {"text nested 200000 deep", [] { return nestedText(200000); }, ""},
    {"text nested 200001 deep", [] { return nestedText(200001); }, "nests more than 200000 levels"},
    {"braces in strings and comments do not nest",
     [] { return header() + "A: \"{{{{\" ; {{{{\n{\n}\n"; }, ""},
    // The importer's reading ends there, so what follows is never seen.
    {"a closing brace at the top, then a loop and deep nesting",
     [] { return header() + "}\n" + modelsText({"1"}, {{"1", "0"}, {"1", "1"}}) + nestedText(200001); }, ""},
    {"a NUL byte, then a loop", [] { return header() + std::string(1, '\0') + modelsText({"1"}, {{"1", "0"}, {"1", "1"}}); }, ""},
    {"binary nested 200000 deep", [] { return fbxBinary::nested(200000, 7500); }, ""},
    {"binary nested 200001 deep", [] { return fbxBinary::nested(200001, 7400); }, "nests more than 200000 levels"},
    {"binary header cut short", [] { return std::string("Kaydara FBX Binary  \0\x1a\0", 23); }, "cut short"},
    {"binary record ending past the file",
     [] { return spoiledBinary([](std::string& b) { put32(b, 27, static_cast<std::uint32_t>(b.size() + 1)); }); },
     "damaged"},
    {"binary record ending before its start", [] { return spoiledBinary([](std::string& b) { put32(b, 27, 20); }); },
     "damaged"},
    {"binary property bytes miscounted",
     [] { return spoiledBinary([](std::string& b) { put32(b, 35, 1); }); }, "damaged"},
    {"binary array claiming more than it stores",
     [] { return spoiledBinary([](std::string& b) { put32(b, firstArray(b) + 1, 1000000); }); }, "damaged"},
    {"binary deflated array claiming more than deflating gives",
     [] {
         // This claims 0x10000000, or 268435456, elements, and also writes 1 into the word that
         // follows the count, at +5.
         return spoiledBinary([](std::string& b) {
             put32(b, firstArray(b) + 1, 0x10000000);
             put32(b, firstArray(b) + 5, 1);
         });
     },
     "inflate to"},
};

// sceneFileRefusal is handed only the bytes, so none of these cases touches the disk or the
// importer.
TEST(SceneFileCheck, RefusesLoopsExpansionsDepthAndDamage) {
    for (const SceneCase& c : sceneCases) {
        SCOPED_TRACE(c.name);
        const std::string reason = sceneFileRefusal(c.file());
        // An empty refusal means the file must pass with no reason at all. An empty expected part
        // cannot be matched with find, because every string contains the empty string.
        if (*c.refusal == '\0') {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
        }
    }
}

// Members are built in declaration order, so the GL context exists before the fresh folder is
// entered, and both outlive every Scene made in a test. SetUp sets the window size before any test
// body builds a Scene.
class SceneLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        glWindow.width = 64;
        glWindow.height = 64;
    }
    GlTestContext context;
    TemporaryWorkingDirectory directory;
};

// Each Scene is built only after scene.fbx is written, and its loadFailure is read at once, so
// building a Scene is what loads the file from the working folder.
TEST_F(SceneLoadingTest, BinaryFilesImportAsTheTextTheyWereMadeFrom) {
    const std::string text = sceneWriter::writeFbx(writerScene());
    writeBytes("scene.fbx", text);
    Scene fromText;
    ASSERT_EQ(fromText.loadFailure, "");
    const aiScene& expected = *fromText.importedScene;
    ASSERT_GE(expected.mNumMeshes, 1u);
    // Both offset widths, each written with raw arrays and with deflated ones.
    for (const auto& [version, deflated] : {std::pair{7400u, false}, {7500u, false}, {7400u, true}, {7500u, true}}) {
        SCOPED_TRACE(std::to_string(version) + (deflated ? ", deflated" : ", raw"));
        writeBytes("scene.fbx", fbxBinary::fromText(text, version, deflated));
        Scene loaded;
        ASSERT_EQ(loaded.loadFailure, "");
        const aiScene& imported = *loaded.importedScene;
        EXPECT_EQ(imported.mNumMeshes, expected.mNumMeshes);
        EXPECT_EQ(imported.mMeshes[0]->mNumFaces, expected.mMeshes[0]->mNumFaces);
        // This is an assertion and not an expectation, so that the loop below never indexes past a
        // shorter vertex array.
        ASSERT_EQ(imported.mMeshes[0]->mNumVertices, expected.mMeshes[0]->mNumVertices);
        for (unsigned i = 0; i < expected.mMeshes[0]->mNumVertices; ++i) {
            EXPECT_EQ(imported.mMeshes[0]->mVertices[i], expected.mMeshes[0]->mVertices[i]);
        }
        ASSERT_EQ(imported.mNumCameras, 1u);
        // 57.29578 is about 180/π, which turns the imported radians into degrees. The tolerance is
        // a thousandth of a degree.
        EXPECT_NEAR(imported.mCameras[0]->mHorizontalFOV * 57.29578f, 40.0f, 1e-3f);
        // t.tga is never written, yet the map must hold exactly one entry for the material's
        // texture path.
        EXPECT_EQ(loaded.textureByPath.count("t.tga"), 1u);
        EXPECT_NE(imported.mRootNode->FindNode("child"), nullptr);
    }
}

TEST_F(SceneLoadingTest, DeepFilesEndInARefusalNotAStackOverflow) {
    // A file that is deep but under the check's bound of 200000 gets through to the importer, and
    // the failure must then be the importer's own. Past the bound, and for the loop, the check's
    // reason must come first.
    struct Deep {
        const char* name;
        std::string file;
        const char* reason;
    };
    const Deep cases[] = {
        // Deep enough to overflow the main thread's stack in the importer's parser; the importer
        // itself then refuses sections without ids.
        {"text nested 100000 deep", nestedText(100000), "FBX-DOM"},
        {"binary nested 100000 deep", fbxBinary::nested(100000, 7400), "FBX-DOM"},
        {"text nested 300000 deep", nestedText(300000), "nests more than 200000 levels"},
        {"a model its own parent", modelsText({"1"}, {{"1", "0"}, {"1", "1"}}), "loops back"},
    };
    for (const Deep& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("scene.fbx", c.file);
        Scene loaded;
        EXPECT_NE(loaded.loadFailure.find(c.reason), std::string::npos) << loaded.loadFailure;
    }
}

// The file's size is held to its bound in 64 bits on every build: a 32-bit size would take a file
// of 4 GiB and a few bytes for a few bytes, and read all of it. The files are sparse.
TEST_F(SceneLoadingTest, TheSizeBoundHoldsAtItsByteAndPast4GiB) {
    // The first size is 256 << 20, which is 268435456 bytes. The last is 4294967396 bytes, which
    // taken modulo 2^32 is only 100.
    struct Size {
        const char* name;
        std::uintmax_t bytes;
        bool refused;
    };
    for (const Size& c : {Size{"256 MiB", std::uintmax_t{256} << 20, false}, Size{"256 MiB and a byte", (std::uintmax_t{256} << 20) + 1, true},
                          Size{"4 GiB and 100 bytes", (std::uintmax_t{1} << 32) + 100, true}}) {
        SCOPED_TRACE(c.name);
        writeBytes("scene.fbx", header());
        // resize_file pads the header with zero bytes out to the size. Even the file at the bound
        // fails, but only the two larger files may fail for their size.
        fs::resize_file("scene.fbx", c.bytes);
        Scene loaded;
        EXPECT_NE(loaded.loadFailure, "");
        EXPECT_EQ(loaded.loadFailure.find("larger than 256 MiB") != std::string::npos, c.refused) << loaded.loadFailure;
    }
}

// 5000 models is far under the 20000-node bound, and the chain must still import whole.
TEST_F(SceneLoadingTest, AChainOfNodesThousandsDeepImports) {
    writeBytes("scene.fbx", chainText(5000));
    Scene loaded;
    ASSERT_EQ(loaded.loadFailure, "");
    size_t depth = 0;
    // This follows each node's first child from the root until it reaches a leaf. The count is of
    // steps, so 5000 models must give exactly 5000, with model 1 one step below the imported root.
    for (const aiNode* node = loaded.importedScene->mRootNode; node->mNumChildren > 0; node = node->mChildren[0]) ++depth;
    EXPECT_EQ(depth, 5000u);
}

// ---- Texture files.

const Pixels rgb6 = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};

// Unlike put32, this makes a new 4-byte string, so the DDS header can be built by concatenation.
std::string little32(std::uint32_t value) {
    std::string bytes(4, '\0');
    put32(bytes, 0, value);
    return bytes;
}

// An uncompressed 24-bit DDS image of 2 x 2, with header fields changeable.
std::string ddsBytes(std::uint32_t flags = 0x100F, std::uint32_t pitch = 6, std::uint32_t levels = 1,
                     std::uint32_t caps2 = 0, size_t dataBytes = 12) {
    // The header before the data is 128 bytes, and the 2s at bytes 12 and 16, the pitch at 20, the
    // level count at 28 and the 24 at 88 are where the tests below overwrite fields. A pitch of 6
    // is one row of two 3-byte pixels, and the 12 default data bytes are the two rows. With 2
    // levels, 15 bytes add the 3 of the 1 x 1 level, while 3 levels is more than 2 x 2 can halve
    // into.
    std::string header = "DDS " + little32(124) + little32(flags) + little32(2) + little32(2) + little32(pitch) +
                         little32(0) + little32(levels) + std::string(44, '\0');
    header += little32(32) + little32(0x40) + little32(0) + little32(24) + little32(0xFF0000) + little32(0xFF00) +
              little32(0xFF) + little32(0);
    header += little32(0x1000) + little32(caps2) + std::string(12, '\0');
    return header + std::string(dataBytes, '\x40');
}

// Lets a case spoil particular bytes of what one of the test image writers produces, going through
// a scratch file that is gone when this returns.
std::string fileOf(void (*write)(const std::string&, int, int, const Pixels&), int width, int height, const Pixels& pixels) {
    write("made.tmp", width, height, pixels);
    std::string bytes;
    {
        std::ifstream in("made.tmp", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove("made.tmp");  // closed first: Windows cannot remove an open file
    return bytes;
}

// A 4 x 4 mid-grey RGB image encoded by the image library itself. Overwriting is enabled, so each
// call replaces made.jpg, and the file is left in the working folder.
std::string jpegBytes() {
    ilInit();
    ILuint image = ilGenImage();
    ilBindImage(image);
    std::vector<ILubyte> pixels(4 * 4 * 3, 128);
    ilTexImage(4, 4, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    ilEnable(IL_FILE_OVERWRITE);
    ilSave(IL_JPG, "made.jpg");
    ilDeleteImages(1, &image);
    std::ifstream in("made.jpg", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TextureCase {
    // type is what textureFileType must report. width and height are the decoded size, and 0
    // stands for a refused load.
    const char* name;
    std::function<void(const std::string& path)> make;
    ILenum type;
    int width;  // as decoded; 0 when refused
    int height;
};

void writeFile(const std::string& path, const std::string& bytes) { writeBytes(path, bytes); }

// The size limit passed in the test is 8, so every accepted image here has sides of at most 4. The
// BMP that names colours missing from its table passes the type check as IL_BMP, yet its load must
// still end in the 1 x 1 image.
const TextureCase textureCases[] = {
    {"PNG", [](const std::string& p) { writeFile(p, pngBytes(3, 2, rgb6, 3)); }, IL_PNG, 3, 2},
    {"TGA, true colour", [](const std::string& p) { writeTgaRgb(p, 3, 2, rgb6); }, IL_TGA, 3, 2},
    {"TGA, grey", [](const std::string& p) { writeTgaGrey(p, 3, 2, {1, 2, 3, 4, 5, 6}); }, IL_TGA, 3, 2},
    {"TGA, with alpha", [](const std::string& p) { writeTga(p, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}); }, IL_TGA, 2, 1},
    {"BMP", [](const std::string& p) { writeBmp(p, 3, 2, rgb6); }, IL_BMP, 3, 2},
    {"DDS", [](const std::string& p) { writeFile(p, ddsBytes()); }, IL_DDS, 2, 2},
    {"JPEG", [](const std::string& p) { writeFile(p, jpegBytes()); }, IL_JPG, 4, 4},
    // The decoder skips bytes between segments that are not a marker.
    {"JPEG with stray bytes between segments",
     [](const std::string& p) { std::string b = jpegBytes(); b.insert(b.find("\xFF\xDB"), std::string("\x00\x12\x34", 3)); writeFile(p, b); },
     IL_JPG, 4, 4},
    {"JPEG with fill bytes and a stray byte after its start",
     [](const std::string& p) { std::string b = jpegBytes(); b.insert(2, std::string("\x07\xFF\xFF", 3)); writeFile(p, b); },
     IL_JPG, 4, 4},
    {"JPEG cut short in its data", [](const std::string& p) { std::string b = jpegBytes(); writeFile(p, b.substr(0, b.size() - 3)); }, IL_JPG, 4, 4},
    // The decoder would spin forever skipping the segment.
    {"JPEG ending in a segment that runs past its end",
     [](const std::string& p) { std::string b = jpegBytes(); writeFile(p, b.substr(0, b.size() - 2) + std::string("\xFF\xE4\x00\x10", 4)); },
     IL_TYPE_UNKNOWN, 0, 0},
    {"PNG claiming 65536 x 65536", [](const std::string& p) { writeFile(p, pngBytes(65536, 65536, rgb6, 3)); }, IL_TYPE_UNKNOWN, 0, 0},
    {"GIF", [](const std::string& p) { writeFile(p, std::string("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13) + std::string(30, '\0')); }, IL_TYPE_UNKNOWN, 0, 0},
    {"PSD", [](const std::string& p) { writeFile(p, std::string("8BPS\x00\x01", 6) + std::string(60, '\0')); }, IL_TYPE_UNKNOWN, 0, 0},
    {"TGA cut short", [](const std::string& p) { writeFile(p, fileOf(writeTgaRgb, 3, 2, rgb6).substr(0, 30)); }, IL_TYPE_UNKNOWN, 0, 0},
    {"TGA of an unknown type", [](const std::string& p) { std::string b = fileOf(writeTgaRgb, 3, 2, rgb6); b[2] = 4; writeFile(p, b); }, IL_TYPE_UNKNOWN, 0, 0},
    {"colour-mapped TGA without a map", [](const std::string& p) { std::string b = fileOf(writeTgaRgb, 3, 2, rgb6); b[2] = 1; b[16] = 8; writeFile(p, b); }, IL_TYPE_UNKNOWN, 0, 0},
    {"BMP with a colour table larger than its depth allows",
     [](const std::string& p) { std::string b = fileOf(writeBmp, 3, 2, rgb6); put32(b, 46, 0x65726300); writeFile(p, b); },
     IL_TYPE_UNKNOWN, 0, 0},
    // The image library looks the colours up unchecked.
    {"BMP whose pixels name colours its table lacks",
     [](const std::string& p) { writeFile(p, palettedBmpBytes(4, 1, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 1, 2, '\xFF'}, false)); },
     IL_BMP, 0, 0},
    {"BMP cut short", [](const std::string& p) { writeFile(p, fileOf(writeBmp, 3, 2, rgb6).substr(0, 60)); }, IL_TYPE_UNKNOWN, 0, 0},
    {"DDS cut short", [](const std::string& p) { writeFile(p, ddsBytes(0x100F, 6, 1, 0, 11)); }, IL_TYPE_UNKNOWN, 0, 0},
    {"DDS with a wrong pitch", [](const std::string& p) { writeFile(p, ddsBytes(0x100F, 2)); }, IL_TYPE_UNKNOWN, 0, 0},
    {"DDS volume", [](const std::string& p) { writeFile(p, ddsBytes(0x80100F)); }, IL_TYPE_UNKNOWN, 0, 0},
    {"DDS cube map", [](const std::string& p) { writeFile(p, ddsBytes(0x100F, 6, 1, 0xFE00)); }, IL_TYPE_UNKNOWN, 0, 0},
    {"DDS with more levels than halvings", [](const std::string& p) { writeFile(p, ddsBytes(0x2100F, 6, 3, 0, 100)); }, IL_TYPE_UNKNOWN, 0, 0},
    {"DDS with its smaller level", [](const std::string& p) { writeFile(p, ddsBytes(0x2100F, 6, 2, 0, 15)); }, IL_DDS, 2, 2},
    {"empty file", [](const std::string& p) { writeFile(p, ""); }, IL_TYPE_UNKNOWN, 0, 0},
    {"file over 64 MiB", [](const std::string& p) { writeTgaRgb(p, 3, 2, rgb6); fs::resize_file(p, 65 << 20); }, IL_TYPE_UNKNOWN, 0, 0},
    {"directory", [](const std::string& p) { fs::create_directory(p); }, IL_TYPE_UNKNOWN, 0, 0},
#ifndef _WIN32  // Windows has no FIFOs or device files in folders
    {"FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, IL_TYPE_UNKNOWN, 0, 0},
    {"link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, IL_TYPE_UNKNOWN, 0, 0},
#endif
};

// The same GL context and fresh folder as the scene tests, without the window size.
class TextureCheckTest : public ::testing::Test {
protected:
    GlTestContext context;
    TemporaryWorkingDirectory directory;
};

// Every file is named .tga: each format must still reach its own decoder, not the name's.
TEST_F(TextureCheckTest, DecodesOnlyKnownCompleteImagesWithTheirOwnDecoder) {
    // The importer is set up once and is never used after this, in the loop or elsewhere in the
    // test.
    Assimp::Importer importer;
    usePlatformFileReading(importer);
    int index = 0;
    for (const TextureCase& c : textureCases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name, because a directory or FIFO left by one case could not
        // be overwritten by the next.
        const std::string path = "texture" + std::to_string(index++) + ".tga";
        c.make(path);
        // The 8 is the largest side allowed, inclusive, as TheLargestSideIsAllowedAndOneMoreIsNot
        // shows.
        EXPECT_EQ(textureFileType(path.c_str(), 8), c.type);
        // Decoded with the program's own limit, which is far above these sizes.
        TextureImage* image = (new TextureImage())->load(path.c_str());
        glBindTexture(GL_TEXTURE_2D, image->textureName);
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        if (c.width == 0) {
            // As a failed load: the image library's empty image, 1 x 1.
            EXPECT_EQ(width, 1);
            EXPECT_EQ(height, 1);
        } else {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
        delete image;
    }
}

// What each refusal is for: the kinds the image library must not see, and the files it refuses itself.
TEST_F(TextureCheckTest, RefusalsNameTheirReason) {
    // One JPEG is encoded and cut in two ways, to give the past-the-end case.
    const std::string jpeg = jpegBytes();
    struct Reason {
        const char* name;
        std::string bytes;
        TextureRefusal refusal;
    };
    // The PNG case overwrites bytes 12 to 15, which follow the 8-byte signature and the first
    // chunk's 4-byte length. Those bytes are the first chunk's type.
    const Reason reasons[] = {
        {"PNG claiming 65536 x 65536", pngBytes(65536, 65536, rgb6, 3), TextureRefusal::tooLarge},
        {"GIF", std::string("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13) + std::string(30, '\0'), TextureRefusal::notAnImage},
        {"JPEG segment past the end", jpeg.substr(0, jpeg.size() - 2) + std::string("\xFF\xE4\x00\x10", 4), TextureRefusal::pastTheEnd},
        {"JPEG without a frame", std::string("\xFF\xD8\xFF\xD9", 4), TextureRefusal::decoderRefuses},
        {"PNG without its header chunk first", pngBytes(3, 2, rgb6, 3).replace(12, 4, "IDAT"), TextureRefusal::decoderRefuses},
        {"DDS volume", ddsBytes(0x80100F), TextureRefusal::unvettedLayout},
        {"DDS cut short", ddsBytes(0x100F, 6, 1, 0, 11), TextureRefusal::pastTheEnd},
        {"DDS", ddsBytes(), TextureRefusal::none},
    };
    for (const Reason& r : reasons) {
        SCOPED_TRACE(r.name);
        writeFile("judged.img", r.bytes);
        EXPECT_EQ(judgeTextureFile("judged.img", 8).refusal, r.refusal);
    }
    // The same spoiled colour table as in the decode cases, which must give its own reason and not
    // a generic one.
    std::string table = fileOf(writeBmp, 3, 2, rgb6);
    put32(table, 46, 0x65726300);
    writeFile("table.bmp", table);
    EXPECT_EQ(judgeTextureFile("table.bmp", 8).refusal, TextureRefusal::oversizedTable);
#ifndef _WIN32
    mkfifo("pipe.img", 0600);
    EXPECT_EQ(judgeTextureFile("pipe.img", 8).refusal, TextureRefusal::notAFile);
#endif
}

// inside.tga is a valid 3 x 2 image and the limit is 8192, so only its place can cause a refusal.
// All three spellings name the one file outside show: with backslashes, with slashes and absolute.
TEST_F(TextureCheckTest, FilesOutsideTheShowFolderAreNeverRead) {
    writeTgaRgb("inside.tga", 3, 2, rgb6);
    fs::create_directory("show");
    fs::current_path("show");
    const std::string outside = fs::absolute("../inside.tga").lexically_normal().string();
    for (const std::string& path : {std::string("..\\inside.tga"), std::string("../inside.tga"), outside}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(textureFileType(path.c_str(), 8192), static_cast<ILenum>(IL_TYPE_UNKNOWN));
    }
    // Expectations do not end the test, so this step back out of show always runs.
    fs::current_path("..");
}

// A run-length image may end before it has covered every pixel, or its decoding fail after the
// image is sized; the pixels left unwritten take its first colour, never what the memory held.
struct SkipCase {
    // stored holds the run-length bytes. The first case stops after two pixels of the second
    // colour, and the second places its data offset far past the end of the file, so no pixel is
    // written at all.
    const char* name;
    std::string stored;
    std::uint32_t dataAt;
    int secondColour;  // pixels of the second colour; the rest are of the first
};

const SkipCase skipCases[] = {
    {"two pixels, then the end of the image", {2, 1, 0, 1}, 0, 2},
    {"data past the end of the file", {2, 1, 0, 1}, 0x9C0031, 0},
};

TEST_F(TextureCheckTest, PixelsARunLengthImageSkipsAreItsFirstColour) {
    const int side = 16;
    for (const SkipCase& c : skipCases) {
        SCOPED_TRACE(c.name);
        writeBytes("skips.bmp", palettedBmpBytes(side, side, {10, 20, 30, 40, 50, 60}, c.stored, true, c.dataAt));
        // Leave freed memory of the pixels' size full of a byte that names no colour.
        std::vector<void*> blocks;
        // Each block is 256 bytes, the size of the 16 x 16 index image.
        for (int i = 0; i < 64; ++i) blocks.push_back(std::memset(std::malloc(side * side), 0xEE, side * side));
        for (void* block : blocks) std::free(block);

        TextureImage* image = (new TextureImage())->load("skips.bmp");
        glBindTexture(GL_TEXTURE_2D, image->textureName);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        ASSERT_EQ(width, side);
        // The expectations count both colours and require the two counts to sum to 256, so any
        // other colour in the texture makes a case fail. The first case expects 254 pixels of the
        // first colour and 2 of the second, and the second case expects 256 and 0.
        Pixels rgb(side * side * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        int first = 0;
        int second = 0;
        for (size_t at = 0; at < rgb.size(); at += 3) {
            const Pixels pixel(rgb.begin() + static_cast<std::ptrdiff_t>(at), rgb.begin() + static_cast<std::ptrdiff_t>(at) + 3);
            first += pixel == Pixels{10, 20, 30};
            second += pixel == Pixels{40, 50, 60};
        }
        EXPECT_EQ(second, c.secondColour);
        EXPECT_EQ(first, side * side - c.secondColour);
        delete image;
    }
}

// Headers whose pixel data would take 4 GiB or more, in files that hold none of it: width times
// height times bytes per pixel must not wrap in a 32-bit size.
TEST_F(TextureCheckTest, PixelDataPast4GiBIsNeverThere) {
    // 32768 x 32768 x 4 is 2^32 bytes, which is 0 in 32 bits. A product that wraps round would
    // make the header look as if it needed no data.
    std::string tga(18, '\0');
    tga[2] = 2;  // true colour
    put16(tga, 12, 32768);
    put16(tga, 14, 32768);
    tga[16] = 32;  // 32768 x 32768 x 4 bytes: 4 GiB exactly
    // The data starts at 54 + 1024, past a table of 256 four-byte colours. At 8 bits, 65536 x
    // 65536 is 2^32 bytes once again.
    std::string bmp = fileOf(writeBmp, 3, 2, rgb6).substr(0, 54) + std::string(1024, '\0');
    put32(bmp, 10, 54 + 1024);
    put32(bmp, 18, 65536);
    put32(bmp, 22, 65536);
    put16(bmp, 28, 8);  // 65536 rows of 65536 bytes, after a full colour table
    put32(bmp, 30, 0);
    put32(bmp, 46, 0);
    // The side fields at bytes 12 and 16 and the 24 at byte 88 are overwritten: 65536 x 65536
    // pixels of 4 bytes makes 2^34 bytes. The file holds only 64 data bytes.
    std::string dds = ddsBytes(0x1007, 0, 1, 0, 64);
    put32(dds, 12, 65536);
    put32(dds, 16, 65536);
    put32(dds, 88, 32);  // 16 GiB
    // The limit is 65536, so a side of 65536 passes the size check, and the only reason left is
    // data missing from the file.
    for (const auto& [name, bytes] : {std::pair{"TGA", tga}, std::pair{"BMP", bmp}, std::pair{"DDS", dds}}) {
        SCOPED_TRACE(name);
        writeFile("large.img", bytes);
        EXPECT_EQ(judgeTextureFile("large.img", 65536).refusal, TextureRefusal::pastTheEnd);
    }
}

// An 8 x 8 image passes a limit of 8 and fails a limit of 7, so the limit is the largest side
// allowed, inclusive.
TEST_F(TextureCheckTest, TheLargestSideIsAllowedAndOneMoreIsNot) {
    writeBytes("square.png", pngBytes(8, 8, Pixels(8 * 8 * 3, 7), 8));
    EXPECT_EQ(textureFileType("square.png", 8), static_cast<ILenum>(IL_PNG));
    EXPECT_EQ(textureFileType("square.png", 7), static_cast<ILenum>(IL_TYPE_UNKNOWN));
}

}  // namespace
