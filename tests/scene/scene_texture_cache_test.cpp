// The texture cache: which paths become entries, the order they load in, and what reaches GL,
// with real image files decoded by the image library and read back with glGetTexImage.
#include "scene/scene.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scene_builder.h"
#include "tests/support/test_images.h"
#include "tests/support/working_directory.h"

#include <GL/gl.h>
#include <assimp/material.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// What readTexture reports about level 0 of a texture; alphaBits starts at -1 so a query that
// never ran is told apart from a reported zero.
struct TextureContents {
    GLint width = 0;
    GLint height = 0;
    GLint alphaBits = -1;
    Pixels rgba;
};

// Binds the texture, so it changes the GL_TEXTURE_2D binding, then reads level 0's size, alpha
// bits and pixels as RGBA bytes. Pack alignment 1 makes the read fill exactly width * height * 4
// bytes, with no row padding.
TextureContents readTexture(GLuint name) {
    TextureContents contents;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &contents.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &contents.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &contents.alphaBits);
    contents.rgba.resize(static_cast<size_t>(contents.width * contents.height * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, contents.rgba.data());
    return contents;
}

// The opaque RGBA that an RGB texture of these pixels reads back as.
Pixels opaque(const Pixels& rgb) {
    // Appends alpha 255 to each RGB triplet; a trailing partial triplet is dropped by the i + 2
    // bound. Example: {1,2,3,4,5,6} becomes {1,2,3,255,4,5,6,255}.
    Pixels rgba;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    return rgba;
}

// Keys come out in textureByPath's iteration order, and every expected list in these tests is
// written in that order.
std::vector<std::string> keysOf(const Scene& scene) {
    std::vector<std::string> keys;
    for (const auto& entry : scene.textureByPath) keys.push_back(entry.first);
    return keys;
}

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Sets only the diffuse texture at `index`, so a material can have index 1 without index 0, which
// makeMaterial cannot build.
aiMaterial* materialWithDiffuseAt(unsigned index, const char* path) {
    auto* material = new aiMaterial();
    const aiString text(path);
    material->AddProperty(&text, AI_MATKEY_TEXTURE_DIFFUSE(index));
    return material;
}

class TextureCacheTest : public ::testing::Test {
protected:
    // The aiScene is kept in the fixture rather than returned, so it lives until the next load or
    // the end of the test; each call replaces the previous one.
    std::unique_ptr<Scene> load(std::vector<aiMaterial*> materials) {
        scene = makeScene(makeNode(aiMatrix4x4()), {}, materials);
        return std::make_unique<Scene>(scene.get());
    }

    GlTestContext context;
    TemporaryWorkingDirectory directory;
    std::unique_ptr<aiScene> scene;
};

// Each inner vector holds one material's diffuse paths; `keys` is the expected key list in map
// order.
struct GatherCase {
    const char* name;
    std::vector<std::vector<std::string>> materials;  // diffuse paths per material
    std::vector<std::string> keys;
};

// No files are written for these cases, so they check only which keys appear, yet every entry must
// still hold a live GL texture. Order is by byte value: "B" (66) sorts before "a" (97), and "ab"
// sorts before "ab.tga" because it is a prefix. A material with no paths contributes the empty
// key.
const GatherCase gatherCases[] = {
    {"no materials", {}, {}},
    {"shared path is one entry", {{"a.tga"}, {"a.tga"}}, {"a.tga"}},
    {"keys in byte order", {{"b.tga"}, {"a.tga"}, {"B.tga"}}, {"B.tga", "a.tga", "b.tga"}},
    {"separator and case variants are distinct", {{"tex/a.tga"}, {"tex\\a.tga"}, {"TEX/A.TGA"}},
     {"TEX/A.TGA", "tex/a.tga", "tex\\a.tga"}},
    {"material without texture adds the empty key", {{}, {"a.tga"}}, {"", "a.tga"}},
    {"indices 0 and 1 both", {{"x.tga", "y.tga"}}, {"x.tga", "y.tga"}},
    {"a prefix sorts first", {{"ab.tga"}, {"ab"}}, {"ab", "ab.tga"}},
};

// SCOPED_TRACE names the failing case; an ASSERT_NE failure ends the whole test, not just the
// current case.
TEST_F(TextureCacheTest, GathersEveryDiffusePathOnce) {
    for (const GatherCase& c : gatherCases) {
        SCOPED_TRACE(c.name);
        std::vector<aiMaterial*> materials;
        for (const auto& paths : c.materials) materials.push_back(makeMaterial(paths));
        const auto loaded = load(materials);
        EXPECT_EQ(keysOf(*loaded), c.keys);
        for (const auto& [path, image] : loaded->textureByPath) {
            ASSERT_NE(image, nullptr) << path;
            EXPECT_TRUE(glIsTexture(image->textureName)) << path;
        }
    }
}

// late.tga exists on disk, but with index 0 absent the only key is the empty one, so the index-1
// path never becomes an entry.
TEST_F(TextureCacheTest, IndexOneAfterAMissingIndexZeroIsNeverLoaded) {
    writeTgaRgb("late.tga", 1, 1, {1, 2, 3});
    const auto loaded = load({materialWithDiffuseAt(1, "late.tga")});
    EXPECT_EQ(keysOf(*loaded), std::vector<std::string>{""});
}

// Materials are given in the order c, b, a. Image ids and texture names rising a, b, c show that
// loading follows key order rather than material order, and that the last texture loaded stays
// bound.
TEST_F(TextureCacheTest, LoadsInKeyOrderAndLeavesTheLastBound) {
    writeTgaRgb("a.tga", 1, 1, {10, 20, 30});
    writeTgaRgb("b.tga", 1, 1, {40, 50, 60});
    writeTgaRgb("c.tga", 1, 1, {70, 80, 90});
    const auto loaded = load({makeMaterial({"c.tga"}), makeMaterial({"b.tga"}), makeMaterial({"a.tga"})});
    const TextureImage* a = loaded->textureByPath.at("a.tga");
    const TextureImage* b = loaded->textureByPath.at("b.tga");
    const TextureImage* c = loaded->textureByPath.at("c.tga");
    EXPECT_LT(a->imageId, b->imageId);
    EXPECT_LT(b->imageId, c->imageId);
    EXPECT_LT(a->textureName, b->textureName);
    EXPECT_LT(b->textureName, c->textureName);
    // This must be checked before the readTexture calls, which rebind.
    EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), static_cast<GLint>(c->textureName));
    EXPECT_EQ(readTexture(a->textureName).rgba, opaque({10, 20, 30}));
    EXPECT_EQ(readTexture(c->textureName).rgba, opaque({70, 80, 90}));
}

// This assumes texture names are handed out in rising sequence: if the duplicate path had made a
// second texture, the next free name would be name + 2.
TEST_F(TextureCacheTest, SharedPathMakesOneTexture) {
    writeTgaRgb("a.tga", 1, 1, {10, 20, 30});
    const auto loaded = load({makeMaterial({"a.tga"}), makeMaterial({"a.tga"})});
    ASSERT_EQ(loaded->textureByPath.size(), 1u);
    const GLuint name = loaded->textureByPath.at("a.tga")->textureName;
    GLuint next = 0;
    glGenTextures(1, &next);
    EXPECT_EQ(next, name + 1) << "only one GL texture was made";
}

// Only tex/a.tga exists, yet all three entries read back its 2x1 pixels, so the backslash and
// upper-case variants must reach the same file. Each variant still gets its own GL texture.
TEST_F(TextureCacheTest, PathVariantsEachLoadTheFile) {
    std::filesystem::create_directory("tex");
    writeTgaRgb("tex/a.tga", 2, 1, {1, 2, 3, 4, 5, 6});
    const auto loaded = load({makeMaterial({"tex/a.tga"}), makeMaterial({"tex\\a.tga"}),
                              makeMaterial({"TEX/A.TGA"})});
    ASSERT_EQ(loaded->textureByPath.size(), 3u);
    std::vector<GLuint> names;
    for (const auto& [path, image] : loaded->textureByPath) {
        SCOPED_TRACE(path);
        EXPECT_EQ(readTexture(image->textureName).rgba, opaque({1, 2, 3, 4, 5, 6}));
        names.push_back(image->textureName);
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
}

TEST_F(TextureCacheTest, UnreadablePathsStillGetATexture) {
    // The empty key and a file that does not exist each end up with a 1x1 texture.
    const auto loaded = load({makeMaterial(), makeMaterial({"missing.tga"})});
    EXPECT_EQ(keysOf(*loaded), (std::vector<std::string>{"", "missing.tga"}));
    for (const auto& [path, image] : loaded->textureByPath) {
        SCOPED_TRACE(path);
        ASSERT_NE(image, nullptr);
        const TextureContents contents = readTexture(image->textureName);
        EXPECT_EQ(contents.width, 1);
        EXPECT_EQ(contents.height, 1);
    }
}

TEST_F(TextureCacheTest, FirstTextureUploadsTightRowsWithLinearFilters) {
    Pixels rgb;
    // 7 * i + 1 gives all 60 bytes different values, so any shift of rows or pixels changes the
    // readback. Each 5-pixel RGB row is 15 bytes, which is not a multiple of 4.
    for (int i = 0; i < 5 * 4 * 3; ++i) rgb.push_back(static_cast<std::uint8_t>(7 * i + 1));
    writeTgaRgb("odd.tga", 5, 4, rgb);
    // Unpack state that would garble 15-byte rows if it were left in force.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 8);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
    const auto loaded = load({makeMaterial({"odd.tga"})});

    const TextureContents contents = readTexture(loaded->textureByPath.at("odd.tga")->textureName);
    EXPECT_EQ(contents.width, 5);
    EXPECT_EQ(contents.height, 4);
    EXPECT_EQ(contents.rgba, opaque(rgb)) << "first image row is the texture's first row";
    // The loader must have set tight unpack state, and it must still be in force after loading.
    EXPECT_EQ(integerState(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(integerState(GL_UNPACK_ROW_LENGTH), 0);
    EXPECT_EQ(integerState(GL_UNPACK_SKIP_PIXELS), 0);
    EXPECT_EQ(integerState(GL_UNPACK_SKIP_ROWS), 0);
    GLint filter = 0;
    // This queries the bound texture, which is odd.tga only because readTexture bound it above.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
}

// `write` produces the file from `written`; `rgb` is the colour expected after the conversion to
// RGB.
struct ConversionCase {
    const char* file;
    void (*write)(const std::string&, int, int, const Pixels&);
    Pixels written;
    Pixels rgb;
};

// The RGBA file's alpha values 0 and 128 are dropped with colours unchanged; a grey value v
// becomes v, v, v.
const ConversionCase conversionCases[] = {
    {"rgba.tga", writeTga, {10, 20, 30, 0, 40, 50, 60, 128}, {10, 20, 30, 40, 50, 60}},
    {"grey.tga", writeTgaGrey, {7, 200}, {7, 7, 7, 200, 200, 200}},
};

TEST_F(TextureCacheTest, RgbaAndGreyFilesBecomeRgb) {
    for (const ConversionCase& c : conversionCases) {
        SCOPED_TRACE(c.file);
        c.write(c.file, 2, 1, c.written);
        const auto loaded = load({makeMaterial({c.file})});
        const TextureContents contents = readTexture(loaded->textureByPath.at(c.file)->textureName);
        // Zero alpha bits means the texture's internal format has no alpha channel at all.
        EXPECT_EQ(contents.alphaBits, 0) << "no alpha is kept";
        EXPECT_EQ(contents.rgba, opaque(c.rgb));
    }
}

// With nothing to load, the loader must leave the caller's binding alone.
TEST_F(TextureCacheTest, NoMaterialsKeepsTheBinding) {
    GLuint marker = 0;
    glGenTextures(1, &marker);
    glBindTexture(GL_TEXTURE_2D, marker);
    const auto loaded = load({});
    EXPECT_TRUE(loaded->textureByPath.empty());
    EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), static_cast<GLint>(marker));
}

}  // namespace
