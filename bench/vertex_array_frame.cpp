/*
 * Precomputes, per imported mesh, flipped texture coordinates and runs of face indices, then each
 * draw() call advances a scene clock, places the camera and walks the aiNode tree, drawing every
 * mesh with glDrawElements straight from the imported vertex arrays. The constructor reads
 * scene.importedScene, so that scene must already be loaded, and `meshes` is indexed in step with
 * its mMeshes. sceneStart, sceneStarted, sceneElapsed and cameraTravel carry over from one draw()
 * to the next. drawNode and drawMesh run only inside draw(), under its pushed matrix and
 * attributes.
 */
#include "bench/vertex_array_frame.h"

#include <GL/glu.h>

#include <cmath>

namespace {

// The program's camera path.
constexpr float pauseBegins = 65.0f;
constexpr float pauseEnds = 70.0f;
constexpr float travelRate = 10.0f;
constexpr float swayRate = 0.5f;
constexpr float swayAmplitude = 50.0f;
constexpr float eyeLowering = 80.0f;
constexpr float centreRaising = 80.0f;
constexpr float eyeBackOff = 100.0f;
constexpr GLbitfield allAttributeGroups = 0x000FFFFF;

// GL_POLYGON draws a single polygon per call, so every face with four or more indices needs a run
// of its own. A face with no indices also lands here and gives an empty polygon run.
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

void setArray(GLenum array, bool on) {
    if (on) {
        glEnableClientState(array);
    } else {
        glDisableClientState(array);
    }
}

// Rejects a face whose index array is missing, whose mesh has no vertex array, or that points past
// mNumVertices. A face with zero indices passes.
bool drawable(const aiFace& face, const aiMesh& mesh) {
    if (face.mNumIndices > 0 && !face.mIndices) {
        return false;
    }
    for (unsigned i = 0; i < face.mNumIndices; ++i) {
        if (!mesh.mVertices || face.mIndices[i] >= mesh.mNumVertices) {
            return false;
        }
    }
    return true;
}

}  // namespace

VertexArrayFrame::VertexArrayFrame(Scene& drawn) : scene(drawn) {
    const aiScene& imported = *scene.importedScene;
    meshes.resize(imported.mNumMeshes);
    for (unsigned m = 0; m < imported.mNumMeshes; ++m) {
        const aiMesh& mesh = *imported.mMeshes[m];
        MeshArrays& arrays = meshes[m];
        // Texture coordinates are kept only when the mesh also has normals. A mesh with
        // coordinates but no normals therefore draws untextured.
        if (mesh.HasNormals() && hasTextureCoords(&mesh)) {
            for (unsigned k = 0; k < mesh.mNumVertices; ++k) {
                arrays.texCoords.push_back(mesh.mTextureCoords[0][k].x);
                arrays.texCoords.push_back(1.0f - mesh.mTextureCoords[0][k].y);
            }
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (!drawable(face, mesh)) {
                continue;
            }
            const GLenum primitive = primitiveFor(face.mNumIndices);
            // Consecutive faces with the same primitive share a run. For example triangle,
            // triangle, quad, triangle gives three runs: two triangles, one polygon, one triangle.
            if (arrays.runs.empty() || primitive == GL_POLYGON || arrays.runs.back().primitive != primitive) {
                arrays.runs.push_back({primitive, {}});
            }
            arrays.runs.back().indices.insert(arrays.runs.back().indices.end(), face.mIndices,
                                              face.mIndices + face.mNumIndices);
        }
    }
}

void VertexArrayFrame::draw(float t, bool geometry) {
    // The first call fixes sceneStart. From then on sceneElapsed equals t - sceneStart and dt is
    // the step since the previous call.
    if (sceneStarted == 0) {
        sceneStart = t;
        sceneStarted = 1;
    }
    const float dt = (t - sceneStart) - sceneElapsed;
    sceneElapsed = sceneElapsed + dt;

    glPushAttrib(allAttributeGroups);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    // The camera stops sinking while elapsed time is between 65 and 70 s. With steady frames the
    // travel at 80 s is about 75, so drop is 750.
    if (sceneElapsed < pauseBegins || sceneElapsed > pauseEnds) {
        cameraTravel = dt + cameraTravel;
    }
    const float drop = cameraTravel * travelRate;
    // The scene must hold at least one camera.
    const aiCamera& camera = *scene.importedScene->mCameras[0];
    // Sway follows raw t rather than elapsed time and keeps going through the pause, moving the
    // eye up to 50 units sideways.
    const float sway = static_cast<float>(std::sin(static_cast<double>(swayRate * t)));
    gluLookAt(camera.mPosition.x + swayAmplitude * sway, (camera.mPosition.y - eyeLowering) - drop,
              camera.mPosition.z - eyeBackOff, camera.mLookAt.x, (camera.mLookAt.y + centreRaising) - drop,
              camera.mLookAt.z, camera.mUp.x, camera.mUp.y, camera.mUp.z);
    if (geometry) {
        glEnableClientState(GL_VERTEX_ARRAY);
        drawNode(*scene.importedScene->mRootNode);
        // glPopAttrib does not restore client array enables, so all four arrays are switched off
        // here.
        setArray(GL_VERTEX_ARRAY, false);
        setArray(GL_NORMAL_ARRAY, false);
        setArray(GL_TEXTURE_COORD_ARRAY, false);
        setArray(GL_COLOR_ARRAY, false);
    }
    glPopMatrix();
    glPopAttrib();
}

void VertexArrayFrame::drawNode(const aiNode& node) {
    // aiMatrix4x4 is row-major and glMultMatrixf reads columns, so m[r][c] goes to columns[4c +
    // r]. The translation in m[0][3] lands at columns[12].
    GLfloat columns[16];
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            columns[4 * c + r] = node.mTransformation[r][c];
        }
    }
    // The push and pop let children inherit this transform without it reaching their siblings.
    glPushMatrix();
    glMultMatrixf(columns);
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        drawMesh(node.mMeshes[i]);
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) {
        drawNode(*node.mChildren[i]);
    }
    glPopMatrix();
}

void VertexArrayFrame::drawMesh(unsigned index) {
    const aiMesh& mesh = *scene.importedScene->mMeshes[index];
    const MeshArrays& arrays = meshes[index];
    scene.applyMaterial(scene.importedScene->mMaterials[mesh.mMaterialIndex]);
    // Lighting is on only for meshes with normals, and colour material only for meshes with vertex
    // colours.
    setSwitch(GL_LIGHTING, mesh.HasNormals());
    setSwitch(GL_COLOR_MATERIAL, mesh.HasVertexColors(0));

    // These pointers read assimp's arrays and this object's texCoords at draw time, so neither may
    // change while the runs are drawn.
    glVertexPointer(3, GL_FLOAT, 0, mesh.mVertices);
    setArray(GL_NORMAL_ARRAY, mesh.HasNormals());
    if (mesh.HasNormals()) {
        glNormalPointer(GL_FLOAT, 0, mesh.mNormals);
    }
    setArray(GL_TEXTURE_COORD_ARRAY, !arrays.texCoords.empty());
    if (!arrays.texCoords.empty()) {
        glTexCoordPointer(2, GL_FLOAT, 0, arrays.texCoords.data());
    }
    setArray(GL_COLOR_ARRAY, mesh.HasVertexColors(0));
    if (mesh.HasVertexColors(0)) {
        glColorPointer(4, GL_FLOAT, 0, mesh.mColors[0]);
    }
    for (const Run& run : arrays.runs) {
        glDrawElements(run.primitive, static_cast<GLsizei>(run.indices.size()), GL_UNSIGNED_INT,
                       run.indices.data());
    }
    leaveLastVertexCurrent(mesh, arrays);
}

// Drawing from arrays leaves the current attributes undefined; the program leaves those of the
// last vertex it sent, which the following meshes draw with.
void VertexArrayFrame::leaveLastVertexCurrent(const aiMesh& mesh, const MeshArrays& arrays) {
    // The last index of the last run is the last vertex sent. The attribute arrays are parallel
    // per vertex, and texCoords holds two floats each, hence 2k.
    if (arrays.runs.empty() || arrays.runs.back().indices.empty()) {
        return;
    }
    const GLuint k = arrays.runs.back().indices.back();
    if (mesh.HasVertexColors(0)) {
        glColor4fv(&mesh.mColors[0][k].r);
    }
    if (!arrays.texCoords.empty()) {
        glTexCoord2fv(&arrays.texCoords[2 * k]);
    }
    if (mesh.HasNormals()) {
        glNormal3fv(&mesh.mNormals[k].x);
    }
}
