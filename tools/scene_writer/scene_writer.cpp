/*
 * Turns a Scene into the text of an ASCII FBX file. FbxBuilder writes every material first and
 * then walks the node tree depth first, appending object blocks to one string and link lines to
 * another, and joins them under a fixed header only at the end. Ids come from one counter in call
 * order, so the same scene always gives the same ids and text. Materials go first because each
 * model later links to them through materialIds, which is indexed by scene material index. Any
 * check that fails throws std::invalid_argument out of writeFbx, and the partly built text is
 * dropped with the builder.
 */
#include "tools/scene_writer/scene_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>

namespace sceneWriter {
namespace {

using Id = std::int64_t;

// Text that the importer reads back as the same float, whatever the C locale says. Its number
// parser is exact for nine significant digits in plain decimal notation between 1e-7 and 1e18,
// but not for exponent notation nor for the shortest digits that would do for a correctly
// rounding parser; outside that range nine digits with an exponent come closest.
std::string number(float value) {
    char buffer[64];
    // Zero is handled first because log10(0) is minus infinity; std::signbit keeps negative zero
    // as "-0".
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    const float magnitude = std::fabs(value);
    // Infinity also lands here, since its magnitude is at least 1e18.
    if (magnitude < 1e-7f || magnitude >= 1e18f) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
        return std::string(buffer, result.ptr);
    }
    // floor(log10) is the decimal exponent e, so there are e+1 digits before the point and 8-e
    // after it, giving nine significant digits. For example, 123.456 has e = 2, precision 6, text
    // "123.456000", trimmed to "123.456". For 0.5, e = -1 and precision is 9. From e = 8 upwards
    // the precision is 0 and the whole integer part is printed.
    const int precision = std::max(0, 8 - static_cast<int>(std::floor(std::log10(magnitude))));
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    std::string text(buffer, result.ptr);
    // Trailing zeros are trimmed only when there is a decimal point. With precision 0, trimming
    // would eat integer digits and turn 1000000000 into "1".
    if (precision > 0) {
        text.erase(text.find_last_not_of('0') + 1);
        // A value that was whole, such as "2.000", is left as "2." after trimming, so the bare
        // point is dropped to give "2".
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// Joins the values with commas and no spaces. A count of 0 gives an empty string.
std::string numbers(const float* values, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += number(values[i]);
    }
    return text;
}

// Every failure goes through here, so all messages carry the "scene writer: " prefix.
void require(bool condition, const std::string& message) {
    if (!condition) throw std::invalid_argument("scene writer: " + message);
}

// Collects the Objects and Connections sections while walking the scene, giving every
// object the next id in walk order so that equal scenes give equal files.
class FbxBuilder {
   public:
    // Only a reference to the scene is kept, so the builder must not outlive it.
    explicit FbxBuilder(const Scene& source) : scene(source) {}

    // Meant to be called once per builder. A second call would append every object again and carry
    // on counting ids from where the first call stopped.
    std::string build() {
        for (const Material& material : scene.materials) writeMaterial(material);
        for (const Node& node : scene.nodes) writeNode(node, 0);
        return header() + "Objects:  {\n" + objects + "}\n\nConnections:  {\n" + connections + "}\n";
    }

   private:
    // The header is the same for every scene, so the output depends only on the scene's contents.
    static std::string header() {
        return "; FBX 7.4.0 project file\n"
               "FBXHeaderExtension:  {\n"
               "\tFBXHeaderVersion: 1003\n"
               "\tFBXVersion: 7400\n"
               "\tCreator: \"vortiq scene writer\"\n"
               "}\n"
               "GlobalSettings:  {\n"
               "\tVersion: 1000\n"
               "\tProperties70:  {\n"
               "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n"
               "\t\tP: \"UpAxisSign\", \"int\", \"Integer\", \"\",1\n"
               "\t\tP: \"FrontAxis\", \"int\", \"Integer\", \"\",2\n"
               "\t\tP: \"FrontAxisSign\", \"int\", \"Integer\", \"\",1\n"
               "\t\tP: \"CoordAxis\", \"int\", \"Integer\", \"\",0\n"
               "\t\tP: \"CoordAxisSign\", \"int\", \"Integer\", \"\",1\n"
               "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
               "\t}\n"
               "}\n\n";
    }

    // Ids are pre-incremented from 1000, so the first object gets 1001. No object ever gets id 0,
    // which writeNode uses as the file's root.
    Id nextId() { return ++lastId; }

    // Throws rather than writing a string the importer would misread.
    static std::string quoted(const std::string& text) {
        // The format has no escape for a quote inside a string.
        require(text.find('"') == std::string::npos, "names and paths may not contain '\"': " + text);
        return "\"" + text + "\"";
    }

    // Three comma-separated numbers follow the fixed "A" flag field.
    static std::string vectorProperty(const char* name, const char* type, const Vec3& value) {
        return std::string("\t\t\tP: \"") + name + "\", \"" + type + "\", \"\", \"A\"," +
               numbers(value.data(), value.size()) + "\n";
    }

    static std::string numberProperty(const char* name, float value) {
        return std::string("\t\t\tP: \"") + name + "\", \"Number\", \"\", \"A\"," + number(value) + "\n";
    }

    // The "*count" header is the number of scalars, not of tuples, so callers pass scalars. For
    // example, two positions give "*6".
    static std::string array(const char* name, const std::string& values, size_t count, const char* indent) {
        return std::string(indent) + name + ": *" + std::to_string(count) + " {\n" + indent + "\ta: " + values + "\n" +
               indent + "}\n";
    }

    // Each line is written as C: "kind",child,parent with an optional quoted property name. "OO"
    // links object to object, and "OP" links an object to one property of the parent.
    void connect(const char* kind, Id child, Id parent, const std::string& property = {}) {
        connections += std::string("\tC: \"") + kind + "\"," + std::to_string(child) + "," + std::to_string(parent);
        if (!property.empty()) connections += ", " + quoted(property);
        connections += "\n";
    }

    // Textures are shared by path. The first material using a path allocates the Texture object
    // and writes it; later materials with the same path reuse its id and write nothing more.
    Id textureFor(const std::string& path) {
        const auto found = textureIds.find(path);
        if (found != textureIds.end()) return found->second;
        const Id id = nextId();
        textureIds.emplace(path, id);
        const std::string name = quoted("Texture::" + path);
        objects += "\tTexture: " + std::to_string(id) + ", " + name + ", \"\" {\n" +
                   "\t\tType: \"TextureVideoClip\"\n"
                   "\t\tVersion: 202\n"
                   "\t\tTextureName: " +
                   name + "\n" + "\t\tFileName: " + quoted(path) + "\n" + "\t\tRelativeFilename: " + quoted(path) +
                   "\n" + "\t}\n";
        return id;
    }

    // The id is pushed in scene order, so materialIds[i] belongs to scene.materials[i]. Absent
    // optional fields are simply left out, and each colour present is paired with a factor of 1.
    void writeMaterial(const Material& material) {
        const Id id = nextId();
        materialIds.push_back(id);
        std::string properties;
        if (material.diffuse) {
            properties += vectorProperty("DiffuseColor", "Color", *material.diffuse);
            properties += numberProperty("DiffuseFactor", 1.0f);
        }
        if (material.ambient) {
            properties += vectorProperty("AmbientColor", "Color", *material.ambient);
            properties += numberProperty("AmbientFactor", 1.0f);
        }
        if (material.specular) properties += vectorProperty("SpecularColor", "Color", *material.specular);
        if (material.shininessStrength) properties += numberProperty("SpecularFactor", *material.shininessStrength);
        if (material.shininess) properties += numberProperty("ShininessExponent", *material.shininess);
        objects += "\tMaterial: " + std::to_string(id) + ", " + quoted("Material::" + material.name) +
                   ", \"\" {\n"
                   "\t\tVersion: 102\n"
                   "\t\tShadingModel: \"phong\"\n"
                   "\t\tMultiLayer: 0\n"
                   "\t\tProperties70:  {\n" +
                   properties + "\t\t}\n\t}\n";
        // The texture is linked to the material's DiffuseColor property. Its id is allocated here
        // if it is new, so it comes after the material's own id.
        if (!material.diffuseTexture.empty()) connect("OP", textureFor(material.diffuseTexture), id, "DiffuseColor");
    }

    // Every layer element is written with index 0, matching the TypedIndex 0 entries in the Layer
    // block.
    static std::string layerElement(const char* type, const char* name, const std::string& body) {
        return std::string("\t\t") + type + ": 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"" + name + "\"\n" + body +
               "\t\t}\n";
    }

    // Per-vertex attributes are written once per polygon corner, the mapping the importer
    // is known to read for normals, UVs and colours alike.
    template <typename T>
    static std::string cornerValues(const Mesh& mesh, const std::vector<T>& values) {
        // values[index] relies on checkMesh having bounded every index and matched the array
        // length to the positions. The output has one tuple per corner.
        std::string text;
        for (const auto& polygon : mesh.polygons) {
            for (int index : polygon) {
                if (!text.empty()) text += ',';
                text += numbers(values[index].data(), values[index].size());
            }
        }
        return text;
    }

    template <typename T>
    static std::string cornerLayer(const char* type, const char* name, const char* valuesName, const Mesh& mesh,
                                   const std::vector<T>& values, size_t corners) {
        // The declared count is corners times components. For example, a quad with Vec2 uvs gives
        // 4 × 2 = 8.
        return layerElement(type, name,
                            "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
                            "\t\t\tReferenceInformationType: \"Direct\"\n" +
                                array(valuesName, cornerValues(mesh, values), corners * T().size(), "\t\t\t"));
    }

    // A material of -1 is allowed. Per-vertex arrays must be either empty or exactly as long as
    // the positions. Polygons of one or two vertices pass; only empty ones are rejected.
    static void checkMesh(const Mesh& mesh, size_t meshIndex, size_t materialCount) {
        const std::string which = "mesh " + std::to_string(meshIndex) + ": ";
        const size_t count = mesh.positions.size();
        require(mesh.normals.empty() || mesh.normals.size() == count, which + "normals do not match positions");
        require(mesh.uvs.empty() || mesh.uvs.size() == count, which + "uvs do not match positions");
        require(mesh.colours.empty() || mesh.colours.size() == count, which + "colours do not match positions");
        require(mesh.material >= -1 && mesh.material < static_cast<int>(materialCount),
                which + "material index out of range");
        for (const auto& polygon : mesh.polygons) {
            require(!polygon.empty(), which + "empty polygon");
            for (int index : polygon)
                require(index >= 0 && static_cast<size_t>(index) < count, which + "vertex index out of range");
        }
    }

    // materialSlot is the mesh material's place in the owning model's material list, or -1.
    Id writeGeometry(const Mesh& mesh, size_t meshIndex, const std::string& nodeName, int materialSlot) {
        // The checks run before an id is taken or any text is built for this geometry.
        checkMesh(mesh, meshIndex, scene.materials.size());
        const Id id = nextId();
        std::string vertices;
        for (const Vec3& position : mesh.positions) {
            if (!vertices.empty()) vertices += ',';
            vertices += numbers(position.data(), position.size());
        }
        std::string indices;
        size_t corners = 0;
        for (const auto& polygon : mesh.polygons) {
            for (size_t i = 0; i < polygon.size(); ++i) {
                if (!indices.empty()) indices += ',';
                // The last corner of each polygon is stored as its bitwise complement.
                indices += std::to_string(i + 1 == polygon.size() ? ~polygon[i] : polygon[i]);
            }
            corners += polygon.size();
        }
        // Vertices are counted as positions × 3 scalars, and PolygonVertexIndex as one entry per
        // corner.
        std::string body = array("Vertices", vertices, mesh.positions.size() * 3, "\t\t") +
                           array("PolygonVertexIndex", indices, corners, "\t\t") + "\t\tGeometryVersion: 124\n";
        std::string layer;
        // The Layer block names each element that was actually written, in the order normal,
        // colour, UV, material.
        const auto addToLayer = [&layer](const char* type) {
            layer +=
                std::string("\t\t\tLayerElement:  {\n\t\t\t\tType: \"") + type + "\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
        };
        if (!mesh.normals.empty()) {
            body += cornerLayer("LayerElementNormal", "", "Normals", mesh, mesh.normals, corners);
            addToLayer("LayerElementNormal");
        }
        if (!mesh.colours.empty()) {
            body += cornerLayer("LayerElementColor", "colours", "Colors", mesh, mesh.colours, corners);
            addToLayer("LayerElementColor");
        }
        if (!mesh.uvs.empty()) {
            body += cornerLayer("LayerElementUV", "uv", "UV", mesh, mesh.uvs, corners);
            addToLayer("LayerElementUV");
        }
        // With "AllSame" mapping, one index serves the whole geometry. That index is the slot in
        // the model's material list, not the scene's material index.
        if (materialSlot >= 0) {
            body += layerElement("LayerElementMaterial", "",
                                 "\t\t\tMappingInformationType: \"AllSame\"\n"
                                 "\t\t\tReferenceInformationType: \"IndexToDirect\"\n" +
                                     array("Materials", std::to_string(materialSlot), 1, "\t\t\t"));
            addToLayer("LayerElementMaterial");
        }
        // A mesh with no extra attributes and no material gets no Layer block at all.
        if (!layer.empty()) body += "\t\tLayer: 0 {\n\t\t\tVersion: 100\n" + layer + "\t\t}\n";
        // The geometry is named after its node, so several meshes on one node share the same name
        // and differ only by id.
        objects += "\tGeometry: " + std::to_string(id) + ", " + quoted("Geometry::" + nodeName) + ", \"Mesh\" {\n" +
                   body + "\t}\n";
        return id;
    }

    // Takes a fresh id and links the attribute to its model; the type string is written both in
    // the header and in TypeFlags.
    void writeAttribute(Id model, const char* type, const std::string& name, const std::string& properties) {
        const Id id = nextId();
        objects += "\tNodeAttribute: " + std::to_string(id) + ", " + quoted("NodeAttribute::" + name) + ", \"" + type +
                   "\" {\n\t\tProperties70:  {\n" + properties + "\t\t}\n\t\tTypeFlags: \"" + type + "\"\n\t}\n";
        connect("OO", id, model);
    }

    // The tree is written in pre-order. Each node's model id comes first, then its geometries,
    // then its camera and light attributes, and then its children, which is the order in which ids
    // are handed out. Top-level nodes link to parent 0.
    void writeNode(const Node& node, Id parent) {
        const Id id = writeModel(node);
        connect("OO", id, parent);
        writeMeshes(node, id);
        // A node may carry both a camera and a light, and both attributes are written. writeModel
        // still labels the model "Camera".
        if (node.camera >= 0) {
            require(static_cast<size_t>(node.camera) < scene.cameras.size(),
                    "node " + node.name + ": camera out of range");
            const Camera& camera = scene.cameras[node.camera];
            writeAttribute(id, "Camera", camera.name, numberProperty("FieldOfView", camera.fieldOfViewDegrees));
        }
        if (node.light >= 0) {
            require(static_cast<size_t>(node.light) < scene.lights.size(),
                    "node " + node.name + ": light out of range");
            const Light& light = scene.lights[node.light];
            // LightType is written as enum value 0 for every light.
            writeAttribute(id, "Light", light.name,
                           "\t\t\tP: \"LightType\", \"enum\", \"\", \"\",0\n" +
                               vectorProperty("Color", "Color", light.colour) +
                               numberProperty("Intensity", light.intensity));
        }
        for (const Node& child : node.children) writeNode(child, id);
    }

    // The model type goes by precedence: camera first, then light, then "Null" when there are no
    // meshes, and otherwise "Mesh".
    Id writeModel(const Node& node) {
        const Id id = nextId();
        const char* type = node.camera >= 0      ? "Camera"
                           : node.light >= 0     ? "Light"
                           : node.meshes.empty() ? "Null"
                                                 : "Mesh";
        objects += "\tModel: " + std::to_string(id) + ", " + quoted("Model::" + node.name) + ", \"" + type +
                   "\" {\n"
                   "\t\tVersion: 232\n"
                   "\t\tProperties70:  {\n"
                   "\t\t\tP: \"RotationOrder\", \"enum\", \"\", \"\",0\n" +
                   vectorProperty("Lcl Translation", "Lcl Translation", node.translation) +
                   vectorProperty("Lcl Rotation", "Lcl Rotation", node.rotationDegrees) +
                   vectorProperty("Lcl Scaling", "Lcl Scaling", node.scaling) +
                   "\t\t}\n"
                   "\t\tShading: T\n"
                   "\t\tCulling: \"CullingOff\"\n"
                   "\t}\n";
        return id;
    }

    // A geometry's material index points into its model's list of materials, so each model
    // lists the distinct materials of its meshes in first-use order.
    void writeMeshes(const Node& node, Id model) {
        // The slot is computed before the push. A material not found gives the current list size,
        // which is exactly where it is then pushed. For example, meshes using materials 3, 5, 3
        // get slots 0, 1, 0, and the list becomes [3, 5].
        std::vector<int> modelMaterials;
        for (int meshIndex : node.meshes) {
            require(meshIndex >= 0 && static_cast<size_t>(meshIndex) < scene.meshes.size(),
                    "node " + node.name + ": mesh index out of range");
            const Mesh& mesh = scene.meshes[meshIndex];
            int slot = -1;
            if (mesh.material >= 0) {
                const auto found = std::find(modelMaterials.begin(), modelMaterials.end(), mesh.material);
                slot = static_cast<int>(found - modelMaterials.begin());
                if (found == modelMaterials.end()) modelMaterials.push_back(mesh.material);
            }
            // One geometry per use: a geometry shared by two models would carry one material
            // index for both lists.
            connect("OO", writeGeometry(mesh, meshIndex, node.name, slot), model);
        }
        // Materials link after all of the model's geometries, in first-use order. An out-of-range
        // material has already made checkMesh throw inside writeGeometry, so materialIds is
        // indexed only within range.
        for (int material : modelMaterials) connect("OO", materialIds[material], model);
    }

    const Scene& scene;
    Id lastId = 1000;
    std::string objects;
    std::string connections;
    std::vector<Id> materialIds;
    // Maps each texture path to the id of its Texture object.
    std::map<std::string, Id> textureIds;
};

}  // namespace

// Each call uses a fresh builder, so ids restart at 1001 and equal scenes give equal text.
std::string writeFbx(const Scene& scene) { return FbxBuilder(scene).build(); }

// The text is built before the file is opened, so a scene that fails the checks throws without
// creating or truncating the file.
bool saveFbx(const Scene& scene, const std::string& path) {
    const std::string text = writeFbx(scene);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    // A file that failed to open leaves the stream in a failed state, so that case also returns
    // false.
    return !file.fail();
}

}  // namespace sceneWriter
