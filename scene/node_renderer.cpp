// Draws the node tree: each node's transformation, its meshes, then its children. Each mesh's
// faces are recorded once into a display list at load and replayed every frame; the material,
// lighting and colour-material switches are still made per mesh every frame.
#include "scene/scene.h"

#include "platform/gl.h"

#include <array>
#include <climits>

namespace {

bool immediateDrawing = false;

// Deeper nodes are not drawn: a sane tree is far shallower, and recursion must stay bounded.
constexpr int deepestNode = 1024;

using GlMatrix = std::array<GLfloat, 16>;

GLint modelViewStackLimit() {
    static const GLint limit = [] {
        GLint depth = 0;
        glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
        return depth;
    }();
    return limit;
}

// The node's transformation with its linear part scaled.
Matrix4 nodeMatrix(const aiNode& node, float scale) {
    Matrix4 matrix = node.mTransformation;
    Matrix4 scaling;
    scaling.a1 = scale;
    scaling.b2 = scale;
    scaling.c3 = scale;
    matrix *= scaling;
    return matrix;
}

GlMatrix glOrder(const Matrix4& matrix) {
    GlMatrix columns{};
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            columns[4 * c + r] = matrix[r][c];
        }
    }
    return columns;
}

Matrix4 currentModelView() {
    GlMatrix columns{};
    glGetFloatv(GL_MODELVIEW_MATRIX, columns.data());
    Matrix4 matrix;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            matrix[r][c] = columns[4 * c + r];
        }
    }
    return matrix;
}

GLenum primitiveFor(unsigned indexCount) {
    switch (indexCount) {
    case 1:
        return GL_POINTS;
    case 2:
        return GL_LINES;
    case 3:
        return GL_TRIANGLES;
    default:
        return GL_POLYGON;
    }
}

void setSwitch(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// A face whose indices all name vertices of the mesh.
bool drawable(const aiFace& face, const aiMesh& mesh) {
    const unsigned vertexCount = mesh.mVertices ? mesh.mNumVertices : 0;
    if (face.mNumIndices > 0 && !face.mIndices) {
        return false;
    }
    for (unsigned i = 0; i < face.mNumIndices; ++i) {
        if (face.mIndices[i] >= vertexCount) {
            return false;
        }
    }
    return true;
}

// Colour, texture coordinate and normal must be current before the position emits the vertex.
void sendVertex(const aiMesh& mesh, unsigned k) {
    if (mesh.HasVertexColors(0)) {
        const aiColor4D& colour = mesh.mColors[0][k];
        glColor4f(colour.r, colour.g, colour.b, colour.a);
    }
    if (mesh.HasNormals() && hasTextureCoords(&mesh)) {
        const aiVector3D& uv = mesh.mTextureCoords[0][k];
        glTexCoord2f(uv.x, 1.0f - uv.y);
    }
    if (mesh.HasNormals()) {
        glNormal3fv(&mesh.mNormals[k].x);
    }
    glVertex3fv(&mesh.mVertices[k].x);
}

// Separate points, lines or triangles in one glBegin/glEnd pair draw what they draw in pairs of
// their own; polygons cannot share one.
bool joinable(GLenum primitive) { return primitive != GL_POLYGON; }

// Sends the drawable faces among faces [first, last) in order. Joined, consecutive faces of a
// joinable primitive share one glBegin/glEnd pair; otherwise each face has its own.
void sendFaces(const aiMesh& mesh, unsigned first, unsigned last, bool joined) {
    bool open = false;
    GLenum openPrimitive = GL_POLYGON;
    for (unsigned f = first; f < last; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (!drawable(face, mesh)) {
            continue;
        }
        const GLenum primitive = primitiveFor(face.mNumIndices);
        if (open && !(joined && joinable(primitive) && primitive == openPrimitive)) {
            glEnd();
            open = false;
        }
        if (!open) {
            glBegin(primitive);
            open = true;
            openPrimitive = primitive;
        }
        for (unsigned i = 0; i < face.mNumIndices; ++i) {
            sendVertex(mesh, face.mIndices[i]);
        }
    }
    if (open) {
        glEnd();
    }
}

unsigned faceCount(const aiMesh& mesh) { return mesh.mFaces ? mesh.mNumFaces : 0; }

// The end of the run of faces from `first` on that draw with one primitive; skipped faces do
// not end a run.
unsigned runEnd(const aiMesh& mesh, unsigned first) {
    bool seen = false;
    GLenum runPrimitive = GL_POLYGON;
    unsigned f = first;
    for (; f < faceCount(mesh); ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (!drawable(face, mesh)) {
            continue;
        }
        const GLenum primitive = primitiveFor(face.mNumIndices);
        if (seen && primitive != runPrimitive) {
            break;
        }
        seen = true;
        runPrimitive = primitive;
    }
    return f;
}

unsigned runCount(const aiMesh& mesh) {
    unsigned runs = 0;
    for (unsigned first = 0; first < faceCount(mesh); first = runEnd(mesh, first)) {
        ++runs;
    }
    return runs;
}

// Records each run of one primitive in a list of its own, `firstRun` on, and the mesh's list
// `name` as the calls of those lists in order; returns the next free name. The driver replays a
// list that mixes primitives with all but the first lost in feedback mode.
GLuint recordMesh(const aiMesh& mesh, GLuint name, GLuint firstRun) {
    GLuint run = firstRun;
    for (unsigned first = 0; first < faceCount(mesh); ++run) {
        const unsigned last = runEnd(mesh, first);
        glNewList(run, GL_COMPILE);
        sendFaces(mesh, first, last, true);
        glEndList();
        first = last;
    }
    glNewList(name, GL_COMPILE);
    for (GLuint called = firstRun; called < run; ++called) {
        glCallList(called);
    }
    glEndList();
    return run;
}

// Walks the tree on GL's model-view stack while it has room, and composes the transformations
// on the CPU below that, so a tree deeper than the stack still draws in place.
class NodeWalk {
public:
    NodeWalk(Scene& drawn, float nodeScale, GLint pushesLeft)
        : scene(drawn), scale(nodeScale), freePushes(pushesLeft) {}

    void onStack(const aiNode& node, int depth) {
        if (depth >= deepestNode) {
            return;
        }
        if (freePushes <= 0) {
            onCpu(node, depth, currentModelView());
            return;
        }
        --freePushes;
        glPushMatrix();
        glMultMatrixf(glOrder(nodeMatrix(node, scale)).data());
        drawMeshes(node);
        forEachChild(node, [&](const aiNode& child) { onStack(child, depth + 1); });
        glPopMatrix();
        ++freePushes;
    }

private:
    void onCpu(const aiNode& node, int depth, const Matrix4& parent) {
        if (depth >= deepestNode) {
            return;
        }
        Matrix4 modelView = parent;
        modelView *= nodeMatrix(node, scale);
        glLoadMatrixf(glOrder(modelView).data());
        drawMeshes(node);
        forEachChild(node, [&](const aiNode& child) { onCpu(child, depth + 1, modelView); });
        glLoadMatrixf(glOrder(parent).data());
    }

    template <typename Visit>
    static void forEachChild(const aiNode& node, Visit visit) {
        if (!node.mChildren) {
            return;
        }
        for (unsigned i = 0; i < node.mNumChildren; ++i) {
            if (node.mChildren[i]) {
                visit(*node.mChildren[i]);
            }
        }
    }

    void drawMeshes(const aiNode& node) {
        if (!node.mMeshes) {
            return;
        }
        for (unsigned i = 0; i < node.mNumMeshes; ++i) {
            scene.drawMesh(node.mMeshes[i]);
        }
    }

    Scene& scene;
    const float scale;
    GLint freePushes;
};

}  // namespace

void useImmediateDrawing(bool immediate) { immediateDrawing = immediate; }

// A reference out of range, or to a mesh whose material is, draws nothing.
void Scene::drawMesh(unsigned index) {
    if (!importedScene->mMeshes || index >= importedScene->mNumMeshes || !importedScene->mMeshes[index]) {
        return;
    }
    const aiMesh* mesh = importedScene->mMeshes[index];
    const unsigned material = mesh->mMaterialIndex;
    if (!importedScene->mMaterials || material >= importedScene->mNumMaterials || !importedScene->mMaterials[material]) {
        return;
    }
    applyMaterial(importedScene->mMaterials[material]);
    setSwitch(GL_LIGHTING, mesh->HasNormals());
    setSwitch(GL_COLOR_MATERIAL, mesh->HasVertexColors(0));
    if (immediateDrawing || meshListBase == 0) {
        sendFaces(*mesh, 0, faceCount(*mesh), false);
    } else {
        glCallList(meshListBase + index);
    }
}

bool hasTextureCoords(const aiMesh* mesh) {
    return mesh->mTextureCoords[0] != nullptr && mesh->mNumVertices > 0;
}

void Scene::drawNode(float scale, const aiNode* node) {
    if (!importedScene || !node) {
        return;
    }
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    NodeWalk(*this, scale, modelViewStackLimit() - depth).onStack(*node, 0);
}

// Without a current context no names are given, and the meshes are sent face by face instead.
void Scene::recordMeshes() {
    while (!recordNextMesh()) {
    }
}

bool Scene::recordNextMesh() {
    const unsigned meshCount = importedScene->mMeshes ? importedScene->mNumMeshes : 0;
    if (meshesRecorded == 0 && meshListBase == 0) {
        nameMeshLists();
        if (meshListBase == 0) meshesRecorded = meshCount;
    }
    if (meshesRecorded >= meshCount) {
        return true;
    }
    if (const aiMesh* mesh = importedScene->mMeshes[meshesRecorded]) {
        nextRunList = recordMesh(*mesh, meshListBase + meshesRecorded, nextRunList);
    }
    return ++meshesRecorded >= meshCount;
}

// Names a list per mesh and per run of one primitive; none when there are too many for GL.
void Scene::nameMeshLists() {
    const unsigned meshCount = importedScene->mMeshes ? importedScene->mNumMeshes : 0;
    unsigned long long names = meshCount;
    for (unsigned m = 0; m < meshCount; ++m) {
        if (const aiMesh* mesh = importedScene->mMeshes[m]) {
            names += runCount(*mesh);
        }
    }
    if (meshCount == 0 || names > INT_MAX) {
        return;
    }
    const GLuint first = glGenLists(static_cast<GLsizei>(names));
    if (first == 0) {
        return;
    }
    meshListBase = first;
    meshListCount = static_cast<unsigned>(names);
    nextRunList = first + meshCount;
}
