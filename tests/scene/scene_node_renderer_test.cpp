// The node renderer seen through GL feedback: primitives, per-vertex attributes, the lighting
// switches per mesh, node matrices and scale, tree order, deep trees and malformed indices.
#include "scene/scene.h"
#include "tests/support/gl_feedback.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scene_builder.h"
#include "tests/support/working_directory.h"

#include <GL/gl.h>
#include <assimp/material.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <functional>
#include <string>
#include <vector>

namespace {

// Passed to captureFeedback for every draw in this file.
constexpr float extent = 64.0f;

using Point = std::array<float, 3>;

// Row-major 4x4 in double, to compute where a vertex should land independently of the renderer.
struct Affine {
    // Starts as identity, so a default-constructed Affine is the neutral element of the product.
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // aiMatrix4x4 is row-major with its translation in the fourth column (a4, b4, c4), so the copy
    // is element for element.
    static Affine from(const aiMatrix4x4& source) {
        Affine result;
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) result.m[r][c] = source[r][c];
        return result;
    }
    // Scales only the 3x3 diagonal and keeps the translation column at zero. Placed to the right
    // of a node's matrix, it shrinks or grows what lies below the node without moving the node's
    // own offset.
    static Affine scaling(double s) {
        Affine result;
        for (int i = 0; i < 3; ++i) result.m[i][i] = s;
        return result;
    }
    // A plain row-by-column product in double, used as the reference for where the renderer's
    // single-precision matrices should place a vertex.
    Affine operator*(const Affine& other) const {
        Affine result;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                result.m[r][c] = 0;
                for (int k = 0; k < 4; ++k) result.m[r][c] += m[r][k] * other.m[k][c];
            }
        return result;
    }
    // Treats v as a point with w = 1 and drops the bottom row. Projection never applies to these
    // matrices.
    Point apply(const aiVector3D& v) const {
        Point p{};
        for (int r = 0; r < 3; ++r) {
            p[r] = static_cast<float>(m[r][0] * v.x + m[r][1] * v.y + m[r][2] * v.z + m[r][3]);
        }
        return p;
    }
};

// RotationZ takes radians, hence the conversion. Writing a4, b4 and c4 afterwards adds the offset
// after the rotation.
aiMatrix4x4 rotationZ(float degrees, const aiVector3D& offset) {
    aiMatrix4x4 matrix;
    aiMatrix4x4::RotationZ(degrees * 3.14159265f / 180.0f, matrix);
    matrix.a4 = offset.x;
    matrix.b4 = offset.y;
    matrix.c4 = offset.z;
    return matrix;
}

// Each point gets its own single-index face, so it is drawn as a GL point and the feedback holds
// one primitive per point, in vertex order.
aiMesh* pointMesh(const std::vector<aiVector3D>& points, unsigned material = 0) {
    MeshParts parts;
    parts.positions = points;
    for (unsigned i = 0; i < points.size(); ++i) parts.faces.push_back({i});
    parts.material = material;
    return makeMesh(parts);
}

void expectNear(const Point& actual, const Point& expected, float tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " coordinate " << i;
    }
}

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

class NodeRendererTest : public ::testing::Test {
protected:
    // The model-view starts at identity, so the feedback positions are exactly the node matrices
    // applied to the mesh vertices.
    void SetUp() override {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Loads the scene and draws its root, as a frame would, returning what GL emitted.
    std::vector<FeedbackPrimitive> draw(std::unique_ptr<aiScene> scene, float scale = 1.0f) {
        // The aiScene and the Scene built from it are both held by the fixture so they outlive the
        // capture. A later call in the same test replaces both.
        owned = std::move(scene);
        loaded = std::make_unique<Scene>(owned.get());
        // The scale reaches drawNode at the root only. What it does further down is covered by
        // ScaleCompoundsWithDepthAndLeavesTranslations.
        return captureFeedback(extent, [&] { loaded->drawNode(scale, owned->mRootNode); });
    }

    // Flattens every primitive's vertices in emission order. Point meshes give one position per
    // point.
    static std::vector<Point> positions(const std::vector<FeedbackPrimitive>& primitives) {
        std::vector<Point> points;
        for (const auto& primitive : primitives)
            for (const auto& vertex : primitive.vertices) points.push_back(vertex.position);
        return points;
    }

    GlTestContext context;
    TemporaryWorkingDirectory directory;
    std::unique_ptr<aiScene> owned;
    std::unique_ptr<Scene> loaded;
};

TEST(Matrix4, ProductSumsEachElementLeftToRightInSinglePrecision) {
    // Row (1e8, 1, -1e8, 1) times a column of ones: left to right gives ((1e8 + 1) - 1e8) + 1 = 1
    // in single precision; any other grouping gives 0.
    Matrix4 left(1e8f, 1.0f, -1e8f, 1.0f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // The first column is all ones and the rest is identity. So product.a1 is the row sum (1e8 + 1
    // - 1e8 + 1), while product.a2 picks out the row's second element, 1.
    Matrix4 ones(1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1);
    Matrix4 product = left;
    product *= ones;
    EXPECT_EQ(product.a1, 1.0f);
    EXPECT_EQ(product.a2, 1.0f);

    // All the products are small integers and exact in float. For example, the top-left entry is
    // 1x1 + 2x5 + 3x9 + 4x13 = 90. This checks the ordinary row-by-column result when the matrix
    // is multiplied by itself in place.
    Matrix4 square(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    square *= square;
    EXPECT_EQ(square, Matrix4(90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484,
                              542, 600));
}

// Texture coordinates count only when set 0 exists and the mesh has at least one vertex. A set
// with zero vertices is treated as absent.
TEST(HasTextureCoords, NeedsTheFirstSetAndVertices) {
    struct Case {
        const char* name;
        bool uvs;
        unsigned vertices;
        bool expected;
    };
    for (const Case c : {Case{"set and vertices", true, 3, true}, Case{"no set", false, 3, false},
                         Case{"no vertices", true, 0, false}}) {
        SCOPED_TRACE(c.name);
        aiMesh mesh;
        aiVector3D uv[3];
        mesh.mTextureCoords[0] = c.uvs ? uv : nullptr;
        mesh.mNumVertices = c.vertices;
        EXPECT_EQ(hasTextureCoords(&mesh), c.expected);
        // Cleared before the mesh is destroyed, because aiMesh's destructor deletes its coordinate
        // arrays and uv lives on the stack.
        mesh.mTextureCoords[0] = nullptr;
    }
}

// The drawn corners as whole numbers: a point is one corner, a line an unordered pair.
using Outline = std::multiset<std::vector<int>>;

// Rounds every coordinate and sorts the corners, so a line compares equal whichever end came
// first. For example, (4,0,0)-(0,0,0) becomes {0,0,0,4,0,0}.
std::vector<int> rounded(const std::vector<Point>& points) {
    std::vector<std::array<int, 3>> corners;
    for (const Point& p : points) {
        corners.push_back({static_cast<int>(std::lround(p[0])), static_cast<int>(std::lround(p[1])),
                           static_cast<int>(std::lround(p[2]))});
    }
    std::sort(corners.begin(), corners.end());
    std::vector<int> flat;
    for (const auto& corner : corners) flat.insert(flat.end(), corner.begin(), corner.end());
    return flat;
}

// One multiset entry per primitive, so the order of the primitives does not matter, but their
// count does.
Outline outline(const std::vector<FeedbackPrimitive>& primitives) {
    Outline drawn;
    for (const auto& primitive : primitives) {
        std::vector<Point> points;
        for (const auto& vertex : primitive.vertices) points.push_back(vertex.position);
        drawn.insert(rounded(points));
    }
    return drawn;
}

// A point, a line, or the closed outline of a polygon through the face's corners.
Outline expectedOutline(const std::vector<aiVector3D>& corners, const std::vector<unsigned>& face) {
    // Indices wrap modulo the face size, so at(n) is corner 0 again and the last edge closes the
    // polygon.
    const auto at = [&](unsigned i) {
        const aiVector3D& v = corners[face[i % face.size()]];
        return Point{v.x, v.y, v.z};
    };
    Outline expected;
    if (face.size() == 1) expected.insert(rounded({at(0)}));
    if (face.size() == 2) expected.insert(rounded({at(0), at(1)}));
    // A face of n > 2 corners gives n edges: {0,1,2} gives 0-1, 1-2 and 2-0. An empty face adds
    // nothing, matching a draw that emits no primitives.
    for (unsigned i = 0; face.size() > 2 && i < face.size(); ++i) expected.insert(rounded({at(i), at(i + 1)}));
    return expected;
}

struct PrimitiveCase {
    std::vector<unsigned> face;
    std::vector<GLenum> tokens;  // in wireframe, a polygon shows as its outline
};

// Wireframe mode turns filled polygons into their outline in feedback. Each face size then shows
// as points, a line, or n line tokens, while an empty face draws nothing.
TEST_F(NodeRendererTest, FaceIndexCountChoosesThePrimitive) {
    const std::vector<aiVector3D> corners{{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {2, 5, 0}, {-1, 3, 0}};
    const PrimitiveCase cases[] = {
        {{}, {}},
        {{2}, {GL_POINT_TOKEN}},
        {{0, 3}, {GL_LINE_TOKEN}},
        {{0, 1, 2}, {GL_LINE_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN}},
        {{0, 1, 2, 3, 4},
         {GL_LINE_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN}},
    };
    for (const PrimitiveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.face.size() << " indices");
        MeshParts parts;
        parts.positions = corners;
        parts.faces = {c.face};
        aiMaterial* wireframe = makeMaterial();
        const int on = 1;
        // Any nonzero wireframe value selects GL_LINE. See the material test.
        wireframe->AddProperty(&on, 1, "$mat.wireframe", 0, 0);
        const auto primitives =
            draw(makeScene(makeNode(aiMatrix4x4(), {0}), {makeMesh(parts)}, {wireframe}));
        std::vector<GLenum> tokens;
        for (const auto& primitive : primitives) {
            // A reset only restarts the line stipple.
            tokens.push_back(primitive.token == GL_LINE_RESET_TOKEN ? GL_LINE_TOKEN : primitive.token);
        }
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(outline(primitives), expectedOutline(corners, c.face));
        // The error flag is checked per case, so a malformed draw shows up in the case that caused
        // it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

struct TexCoordCase {
    const char* name;
    bool normals;
    bool uvs;
    std::array<float, 2> expected;
};

// With normals, uv (0.25, 0.75) is emitted as (0.25, 1 - 0.75 = 0.25), and the third uv component
// is dropped. Without either normals or uvs, no coordinate is sent and the current one stays.
TEST_F(NodeRendererTest, TextureCoordinatesAreFlippedAndNeedNormals) {
    const TexCoordCase cases[] = {
        {"normals and uvs", true, true, {0.25f, 0.25f}},
        {"uvs without normals", false, true, {0.9f, 0.8f}},
        {"normals without uvs", true, false, {0.9f, 0.8f}},
    };
    for (const TexCoordCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshParts parts;
        parts.positions = {{1, 2, 3}};
        parts.faces = {{0}};
        if (c.normals) parts.normals = {{0, 0, 1}};
        if (c.uvs) parts.uvs = {{0.25f, 0.75f, 0.5f}};
        // A distinctive current texture coordinate, so a vertex that receives none shows (0.9,
        // 0.8) in feedback.
        glTexCoord2f(0.9f, 0.8f);
        const auto primitives = draw(makeScene(makeNode(aiMatrix4x4(), {0}), {makeMesh(parts)}, {makeMaterial()}));
        // The single point face yields exactly one primitive.
        ASSERT_EQ(primitives.size(), 1u);
        EXPECT_FLOAT_EQ(primitives[0].vertices[0].texture[0], c.expected[0]);
        EXPECT_FLOAT_EQ(primitives[0].vertices[0].texture[1], c.expected[1]);
    }
}

TEST_F(NodeRendererTest, LightingAndColourMaterialFollowEachMesh) {
    // Light 0 shines along the normal; material diffuse 0.5 and no ambient, so a lit vertex is
    // 0.5 grey, and a lit coloured vertex is its colour x (1 + 0.2 global ambient).
    glEnable(GL_LIGHT0);
    aiMaterial* material = makeMaterial();
    const aiColor4D diffuse(0.5f, 0.5f, 0.5f, 1.0f);
    const aiColor4D ambient(0.0f, 0.0f, 0.0f, 1.0f);
    material->AddProperty(&diffuse, 1, "$clr.diffuse", 0, 0);
    material->AddProperty(&ambient, 1, "$clr.ambient", 0, 0);

    const std::vector<aiColor4D> colours{{0.1f, 0.2f, 0.3f, 0.9f}, {0.6f, 0.5f, 0.4f, 0.8f}};
    auto mesh = [&](bool normals, bool coloured) {
        MeshParts parts;
        parts.positions = {{0, 0, 0}, {1, 1, 1}};
        parts.faces = {{0}, {1}};
        if (normals) parts.normals = {{0, 0, 1}, {0, 0, 1}};
        if (coloured) parts.colours = colours;
        return makeMesh(parts);
    };
    // The existing 1.2 factor applies to RGB only. Alpha is passed through unchanged.
    const auto lit = [](const aiColor4D& c) {
        return std::array<float, 4>{1.2f * c.r, 1.2f * c.g, 1.2f * c.b, c.a};
    };
    const std::array<float, 4> grey{0.5f, 0.5f, 0.5f, 1.0f};
    // The last mesh has neither normals nor colours, so it is unlit and sends no colour. Its
    // vertices take the current colour, which the lit-and-coloured mesh before it left at
    // colours[1].
    const std::array<float, 4> last{colours[1].r, colours[1].g, colours[1].b, colours[1].a};
    const std::vector<std::array<float, 4>> expected{
        grey, grey,                                                   // normals only: lit
        {0.1f, 0.2f, 0.3f, 0.9f}, {0.6f, 0.5f, 0.4f, 0.8f},          // colours only: unlit
        lit(colours[0]), lit(colours[1]),                             // both: lit by colour
        last, last,                                                   // neither: last colour sent
    };

    // The four meshes are drawn in this order on one node. Each has two point faces, so there are
    // eight primitives in total, matching expected.
    const auto primitives = draw(makeScene(makeNode(aiMatrix4x4(), {0, 1, 2, 3}),
                                           {mesh(true, false), mesh(false, true), mesh(true, true),
                                            mesh(false, false)},
                                           {material}));
    ASSERT_EQ(primitives.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(primitives[i].vertices[0].colour[k], expected[i][k], 1e-5f)
                << "vertex " << i << " component " << k;
        }
    }
    // The draw leaves both lighting and colour material disabled, whatever the last mesh needed.
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
}

// The existing row comments trace through Affine::apply. For example, (0,1,0) lands at x' = -2 + 3
// = 1, y' = -4 and z' = 5.
TEST_F(NodeRendererTest, UnitScaleUsesTheNodeTransformation) {
    aiMatrix4x4 transform(0.0f, -2.0f, 0.0f, 3.0f,   // x' = -2y + 3
                          1.0f, 0.0f, 0.5f, -4.0f,   // y' = x + 0.5z - 4
                          0.0f, 0.0f, 3.0f, 5.0f,    // z' = 3z + 5
                          0.0f, 0.0f, 0.0f, 1.0f);
    // The origin and the three unit axes, so each column of the matrix, translation included, is
    // checked separately.
    const std::vector<aiVector3D> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const auto primitives = draw(makeScene(makeNode(transform, {0}), {pointMesh(points)}, {makeMaterial()}));
    const auto drawn = positions(primitives);
    ASSERT_EQ(drawn.size(), points.size());
    const Affine expected = Affine::from(transform);
    for (size_t i = 0; i < points.size(); ++i) {
        expectNear(drawn[i], expected.apply(points[i]), 1e-4f, "point " + std::to_string(i));
    }
}

struct ScaleCase {
    float scale;
    int depth;
};

// Every level multiplies in its own transform, then the scale. The vertex is therefore scaled by
// scale to the power (depth + 1), while level d's translation is scaled only by the levels above
// it. For depth 0 and scale 2, translation(0,1,-0.25) then scaling 2 takes (1,-1,0.5) to
// (2,-1,0.75).
TEST_F(NodeRendererTest, ScaleCompoundsWithDepthAndLeavesTranslations) {
    const ScaleCase cases[] = {{1.0f, 2}, {2.0f, 0}, {2.0f, 1}, {2.0f, 3}, {0.5f, 2}};
    const aiVector3D vertex(1.0f, -1.0f, 0.5f);
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " depth " << c.depth);
        // A chain of translated nodes; only the deepest carries the mesh.
        aiNode* node = nullptr;
        Affine expected;
        std::vector<aiMatrix4x4> transforms;
        // Offsets differ per level, so a level that is skipped or applied twice moves the point.
        for (int d = 0; d <= c.depth; ++d) transforms.push_back(translation(0.5f * d, 1.0f, -0.25f));
        // Built deepest first. Each new node gets the previous one as its only child, and the
        // bottom node alone references mesh 0.
        for (int d = c.depth; d >= 0; --d) {
            node = makeNode(transforms[d], d == c.depth ? std::vector<unsigned>{0} : std::vector<unsigned>{},
                            node ? std::vector<aiNode*>{node} : std::vector<aiNode*>{});
        }
        for (int d = 0; d <= c.depth; ++d) {
            // For depth 3 and scale 2, the vertex is multiplied by 2^4 = 16, and level 3's x
            // offset of 1.5 is multiplied by 2^3 = 8.
            expected = expected * Affine::from(transforms[d]) * Affine::scaling(c.scale);
        }
        const auto drawn = positions(draw(makeScene(node, {pointMesh({vertex})}, {makeMaterial()}), c.scale));
        ASSERT_EQ(drawn.size(), 1u);
        expectNear(drawn[0], expected.apply(vertex), 1e-4f, "vertex");
    }
}

TEST_F(NodeRendererTest, ChildrenFollowTheirParentsMeshesInsideItsTransformation) {
    aiNode* child = makeNode(translation(0, 5, 0), {1});
    // The root draws meshes 0 and 2 before visiting the child. The child then adds (0,5,0) on top
    // of the root's (10,0,0), so mesh 1's (0,0,2) lands at (10,5,2) and comes last.
    aiNode* root = makeNode(translation(10, 0, 0), {0, 2}, {child});
    const auto drawn = positions(draw(makeScene(root,
                                                {pointMesh({{1, 0, 0}}), pointMesh({{0, 0, 2}}),
                                                 pointMesh({{0, 0, 3}})},
                                                {makeMaterial()})));
    ASSERT_EQ(drawn.size(), 3u);
    expectNear(drawn[0], {11, 0, 0}, 1e-4f, "parent's first mesh");
    expectNear(drawn[1], {10, 0, 3}, 1e-4f, "parent's second mesh");
    expectNear(drawn[2], {10, 5, 2}, 1e-4f, "child's mesh");
}

// A chain deeper than GL's model-view stack. Every level carries a point at its origin and, after
// the rest of the chain, a leaf one unit above it: the leaf needs its parent's matrix back.
struct ChainCase {
    // length is the number of chain levels built. drawnLevels is how many of them the test expects
    // to see drawn.
    const char* name;
    int length;
    int pushedBefore;  // matrices already on the stack, as the frame's own push
    int drawnLevels;
};

TEST_F(NodeRendererTest, DeepChainsDrawInPlaceAndKeepTheStackBalanced) {
    const ChainCase cases[] = {
        {"100 levels from the base", 100, 0, 100},
        {"100 levels inside a frame", 100, 1, 100},
        {"2000 levels stop at 1024", 2000, 1, 1024},
    };
    const aiMatrix4x4 leafLift = translation(0, 0, 1);
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<aiMatrix4x4> transforms;
        for (int d = 0; d < c.length; ++d) {
            // A 7 degree turn plus a small x step at every level, with z cycling through 0, 0.01
            // and 0.02, so each level's origin lands somewhere different.
            transforms.push_back(rotationZ(7.0f, aiVector3D(0.2f, 0.0f, 0.01f * (d % 3))));
        }
        aiNode* node = nullptr;
        for (int d = c.length - 1; d >= 0; --d) {
            // Every level holds mesh 0 and has two children: the rest of the chain first, then a
            // leaf lifted one unit. The leaf is visited only after the whole deeper chain returns,
            // so it needs this level's matrix restored.
            std::vector<aiNode*> children{makeNode(leafLift, {0})};
            if (node) children.insert(children.begin(), node);
            node = makeNode(transforms[d], {0}, children);
        }
        for (int i = 0; i < c.pushedBefore; ++i) glPushMatrix();
        // Column-major, so elements 12 to 14 form the translation (1,2,3). This is why the
        // expected placement starts from translation(1,2,3) and why those elements are checked
        // after the draw.
        glLoadMatrixf(std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}.data());
        // The depth is recorded after the frame's own pushes, so the draw must return the stack to
        // exactly this depth even when the chain is cut.
        const GLint depthBefore = integerState(GL_MODELVIEW_STACK_DEPTH);

        const auto drawn = positions(draw(makeScene(node, {pointMesh({{0, 0, 0}})}, {makeMaterial()})));

        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), depthBefore);
        std::array<float, 16> after{};
        glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
        EXPECT_EQ(after[12], 1.0f);
        EXPECT_EQ(after[13], 2.0f);
        EXPECT_EQ(after[14], 3.0f);

        // Chain points top down, then the leaves bottom up; the deepest drawn level has no leaf
        // when the chain is cut there.
        std::vector<Point> expected;
        std::vector<Point> leaves;
        // Built in double from the same matrices, so the reference keeps up with the 2000-level
        // chain. The 1e-3 tolerance absorbs the single-precision drift of the renderer.
        Affine placed = Affine::from(translation(1, 2, 3));
        for (int d = 0; d < c.drawnLevels; ++d) {
            placed = placed * Affine::from(transforms[d]);
            expected.push_back(placed.apply(aiVector3D(0, 0, 0)));
            // Every drawn level gets its leaf, except the deepest drawn level when the chain is
            // cut there (drawnLevels < length).
            if (d + 1 < c.drawnLevels || c.drawnLevels == c.length) {
                leaves.push_back((placed * Affine::from(leafLift)).apply(aiVector3D(0, 0, 0)));
            }
        }
        // Leaves come after all the chain points, deepest first, because each leaf is emitted only
        // as its level unwinds.
        expected.insert(expected.end(), leaves.rbegin(), leaves.rend());
        ASSERT_EQ(drawn.size(), expected.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            expectNear(drawn[i], expected[i], 1e-3f, "point " + std::to_string(i));
        }
        // Restores the stack and matrix for the next case, which pushes and loads its own.
        for (int i = 0; i < c.pushedBefore; ++i) glPopMatrix();
        glLoadIdentity();
    }
}

struct BadIndexCase {
    const char* name;
    std::function<void(aiScene&)> spoil;
    // True when the spoiled mesh still draws its intact second face, the single point at (0,3,0).
    bool otherFaceDrawn;  // the spoiled mesh's intact face
};

TEST_F(NodeRendererTest, MalformedReferencesAreSkippedAndTheRestDraws) {
    // Mesh 0 is good and always drawn; mesh 1 is spoiled in each case's own way.
    const BadIndexCase cases[] = {
        {"mesh reference past the end", [](aiScene& s) { s.mRootNode->mMeshes[1] = 7; }, false},
        {"null mesh", [](aiScene& s) { delete s.mMeshes[1]; s.mMeshes[1] = nullptr; }, false},
        {"material index past the end", [](aiScene& s) { s.mMeshes[1]->mMaterialIndex = 3; }, false},
        {"vertex index past the end", [](aiScene& s) { s.mMeshes[1]->mFaces[0].mIndices[1] = 2; }, true},
        {"null index array", [](aiScene& s) {
             // Only the first face, the two-index line, loses its indices. The second face, a
             // single point, stays intact and is still drawn.
             aiFace& face = s.mMeshes[1]->mFaces[0];
             delete[] face.mIndices;
             face.mIndices = nullptr;
         }, true},
        {"null position array", [](aiScene& s) {
             // Without positions nothing of the mesh is drawn, not even its intact point face.
             delete[] s.mMeshes[1]->mVertices;
             s.mMeshes[1]->mVertices = nullptr;
         }, false},
    };
    for (const BadIndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshParts spoiled;
        spoiled.positions = {{0, 3, 0}, {0, 4, 0}};
        spoiled.faces = {{0, 1}, {0}};
        // The node draws mesh 0, then the spoiled mesh, then mesh 0 again. The second (1,0,0)
        // shows that drawing carries on after a skipped or partly skipped mesh.
        auto scene = makeScene(makeNode(aiMatrix4x4(), {0, 1, 0}),
                               {pointMesh({{1, 0, 0}}), makeMesh(spoiled)}, {makeMaterial()});
        c.spoil(*scene);
        // The scene is spoiled before it is loaded, so the Scene constructor meets the malformed
        // references too.
        const auto drawn = positions(draw(std::move(scene)));
        std::vector<Point> expected{{1, 0, 0}};
        // The malformed line face contributes nothing in every case. Only the intact point face
        // can appear between the two good points.
        if (c.otherFaceDrawn) expected.push_back({0, 3, 0});
        expected.push_back({1, 0, 0});
        ASSERT_EQ(drawn.size(), expected.size());
        for (size_t i = 0; i < drawn.size(); ++i) expectNear(drawn[i], expected[i], 1e-4f, "point");
    }
}

}  // namespace
