/*
 * Builds the meshes the scene writer stores. Each public function feeds corners to a MeshBuilder,
 * which rounds positions, unit normals, texture coordinates and colours to fixed binary steps,
 * appends them to the mesh's arrays and hands back the vertex index to use in polygons. Flat-faced
 * shapes such as the box, column, ledge and crystal give each face its own corner vertices so
 * normals stay per face, while the torus and shaft build one grid whose vertices are shared by
 * neighbouring quads. result() moves the mesh out, so it is called once, after the last polygon.
 */
#include "tools/show/shapes.h"

#include <cmath>

namespace {

constexpr float pi = 3.14159265f;

// Values are rounded to binary fractions, which the scene file holds in few digits.
constexpr float positionStep = 1.0f / 8.0f;
constexpr float normalStep = 1.0f / 32.0f;
constexpr float uvStep = 1.0f / 128.0f;
constexpr float colourStep = 1.0f / 32.0f;

// Snaps to the nearest multiple of step: 0.3 with positionStep 0.125 gives 0.3 / 0.125 = 2.4,
// rounded to 2, so 0.25.
float rounded(float v, float step) { return std::round(v / step) * step; }

Vec3 difference(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

Vec3 normalised(Vec3 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Appends vertices with rounded values and polygons over them.
class MeshBuilder {
public:
    explicit MeshBuilder(int material) { mesh.material = material; }

    // Each shape uses one vertex kind throughout, which keeps positions, normals, uvs and colours
    // index-aligned.
    int uvVertex(Vec3 p, Vec3 n, Vec2 uv) {
        addPositionAndNormal(p, n);
        mesh.uvs.push_back({rounded(uv[0], uvStep), rounded(uv[1], uvStep)});
        return last();
    }

    int plainVertex(Vec3 p, Vec3 n) {
        addPositionAndNormal(p, n);
        return last();
    }

    int colourVertex(Vec3 p, Vec3 n, Colour c) {
        addPositionAndNormal(p, n);
        mesh.colours.push_back({rounded(c[0], colourStep), rounded(c[1], colourStep), rounded(c[2], colourStep), 1.0f});
        return last();
    }

    // Reuses uvVertex, then adds the colour, so the returned index is the one uvVertex already
    // used.
    int uvColourVertex(Vec3 p, Vec3 n, Vec2 uv, Colour c) {
        uvVertex(p, n, uv);
        mesh.colours.push_back({rounded(c[0], colourStep), rounded(c[1], colourStep), rounded(c[2], colourStep), 1.0f});
        return last();
    }

    void polygon(std::vector<int> corners) { mesh.polygons.push_back(std::move(corners)); }

    Mesh result() { return std::move(mesh); }

private:
    void addPositionAndNormal(Vec3 p, Vec3 n) {
        mesh.positions.push_back(
            {rounded(p[0], positionStep), rounded(p[1], positionStep), rounded(p[2], positionStep)});
        // Normalising here lets callers pass any nonzero direction, as crystalMesh and ledgeMesh
        // do; after rounding the length is only close to 1.
        const Vec3 unit = normalised(n);
        mesh.normals.push_back(
            {rounded(unit[0], normalStep), rounded(unit[1], normalStep), rounded(unit[2], normalStep)});
    }

    int last() const { return static_cast<int>(mesh.positions.size()) - 1; }

    Mesh mesh;
};

// The six faces of a box as (normal, right, up) triples.
struct BoxFace {
    Vec3 normal, right, up;
};

// For every face right × up equals normal, so corners taken in the order (-,-), (+,-), (+,+),
// (-,+) along right and up run counter-clockwise seen from outside.
const BoxFace boxFaces[6] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

}  // namespace

Mesh panelMesh(float width, float height, Vec2 uvLow, Vec2 uvHigh, int material) {
    MeshBuilder builder(material);
    const float x = width * 0.5f, y = height * 0.5f;
    const Vec3 n{0, 0, 1};
    // Corners run counter-clockwise seen from +Z; the two mixed corners combine one component from
    // each of uvLow and uvHigh.
    builder.polygon({builder.uvVertex({-x, -y, 0}, n, uvLow), builder.uvVertex({x, -y, 0}, n, {uvHigh[0], uvLow[1]}),
                     builder.uvVertex({x, y, 0}, n, uvHigh), builder.uvVertex({-x, y, 0}, n, {uvLow[0], uvHigh[1]})});
    return builder.result();
}

Mesh solidBoxMesh(Vec3 size, int material) {
    MeshBuilder builder(material);
    for (const BoxFace& face : boxFaces) {
        std::vector<int> corners;
        for (int k = 0; k < 4; ++k) {
            const float a = (k == 1 || k == 2) ? 1.0f : -1.0f;
            const float b = k >= 2 ? 1.0f : -1.0f;
            Vec3 p;
            // Corner = half size times (normal + a·right + b·up): size (2, 4, 6) on the +Z face at
            // k = 2 gives (1, 2, 3).
            for (int i = 0; i < 3; ++i) p[i] = 0.5f * size[i] * (face.normal[i] + a * face.right[i] + b * face.up[i]);
            corners.push_back(builder.plainVertex(p, face.normal));
        }
        builder.polygon(corners);
    }
    return builder.result();
}

Mesh torusMesh(float radius, float tube, int segments, int sides, float uRepeat, int material) {
    MeshBuilder builder(material);
    // Inclusive bounds repeat the first column and row at u = 1 and v = 1 so the texture can wrap
    // without a seam; the grid has (segments + 1) × (sides + 1) vertices.
    for (int i = 0; i <= segments; ++i) {
        const float u = static_cast<float>(i) / segments;
        const float a = u * 2.0f * pi;
        for (int j = 0; j <= sides; ++j) {
            const float v = static_cast<float>(j) / sides;
            const float b = v * 2.0f * pi;
            // Points from the tube's centre line out through the vertex.
            const Vec3 n{std::cos(b) * std::sin(a), std::sin(b), std::cos(b) * std::cos(a)};
            const float r = radius + tube * std::cos(b);
            builder.uvVertex({r * std::sin(a), tube * std::sin(b), r * std::cos(a)}, n, {u * uRepeat, v});
        }
    }
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            // row and next are the first indices of rings i and i + 1 of the grid.
            const int row = i * (sides + 1), next = (i + 1) * (sides + 1);
            builder.polygon({row + j, next + j, next + j + 1, row + j + 1});
        }
    return builder.result();
}

Mesh columnMesh(float radius, float height, int sides, int material) {
    MeshBuilder builder(material);
    const float h = height * 0.5f;
    for (int i = 0; i < sides; ++i) {
        // Each side is flat: one normal at the middle angle and four vertices of its own.
        const float a0 = 2.0f * pi * i / sides, a1 = 2.0f * pi * (i + 1) / sides;
        const float middle = (a0 + a1) * 0.5f;
        const Vec3 n{std::sin(middle), 0, std::cos(middle)};
        const float u0 = static_cast<float>(i) / sides, u1 = static_cast<float>(i + 1) / sides;
        const Vec3 p0{radius * std::sin(a0), 0, radius * std::cos(a0)};
        const Vec3 p1{radius * std::sin(a1), 0, radius * std::cos(a1)};
        builder.polygon(
            {builder.uvVertex({p0[0], -h, p0[2]}, n, {u0, 0}), builder.uvVertex({p1[0], -h, p1[2]}, n, {u1, 0}),
             builder.uvVertex({p1[0], h, p1[2]}, n, {u1, 1}), builder.uvVertex({p0[0], h, p0[2]}, n, {u0, 1})});
    }
    for (float side : {-1.0f, 1.0f}) {
        std::vector<int> cap;
        for (int i = 0; i < sides; ++i) {
            // The bottom cap lists its corners in reverse so that it, like the top, winds
            // counter-clockwise seen from outside.
            const int k = side > 0 ? i : sides - 1 - i;
            const float a = 2.0f * pi * k / sides;
            // Caps map to a circle of radius 0.25 around the texture's centre.
            cap.push_back(builder.uvVertex({radius * std::sin(a), side * h, radius * std::cos(a)}, {0, side, 0},
                                           {0.5f + 0.25f * std::sin(a), 0.5f + 0.25f * std::cos(a)}));
        }
        builder.polygon(cap);
    }
    return builder.result();
}

Mesh discMesh(float radius, int segments, int material) {
    MeshBuilder builder(material);
    const Vec3 n{0, 0, 1};
    const int centre = builder.uvVertex({0, 0, 0}, n, Vec2{0.5f, 0.5f});
    std::vector<int> rim;
    for (int i = 0; i < segments; ++i) {
        const float a = 2.0f * pi * i / segments;
        rim.push_back(builder.uvVertex({radius * std::cos(a), radius * std::sin(a), 0}, n,
                                       Vec2{0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}));
    }
    // The modulo closes the last fan triangle back on the first rim vertex.
    for (int i = 0; i < segments; ++i) builder.polygon({centre, rim[i], rim[(i + 1) % segments]});
    return builder.result();
}

Mesh shaftMesh(float radius, float yLow, float yHigh, int segments, int rows, float uRepeat, float vTile,
               Colour (*colourAt)(float y), int material) {
    MeshBuilder builder(material);
    for (int row = 0; row <= rows; ++row) {
        // Row 0 lies at yLow and row `rows` at yHigh; rows must be positive.
        const float y = yLow + (yHigh - yLow) * row / rows;
        const Colour colour = colourAt(y);
        for (int i = 0; i <= segments; ++i) {
            const float u = static_cast<float>(i) / segments;
            const float a = u * 2.0f * pi;
            // Normals point at the axis, and the quads below wind counter-clockwise seen from
            // there, since the tube is seen from inside. v comes from the absolute height, so y =
            // 3 with vTile 2 gives v = 1.5 whatever yLow is.
            builder.uvColourVertex({radius * std::sin(a), y, radius * std::cos(a)}, {-std::sin(a), 0, -std::cos(a)},
                                   {u * uRepeat, y / vTile}, colour);
        }
    }
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i < segments; ++i) {
            const int low = row * (segments + 1), high = (row + 1) * (segments + 1);
            builder.polygon({low + i, high + i, high + i + 1, low + i + 1});
        }
    return builder.result();
}

Mesh ledgeMesh(float innerRadius, float outerRadius, float lip, int segments, Colour colour, int material) {
    MeshBuilder builder(material);
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2.0f * pi * i / segments, a1 = 2.0f * pi * (i + 1) / segments;
        const Vec3 in0{std::sin(a0), 0, std::cos(a0)}, in1{std::sin(a1), 0, std::cos(a1)};
        const auto at = [](Vec3 direction, float r, float y) { return Vec3{direction[0] * r, y, direction[2] * r}; };
        const Vec3 down{0, -1, 0};
        builder.polygon({builder.colourVertex(at(in0, innerRadius, 0), down, colour),
                         builder.colourVertex(at(in1, innerRadius, 0), down, colour),
                         builder.colourVertex(at(in1, outerRadius, 0), down, colour),
                         builder.colourVertex(at(in0, outerRadius, 0), down, colour)});
        // The negated sum of the two edge directions points at the axis midway along the segment;
        // it is not unit length, and the builder normalises it.
        const Vec3 inward{-(in0[0] + in1[0]), 0, -(in0[2] + in1[2])};
        builder.polygon({builder.colourVertex(at(in0, innerRadius, 0), inward, colour),
                         builder.colourVertex(at(in0, innerRadius, lip), inward, colour),
                         builder.colourVertex(at(in1, innerRadius, lip), inward, colour),
                         builder.colourVertex(at(in1, innerRadius, 0), inward, colour)});
    }
    return builder.result();
}

Mesh crystalMesh(float width, float height, Colour top, Colour bottom, int material) {
    MeshBuilder builder(material);
    const float w = width * 0.5f, h = height * 0.5f;
    const Vec3 waist[4] = {{w, 0, 0}, {0, 0, w}, {-w, 0, 0}, {0, 0, -w}};
    // Waist vertices take the average of the two tip colours, alpha 1.
    const Colour waistColour{(top[0] + bottom[0]) * 0.5f, (top[1] + bottom[1]) * 0.5f, (top[2] + bottom[2]) * 0.5f,
                             1.0f};
    for (int i = 0; i < 4; ++i) {
        for (float side : {1.0f, -1.0f}) {
            // Counter-clockwise seen from outside.
            const Vec3 a = side > 0 ? waist[(i + 1) % 4] : waist[i];
            const Vec3 b = side > 0 ? waist[i] : waist[(i + 1) % 4];
            const Vec3 tip{0, side * h, 0};
            // The cross product of the two edges from a follows the winding a, b, tip, so the
            // normal points outward; the builder normalises it.
            const Vec3 n = cross(difference(b, a), difference(tip, a));
            // The texture's brightest band runs round the waist.
            const float u = 0.0625f * i;
            // Each of the four sides takes a 0.0625-wide strip of u, the tip sitting midway across
            // it with v 0.08 above the waist for upper faces and 0.08 below for lower ones.
            builder.polygon({builder.uvColourVertex(a, n, {u, 0.0f}, waistColour),
                             builder.uvColourVertex(b, n, {u + 0.0625f, 0.0f}, waistColour),
                             builder.uvColourVertex(tip, n, {u + 0.03125f, side * 0.08f}, side > 0 ? top : bottom)});
        }
    }
    return builder.result();
}

Mesh colouredPanelMesh(float width, float height, Colour bottom, Colour top, int material) {
    MeshBuilder builder(material);
    const float x = width * 0.5f, y = height * 0.5f;
    const Vec3 n{0, 0, 1};
    // Colours interpolate from the two bottom corners to the two top ones.
    builder.polygon(
        {builder.uvColourVertex({-x, -y, 0}, n, {0, 0}, bottom), builder.uvColourVertex({x, -y, 0}, n, {1, 0}, bottom),
         builder.uvColourVertex({x, y, 0}, n, {1, 1}, top), builder.uvColourVertex({-x, y, 0}, n, {0, 1}, top)});
    return builder.result();
}

Mesh kiteMesh(float inner, float outer, float halfWidth, Colour root, Colour tip, int material) {
    MeshBuilder builder(material);
    const Vec3 n{0, 0, 1};
    // The widest point sits 35% of the way out, matching its v of 0.35: inner 1 and outer 3 give
    // 1.7.
    const float shoulder = inner + (outer - inner) * 0.35f;
    const Colour middle{(root[0] + tip[0]) * 0.5f, (root[1] + tip[1]) * 0.5f, (root[2] + tip[2]) * 0.5f, 1.0f};
    builder.polygon({builder.uvColourVertex({0, inner, 0}, n, {0.5f, 0}, root),
                     builder.uvColourVertex({halfWidth, shoulder, 0}, n, {1, 0.35f}, middle),
                     builder.uvColourVertex({0, outer, 0}, n, {0.5f, 1}, tip),
                     builder.uvColourVertex({-halfWidth, shoulder, 0}, n, {0, 0.35f}, middle)});
    return builder.result();
}
