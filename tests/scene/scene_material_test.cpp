// Materials turned into GL state: colours with their defaults, the shininess rule, polygon mode,
// culling and the diffuse texture binding, read back from a real GL context.
#include "scene/scene.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scene_builder.h"
#include "tests/support/test_images.h"
#include "tests/support/working_directory.h"

#include <GL/gl.h>
#include <assimp/material.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace {

using Colour = std::array<float, 4>;

struct MaterialCase {
    const char* name;
    std::function<void(aiMaterial&)> addKeys;
    Colour diffuse;
    Colour specular;
    Colour ambient;
    float shininess;
    GLint polygonMode;
    bool culling;
};

// Stores the colour as one aiColor4D under the key with texture type 0 and index 0, the slot
// assimp's non-texture material keys use, so the renderer finds it as it would an imported colour.
void addColour(aiMaterial& material, const char* key, Colour c) {
    const aiColor4D colour(c[0], c[1], c[2], c[3]);
    material.AddProperty(&colour, 1, key, 0, 0);
}

void addFloat(aiMaterial& material, const char* key, float value) {
    material.AddProperty(&value, 1, key, 0, 0);
}

void addInt(aiMaterial& material, const char* key, int value) {
    material.AddProperty(&value, 1, key, 0, 0);
}

// Expected read-backs for keys that are absent: diffuse 0.8 grey and ambient 0.2 grey. dirtyState
// writes 0.5 first, so matching these shows that applyMaterial wrote them itself and did not leave
// the earlier state.
const Colour defaultDiffuse{0.8f, 0.8f, 0.8f, 1.0f};
const Colour defaultAmbient{0.2f, 0.2f, 0.2f, 1.0f};
// All four components are zero, alpha included, so a dropped specular must come back as (0, 0, 0,
// 0).
const Colour noSpecular{0.0f, 0.0f, 0.0f, 0.0f};
const Colour someSpecular{0.3f, 0.6f, 0.9f, 0.7f};

// Each row is one key set and the GL state it must produce. Specular and shininess survive only
// when both $mat.shininess and $mat.shinpercent are present. Any nonzero $mat.wireframe, negative
// values included, selects GL_LINE. Any nonzero $mat.twosided enables GL_CULL_FACE. None of the
// keys touches texturing.
const MaterialCase materialCases[] = {
    {"no keys", [](aiMaterial&) {}, defaultDiffuse, noSpecular, defaultAmbient, 0.0f, GL_FILL, false},
    {"diffuse replaces all four components",
     [](aiMaterial& m) { addColour(m, "$clr.diffuse", {0.1f, 0.2f, 0.3f, 0.4f}); },
     {0.1f, 0.2f, 0.3f, 0.4f}, noSpecular, defaultAmbient, 0.0f, GL_FILL, false},
    {"ambient", [](aiMaterial& m) { addColour(m, "$clr.ambient", {0.5f, 0.25f, 0.125f, 0.75f}); },
     defaultDiffuse, noSpecular, {0.5f, 0.25f, 0.125f, 0.75f}, 0.0f, GL_FILL, false},
    {"shininess 20 with strength 0.5",
     [](aiMaterial& m) {
         // The expected shininess is the product of the two keys: 20 x 0.5 = 10, and the specular
         // colour passes through unchanged.
         addColour(m, "$clr.specular", someSpecular);
         addFloat(m, "$mat.shininess", 20.0f);
         addFloat(m, "$mat.shinpercent", 0.5f);
     },
     defaultDiffuse, someSpecular, defaultAmbient, 10.0f, GL_FILL, false},
    {"specular without strength is dropped",
     [](aiMaterial& m) {
         // Without $mat.shinpercent the specular colour reads back as zeros and shininess as 0,
         // even though both keys are set.
         addColour(m, "$clr.specular", someSpecular);
         addFloat(m, "$mat.shininess", 20.0f);
     },
     defaultDiffuse, noSpecular, defaultAmbient, 0.0f, GL_FILL, false},
    {"strength without shininess is dropped",
     [](aiMaterial& m) {
         addColour(m, "$clr.specular", someSpecular);
         addFloat(m, "$mat.shinpercent", 0.5f);
     },
     defaultDiffuse, noSpecular, defaultAmbient, 0.0f, GL_FILL, false},
    {"wireframe 0 fills", [](aiMaterial& m) { addInt(m, "$mat.wireframe", 0); }, defaultDiffuse,
     noSpecular, defaultAmbient, 0.0f, GL_FILL, false},
    {"wireframe 2 draws lines", [](aiMaterial& m) { addInt(m, "$mat.wireframe", 2); },
     defaultDiffuse, noSpecular, defaultAmbient, 0.0f, GL_LINE, false},
    {"wireframe -1 draws lines", [](aiMaterial& m) { addInt(m, "$mat.wireframe", -1); },
     defaultDiffuse, noSpecular, defaultAmbient, 0.0f, GL_LINE, false},
    {"twosided 0 culls nothing", [](aiMaterial& m) { addInt(m, "$mat.twosided", 0); },
     defaultDiffuse, noSpecular, defaultAmbient, 0.0f, GL_FILL, false},
    {"twosided 1 culls back faces", [](aiMaterial& m) { addInt(m, "$mat.twosided", 1); },
     defaultDiffuse, noSpecular, defaultAmbient, 0.0f, GL_FILL, true},
    {"twosided 7 culls back faces", [](aiMaterial& m) { addInt(m, "$mat.twosided", 7); },
     defaultDiffuse, noSpecular, defaultAmbient, 0.0f, GL_FILL, true},
};

// Zero-initialised, so a failed query reads as black rather than as garbage.
Colour materialColour(GLenum face, GLenum parameter) {
    Colour colour{};
    glGetMaterialfv(face, parameter, colour.data());
    return colour;
}

// Both faces are checked, so applyMaterial must write front and back alike. A front-only write
// would leave the back face at dirtyState's grey.
void expectColour(GLenum parameter, const Colour& expected, const char* what) {
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        const Colour actual = materialColour(face, parameter);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " component " << i << " face " << face;
        }
    }
}

// State opposite to what the case expects, so every check can fail.
void dirtyState(const MaterialCase& c) {
    // 0.5 in every component differs from every expected colour, including alpha, so a colour that
    // applyMaterial skips cannot pass by accident.
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (GLenum parameter : {GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT}) {
        glMaterialfv(GL_FRONT_AND_BACK, parameter, grey);
    }
    // 64 is neither of the expected shininess values (0 and 10).
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 64.0f);
    // Set to the opposite of the expected mode, and culling to the opposite of the expected flag,
    // so a material that leaves either alone is caught.
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode == GL_FILL ? GL_LINE : GL_FILL);
    if (c.culling) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
    }
}

// Two slots because some integer queries, GL_POLYGON_MODE for one, return a pair. Only the first
// value is returned.
GLint integerState(GLenum name) {
    GLint values[2] = {};
    glGetIntegerv(name, values);
    return values[0];
}

// Every test creates its own GL context and temporary working directory. The textures written by
// name below are therefore created there and loaded from there by relative path.
class MaterialTest : public ::testing::Test {
protected:
    GlTestContext context;
    TemporaryWorkingDirectory directory;
};

// One Scene serves every case. Each case's aiMaterial is built on the stack and never belongs to
// the scene, so only the key lookups are exercised.
TEST_F(MaterialTest, KeySetsGiveTheirGlState) {
    auto scene = makeScene(makeNode(aiMatrix4x4()));
    Scene loaded(scene.get());
    for (const MaterialCase& c : materialCases) {
        SCOPED_TRACE(c.name);
        aiMaterial material;
        c.addKeys(material);
        // The state is dirtied before the texture state is recorded, so both checks compare
        // against the state applyMaterial actually finds.
        dirtyState(c);
        // None of these materials has a texture, so applying one must leave the 2D binding and the
        // GL_TEXTURE_2D switch exactly as they were.
        const GLint boundBefore = integerState(GL_TEXTURE_BINDING_2D);
        const bool texturingBefore = glIsEnabled(GL_TEXTURE_2D);

        loaded.applyMaterial(&material);

        expectColour(GL_DIFFUSE, c.diffuse, "diffuse");
        expectColour(GL_SPECULAR, c.specular, "specular");
        expectColour(GL_AMBIENT, c.ambient, "ambient");
        float shininess = -1.0f;
        // Only the front face is read back. The colour checks already cover both faces.
        glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
        EXPECT_FLOAT_EQ(shininess, c.shininess);
        GLint modes[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], c.polygonMode);
        EXPECT_EQ(modes[1], c.polygonMode);
        // glIsEnabled returns a GLboolean, so it is compared with GL_TRUE before being matched
        // against the bool.
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.culling);
        EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), boundBefore);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), texturingBefore);
    }
    // GL keeps its first error until glGetError is called, so a single check after the loop
    // catches an error raised in any case.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A textured material binds and enables its texture. A later material without a texture leaves
// both in place rather than unbinding.
TEST_F(MaterialTest, UntexturedAfterTexturedKeepsTheTexture) {
    // A 1x1 RGB image, enough for the Scene constructor to load a texture under this path.
    writeTgaRgb("wood.tga", 1, 1, {200, 100, 50});
    auto scene = makeScene(makeNode(aiMatrix4x4()), {}, {makeMaterial({"wood.tga"}), makeMaterial()});
    Scene loaded(scene.get());
    // textureByPath is keyed by the path exactly as it appears in the material, and the entry
    // holds the GL texture name created at load.
    const GLuint wood = loaded.textureByPath.at("wood.tga")->textureName;
    // Starting unbound and disabled proves that the first applyMaterial both binds and enables.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);

    loaded.applyMaterial(scene->mMaterials[0]);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), static_cast<GLint>(wood));

    // Texturing is switched off behind the scene's back. Re-applying the same material must enable
    // it again, not skip work because the texture is already bound.
    glDisable(GL_TEXTURE_2D);
    loaded.applyMaterial(scene->mMaterials[0]);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "a textured material enables texturing again";

    loaded.applyMaterial(scene->mMaterials[1]);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), static_cast<GLint>(wood));
}

// A diffuse texture path that was never loaded is ignored. Nothing is bound or enabled, and the
// cache is not grown.
TEST_F(MaterialTest, TexturePathMissingFromTheCacheLeavesTheTextureState) {
    writeTgaRgb("wood.tga", 1, 1, {200, 100, 50});
    auto scene = makeScene(makeNode(aiMatrix4x4()), {}, {makeMaterial({"wood.tga"})});
    Scene loaded(scene.get());
    // The entry count is recorded so that a lookup which inserts a default entry for an unknown
    // path fails the last check.
    const std::size_t entries = loaded.textureByPath.size();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);

    aiMaterial stranger;
    const aiString path("elsewhere.tga");
    // AI_MATKEY_TEXTURE_DIFFUSE(0) supplies the key, the diffuse texture type and slot 0, which is
    // where the textured materials built by makeMaterial keep their path.
    stranger.AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
    loaded.applyMaterial(&stranger);

    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(loaded.textureByPath.size(), entries) << "the lookup must not add entries";
}

}  // namespace
