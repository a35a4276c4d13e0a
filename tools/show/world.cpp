#include "tools/show/world.h"

#include "tools/show/camera_path.h"
#include "tools/show/noise.h"
#include "tools/show/shapes.h"

#include <cmath>
#include <iterator>
#include <string>
#include <utility>

namespace {

using sceneWriter::Material;
using sceneWriter::Node;

constexpr float pi = 3.14159265f;
constexpr float degrees = 180.0f / pi;

// The shaft: a tube round the line x = 0, z = shaftZ, which the eye sinks through.
constexpr float shaftZ = -20.0f;
constexpr float shaftRadius = 290.0f;
constexpr float shaftTop = 920.0f;
constexpr float shaftBottom = -1160.0f;
constexpr float wallReach = shaftZ + shaftRadius - eyePathZ;  // eye's path to the wall ahead
constexpr float swayReach = 50.0f;                            // the eye's sideways swing

// Texture paths written the Windows way. The panels' path is spelt in another letter case than
// the file on disk, which the platform's file lookup tolerates.
const char* const titleTexture = "textures\\title.png";
const char* const wallTexture = "textures\\wall.png";
const char* const ringsTexture = "textures\\rings.png";
const char* const pillarsTexture = "textures\\pillars.png";
const char* const panelsTexture = "TEXTURES\\Panels.PNG";
const char* const greetingsTexture = "textures\\greetings.png";
const char* const vortexTexture = "textures\\vortex.png";
const char* const finaleTexture = "textures\\finale.png";

// When each set piece is in the middle of the view, and how far ahead.
constexpr float titleTime = 7.0f, titleDepth = 300.0f;
constexpr float gyroscopeTime = 22.0f, gyroscopeDepth = 300.0f, gyroscopeDrop = 55.0f;
constexpr float mandalaTime = 67.5f, mandalaDepth = 400.0f;
constexpr float finaleTime = 90.0f, finaleDepth = 200.0f, finaleDrop = 25.0f;

struct PaletteKey {
    float time;
    Colour colour;
};

// The colour of each section at the moment its content is in the middle of the view.
const PaletteKey palette[] = {
    {6.0f, {0.55f, 0.35f, 0.95f, 1.0f}},   // opening: violet
    {19.0f, {0.25f, 0.8f, 0.85f, 1.0f}},   // rings: teal
    {33.0f, {1.0f, 0.62f, 0.28f, 1.0f}},   // pillars: amber
    {46.0f, {0.45f, 0.6f, 1.0f, 1.0f}},    // panels: steel blue
    {58.5f, {0.95f, 0.32f, 0.78f, 1.0f}},  // greetings: magenta
    {67.5f, {1.0f, 0.8f, 0.35f, 1.0f}},    // the pause: gold
    {77.0f, {1.0f, 0.38f, 0.16f, 1.0f}},   // vortex: ember
    {89.0f, {0.35f, 0.7f, 1.0f, 1.0f}},    // finale: ice
};

Colour mixColour(Colour a, Colour b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, 1.0f};
}

Colour shade(Colour c, float k) { return {c[0] * k, c[1] * k, c[2] * k, 1.0f}; }

Colour paletteAt(float t) {
    if (t <= palette[0].time) return palette[0].colour;
    for (std::size_t i = 1; i < std::size(palette); ++i)
        if (t <= palette[i].time)
            return mixColour(palette[i - 1].colour, palette[i].colour,
                             (t - palette[i - 1].time) / (palette[i].time - palette[i - 1].time));
    return palette[std::size(palette) - 1].colour;
}

// The wall takes the colour of the section during which it is seen in the lower part of the
// view, where it fills most of the picture.
constexpr float wallSeenElevation = 40.0f;

float timeWallSeen(float y) { return timeSeen(y, wallReach, wallSeenElevation); }

Colour wallColourAt(float y) { return shade(paletteAt(timeWallSeen(y)), 0.9f); }

Vec3 minus(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 times(Vec3 a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A point `reach` units from the eye's path at the given bearing (0 = straight ahead, +z;
// positive bearings to the viewer's left, +x).
Vec3 aroundPath(float y, float reach, float bearingDegrees) {
    const float a = bearingDegrees / degrees;
    return {reach * std::sin(a), y, eyePathZ + reach * std::cos(a)};
}

Material plainMaterial(std::string name, Vec3 diffuse) {
    Material m;
    m.name = std::move(name);
    m.diffuse = diffuse;
    m.ambient = diffuse;
    return m;
}

Material texturedMaterial(std::string name, const char* texture, Vec3 tint) {
    Material m = plainMaterial(std::move(name), tint);
    m.diffuseTexture = texture;
    return m;
}

Material shiny(Material m, float exponent, float strength) {
    m.specular = Vec3{1.0f, 0.95f, 0.85f};
    m.shininess = exponent;
    m.shininessStrength = strength;
    return m;
}

Node node(std::string name, Vec3 translation, Vec3 rotation = {0, 0, 0}, Vec3 scaling = {1, 1, 1}) {
    Node n;
    n.name = std::move(name);
    n.translation = translation;
    n.rotationDegrees = rotation;
    n.scaling = scaling;
    return n;
}

// Builds the tree in drawing order. The program's 16-bit depth buffer, with its near plane at
// 0.01, tells apart only a few distance bands beyond 100 units, so the tree is ordered from far
// to near as the viewer sees it: the wall first, then each section in turn from the top down,
// each one's far parts before its near ones.
class WorldBuilder {
public:
    sceneWriter::Scene build() {
        // The program reads only the camera's field of view and the light's colours: it moves
        // the eye along its own path and keeps the light 400 units behind the eye. Both nodes
        // stand where the path starts, for anyone opening the file in an editor.
        scene.cameras.push_back({"viewer", fieldOfView});
        scene.lights.push_back({"headlamp", {1.0f, 0.96f, 0.9f}, 100.0f});
        Node camera = node("viewer", {0, eyeHeight(0), eyePathZ});
        camera.camera = 0;
        Node light = node("headlamp", {0, eyeHeight(0), eyePathZ});
        light.light = 0;
        scene.nodes.push_back(std::move(camera));
        scene.nodes.push_back(std::move(light));

        addShaft();
        addUntextured();
        addTitle();
        addRings();
        addPillars();
        addPanels();
        addMandala();
        addFinale();
        addVortex();
        addCrystals();
        return std::move(scene);
    }

private:
    static constexpr float fieldOfView = 60.0f;

    int material(Material m) {
        scene.materials.push_back(std::move(m));
        return static_cast<int>(scene.materials.size()) - 1;
    }

    int mesh(Mesh m) {
        scene.meshes.push_back(std::move(m));
        return static_cast<int>(scene.meshes.size()) - 1;
    }

    Node meshNode(std::string name, Mesh m, Vec3 translation, Vec3 rotation = {0, 0, 0}, Vec3 scaling = {1, 1, 1}) {
        Node n = node(std::move(name), translation, rotation, scaling);
        n.meshes.push_back(mesh(std::move(m)));
        return n;
    }

    // The wall's texture coordinates all fall on grout lines (quarter steps of the texture), so
    // whichever vertex is sent last leaves a white texel current for the untextured meshes next.
    void addShaft() {
        const int wall = material(texturedMaterial("shaft wall", wallTexture, {1, 1, 1}));
        const int rows = static_cast<int>((shaftTop - shaftBottom) / 80.0f);
        scene.nodes.push_back(meshNode(
            "shaft", shaftMesh(shaftRadius, shaftBottom, shaftTop, 40, rows, 10.0f, 160.0f, wallColourAt, wall),
            {0, 0, shaftZ}));
    }

    // Meshes without a texture of their own are drawn with the texture and texture coordinate
    // left by the mesh before; here that is the wall's white grout.
    void addUntextured() {
        Node plain = node("untextured", {0, 0, 0});
        Node ledges = node("ledges", {0, 0, shaftZ});
        const int ledge = material(plainMaterial("ledge", {1, 1, 1}));
        int index = 0;
        for (float y = shaftTop - 40.0f; y > shaftBottom; y -= 80.0f)
            ledges.children.push_back(meshNode(
                "ledge " + std::to_string(index++),
                ledgeMesh(shaftRadius - 14.0f, shaftRadius, 5.0f, 28, paletteAt(timeWallSeen(y)), ledge), {0, y, 0}));
        plain.children.push_back(std::move(ledges));

        const int gold = material(shiny(plainMaterial("title frame", {1.0f, 0.72f, 0.28f}), 40.0f, 0.8f));
        Node frame = node("title frame", viewPoint(titleTime, titleDepth), facingRotation());
        frame.children.push_back(meshNode("top bar", solidBoxMesh({320, 8, 8}, gold), {0, 79, 0}));
        frame.children.push_back(meshNode("bottom bar", solidBoxMesh({320, 8, 8}, gold), {0, -79, 0}));
        frame.children.push_back(meshNode("left bar", solidBoxMesh({8, 150, 8}, gold), {-156, 0, 0}));
        frame.children.push_back(meshNode("right bar", solidBoxMesh({8, 150, 8}, gold), {156, 0, 0}));
        plain.children.push_back(std::move(frame));
        scene.nodes.push_back(std::move(plain));
    }

    void addTitle() {
        const int title = material(texturedMaterial("title", titleTexture, {1, 1, 1}));
        scene.nodes.push_back(meshNode("title", panelMesh(300, 150, {0, 0}, {1, 1}, title),
                                       viewPoint(titleTime, titleDepth), facingRotation()));
    }

    // Hoops round the eye's path, then a gyroscope of nested rings, each turned and shrunk
    // inside its parent.
    void addRings() {
        Node rings = node("rings", {0, 0, 0});
        const int brass =
            material(shiny(texturedMaterial("brass ring", ringsTexture, {1.0f, 0.8f, 0.45f}), 30.0f, 0.9f));
        const int teal =
            material(shiny(texturedMaterial("teal ring", ringsTexture, {0.45f, 1.0f, 0.95f}), 30.0f, 0.9f));
        const int silver =
            material(shiny(texturedMaterial("silver ring", ringsTexture, {0.85f, 0.88f, 1.0f}), 50.0f, 0.7f));
        Node hoops = node("hoops", {0, 0, eyePathZ});
        for (int i = 0; i < 6; ++i)
            hoops.children.push_back(meshNode("hoop " + std::to_string(i),
                                              torusMesh(170.0f, 4.0f, 40, 4, 10.0f, i % 2 ? teal : brass),
                                              {0, -60.0f - 40.0f * i, 0}));
        rings.children.push_back(std::move(hoops));

        const int core = material(texturedMaterial("gyroscope core", vortexTexture, {1, 1, 1}));
        // Below the middle of its view and far off: met any closer, it would rise into the title.
        Node gyroscope = node("gyroscope", viewPoint(gyroscopeTime, gyroscopeDepth, 0, -gyroscopeDrop),
                              facingRotation(), {0.85f, 0.85f, 0.85f});
        gyroscope.children.push_back(meshNode("core", discMesh(26.0f, 24, core), {0, 0, 0}));
        Node outer = meshNode("outer ring", torusMesh(85.0f, 5.0f, 48, 8, 6.0f, brass), {0, 0, 0}, {90, 0, 0});
        Node middle = meshNode("middle ring", torusMesh(85.0f, 5.0f, 48, 8, 6.0f, teal), {0, 0, 0}, {0, 0, 55},
                               {0.8f, 0.8f, 0.8f});
        Node inner = meshNode("inner ring", torusMesh(85.0f, 5.0f, 48, 8, 6.0f, silver), {0, 0, 0}, {60, 0, 0},
                              {0.78f, 0.78f, 0.78f});
        middle.children.push_back(std::move(inner));
        outer.children.push_back(std::move(middle));
        gyroscope.children.push_back(std::move(outer));
        rings.children.push_back(std::move(gyroscope));
        scene.nodes.push_back(std::move(rings));
    }

    // Pillars flanking the view left and right, each passing in turn; the front stays open for
    // the gyroscope above them.
    void addPillars() {
        Node pillars = node("pillars", {0, 0, 0});
        const int stone = material(texturedMaterial("pillar stone", pillarsTexture, {1, 1, 1}));
        const int capital = material(texturedMaterial("pillar capital", pillarsTexture, {1.0f, 0.85f, 0.6f}));
        Random random(29);
        for (int i = 0; i < 10; ++i) {
            const float bearing = (i % 2 ? 1.0f : -1.0f) * (35.0f + 40.0f * random.uniform());
            const float reach = 110.0f + 40.0f * random.uniform();
            const float centred = 28.0f + 1.3f * i;
            const float foot = eyeHeight(centred) + reach * 0.9f;
            const float height = 80.0f + 40.0f * random.uniform();
            Node pillar =
                node("pillar " + std::to_string(i), aroundPath(foot + height * 0.5f, reach, bearing), {0, bearing, 0});
            pillar.meshes.push_back(mesh(columnMesh(11.0f, height, 8, stone)));
            pillar.children.push_back(
                meshNode("head", columnMesh(18.0f, 12.0f, 8, capital), {0, height * 0.5f + 6.0f, 0}));
            pillar.children.push_back(
                meshNode("foot", columnMesh(18.0f, 12.0f, 8, capital), {0, -height * 0.5f - 6.0f, 0}));
            pillars.children.push_back(std::move(pillar));
        }
        scene.nodes.push_back(std::move(pillars));
    }

    // Panels on arms round the eye's path, stepping down the left and right in turn and swinging
    // in towards the front, tilted to face the path. The front stays open for the mandala.
    void addPanels() {
        Node panels = node("panels", {0, 0, eyePathZ});
        const int bright = material(texturedMaterial("panel", panelsTexture, {0.95f, 0.97f, 1.0f}));
        const int dim = material(texturedMaterial("panel shaded", panelsTexture, {0.55f, 0.65f, 0.9f}));
        for (int i = 0; i < 16; ++i) {
            const float bearing = (i % 2 ? 1.0f : -1.0f) * (88.0f - 50.0f * (i / 2) / 7.0f);
            const float reach = 135.0f;
            const float y = eyeHeight(40.5f + 0.7f * i) + reach * 1.25f;
            Node arm = node("panel arm " + std::to_string(i), {0, y, 0}, {0, bearing + 180.0f, 0});
            Node bracket = node("bracket", {0, 0, -reach}, {50, 0, 0});
            bracket.children.push_back(
                meshNode("panel", panelMesh(64, 48, {0, 0}, {1, 1}, i % 3 == 1 ? dim : bright), {0, 0, 0}));
            arm.children.push_back(std::move(bracket));
            panels.children.push_back(std::move(arm));
        }
        scene.nodes.push_back(std::move(panels));
    }

    // The set piece of the pause: a mandala with layers of petals in front of it, so that the
    // sway slides them against each other, and the greetings in two columns beside it, read
    // from the heading down as they rise into view. The whole piece is kept low and narrow in
    // the view's up direction: anything far up it would hang over the eye's path and be met
    // close by, long before the pause.
    void addMandala() {
        const int face = material(texturedMaterial("mandala", vortexTexture, {1, 1, 1}));
        const int rim =
            material(shiny(texturedMaterial("mandala rim", ringsTexture, {1.0f, 0.75f, 0.35f}), 40.0f, 1.0f));
        const int petal = material(shiny(texturedMaterial("petal", ringsTexture, {1, 1, 1}), 25.0f, 0.6f));
        const int text = material(texturedMaterial("greetings", greetingsTexture, {1, 1, 1}));
        Node mandala = node("mandala", viewPoint(mandalaTime, mandalaDepth), facingRotation());
        mandala.meshes.push_back(mesh(discMesh(76.0f, 64, face)));
        mandala.children.push_back(
            meshNode("mandala rim", torusMesh(79.0f, 4.0f, 64, 6, 16.0f, rim), {0, 0, 0}, {90, 0, 0}));

        const Colour gold{1.0f, 0.85f, 0.4f, 1.0f}, rose{0.95f, 0.25f, 0.55f, 1.0f};
        const Colour cyan{0.3f, 0.9f, 1.0f, 1.0f}, violet{0.45f, 0.25f, 0.95f, 1.0f};
        Node outer = node("outer petals", {0, 0, 12});
        for (int i = 0; i < 12; ++i)
            outer.children.push_back(meshNode("outer petal " + std::to_string(i),
                                              kiteMesh(81, 112, 13, rose, gold, petal), {0, 0, 0},
                                              {0, 0, 30.0f * i + 15.0f}));
        Node inner = node("inner petals", {0, 0, 26}, {0, 0, 0}, {0.5f, 0.5f, 0.5f});
        for (int i = 0; i < 16; ++i)
            inner.children.push_back(meshNode("inner petal " + std::to_string(i),
                                              kiteMesh(44, 120, 11, violet, cyan, petal), {0, 0, 0},
                                              {0, 0, 22.5f * i}));
        mandala.children.push_back(std::move(outer));
        mandala.children.push_back(std::move(inner));

        // One texture row a line: the heading, six groups, then the last word.
        const auto line = [text](int row) {
            return panelMesh(104.0f, 13.0f, {0, 1.0f - (row + 1) / 8.0f}, {1, 1.0f - row / 8.0f}, text);
        };
        Node greetings = node("greetings", {0, 0, 0});
        for (int row = 0; row < 8; ++row) {
            const float side = row < 4 ? -1.0f : 1.0f;
            const float up = (row < 4 ? 54.0f : 38.0f) - 32.0f * (row % 4);
            greetings.children.push_back(
                meshNode("greetings line " + std::to_string(row), line(row), {side * 168.0f, up, 0}));
        }
        mandala.children.push_back(std::move(greetings));
        scene.nodes.push_back(std::move(mandala));
    }

    void addFinale() {
        const int card = material(texturedMaterial("finale", finaleTexture, {1, 1, 1}));
        // A little below the middle of its view, so that it rises in only late in the vortex.
        scene.nodes.push_back(meshNode("finale", panelMesh(180, 90, {0, 0}, {1, 1}, card),
                                       viewPoint(finaleTime, finaleDepth, 0, -finaleDrop), facingRotation()));
    }

    // The vortex: three arms of blades winding down round the eye's path below the pause, each
    // blade tilted to face the path from above. Sinking past them makes the arms seem to turn.
    // Blades that would stand in the sight line of the pause or the end card are left out.
    void addVortex() {
        const int blade = material(shiny(texturedMaterial("vortex blade", ringsTexture, {1, 1, 1}), 20.0f, 0.5f));
        const Colour plum{0.6f, 0.2f, 0.85f, 1.0f}, ember{1.0f, 0.4f, 0.15f, 1.0f}, flame{1.0f, 0.85f, 0.4f, 1.0f};
        Node vortex = node("vortex", {0, 0, 0});
        constexpr float top = -600.0f, bottom = -1000.0f, step = 5.0f, reach = 125.0f;
        int index = 0;
        for (float y = top; y > bottom; y -= step) {
            const float along = (top - y) / (top - bottom);
            const Colour colour =
                along < 0.5f ? mixColour(flame, ember, along * 2.0f) : mixColour(ember, plum, along * 2.0f - 1.0f);
            for (int arm = 0; arm < 3; ++arm) {
                const float bearing = 120.0f * arm + (top - y) * 1.2f;
                const Vec3 position = aroundPath(y, reach, bearing);
                if (blocksAView(position)) continue;
                vortex.children.push_back(meshNode("vortex blade " + std::to_string(index++),
                                                   colouredPanelMesh(44.0f, 15.0f, shade(colour, 0.6f), colour, blade),
                                                   position, {40.0f, bearing + 180.0f, 0}));
            }
        }
        scene.nodes.push_back(std::move(vortex));
    }

    // Crystals drifting close to the eye's path all the way down, in the colours of the stretch
    // they float in, drawn last as the nearest things. None hangs in the sight line of the
    // title, the mandala or the end card.
    void addCrystals() {
        const int crystal = material(shiny(texturedMaterial("crystal", ringsTexture, {1, 1, 1}), 60.0f, 1.0f));
        Node crystals = node("crystals", {0, 0, 0});
        Random random(7);
        int placed = 0;
        while (placed < 80) {
            const float y = random.range(-1000.0f, 300.0f);
            const float reach = random.range(55.0f, 105.0f);
            const float bearing = random.range(-110.0f, 110.0f);
            const float spin = random.range(0.0f, 90.0f);
            const float size = random.range(4.0f, 8.0f);
            const Vec3 p = aroundPath(y, reach, bearing);
            if (blocksAView(p)) continue;
            const Colour colour = paletteAt(timeCentred(y, reach));
            crystals.children.push_back(
                meshNode("crystal " + std::to_string(placed++),
                         crystalMesh(size, size * 2.2f, mixColour(colour, {1, 1, 1, 1}, 0.35f), colour, crystal), p,
                         {spin * 0.3f, spin, 0}));
        }
        scene.nodes.push_back(std::move(crystals));
    }

    // Whether p stands in the cone of sight from the eye to the title, the mandala or the end
    // card at any moment of their time on screen, with the eye swayed to either side or not.
    static bool blocksAView(Vec3 p) {
        struct View {
            float from, to, radius;
            Vec3 target;
        };
        const View views[] = {{2.0f, 12.0f, 190.0f, viewPoint(titleTime, titleDepth)},
                              {65.0f, 70.0f, 130.0f, viewPoint(mandalaTime, mandalaDepth)},
                              {86.0f, 92.0f, 130.0f, viewPoint(finaleTime, finaleDepth, 0, -finaleDrop)}};
        for (const View& view : views)
            for (float t : {view.from, (view.from + view.to) * 0.5f, view.to})
                for (float sway : {-swayReach, 0.0f, swayReach}) {
                    const Vec3 eye{sway, eyeHeight(t), eyePathZ};
                    const Vec3 toTarget = minus(view.target, eye);
                    const float length = std::sqrt(dot(toTarget, toTarget));
                    const Vec3 axis = times(toTarget, 1.0f / length);
                    const Vec3 offset = minus(p, eye);
                    const float along = dot(offset, axis);
                    if (along < 0.0f) continue;
                    const Vec3 across = minus(offset, times(axis, along));
                    if (std::sqrt(dot(across, across)) < view.radius * std::fmin(1.0f, 0.2f + 0.8f * along / length))
                        return true;
                }
        return false;
    }

    sceneWriter::Scene scene;
};

}  // namespace

sceneWriter::Scene buildWorld() { return WorldBuilder().build(); }
