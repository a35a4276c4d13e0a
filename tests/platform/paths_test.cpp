/*
 * Checks that `findPlatformFile` turns Windows-style paths into regular files inside the working
 * directory, and that the importer and image library set up through `usePlatformFileReading` read
 * through the same lookup. Each test gets a fixture that saves the old working directory, makes an
 * `outside` folder and a `root` folder, changes into `root` and builds a tree of files, links, a
 * FIFO and a socket there with relative names. The expected results are names relative to `root`,
 * joined to the canonical `root` before comparing. `TearDown` changes back before deleting both
 * folders.
 */
#include "platform/paths.h"

#include <IL/il.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// `EXPECT_NE` is used because gtest's `ASSERT_*` only works in functions returning void. `mkdtemp`
// fills in the `XXXXXX` inside a writable, NUL-terminated copy of the pattern. `fs::canonical`
// removes any symbolic links in the temp path, so strings built as `root + "/..."` match resolved
// results. It throws if the folder was not made.
std::string makeTemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "vortiq-paths-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    EXPECT_NE(mkdtemp(buffer.data()), nullptr);
    return fs::canonical(buffer.data()).string();
}

void writeFile(const std::string& path, const std::string& text) {
    // A bare name such as `hosts` has an empty parent path, so `.` is created instead.
    fs::create_directories(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path());
    // Binary mode writes the text byte for byte. The stream test depends on this when it expects
    // `rock` to be 4 bytes long.
    std::ofstream(path, std::ios::binary) << text;
}

// Each test runs in a working directory of its own, with a world of files around it: the tree
// inside it and, beside it, a folder that paths must never reach.
class PlatformPaths : public ::testing::Test {
protected:
    // `previousDirectory` is saved before `chdir` so `TearDown` can go back. `buildTree` has to
    // run after `chdir` because every name it writes is relative to `root`. A failed `ASSERT` here
    // leaves `SetUp` early.
    void SetUp() override {
        char previous[PATH_MAX];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        previousDirectory = previous;
        outside = makeTemporaryDirectory();
        root = makeTemporaryDirectory();
        ASSERT_EQ(chdir(root.c_str()), 0);
        buildTree();
    }

    // Changing back first means the process is no longer inside `root` when it is deleted.
    void TearDown() override {
        ASSERT_EQ(chdir(previousDirectory.c_str()), 0);
        fs::remove_all(root);
        fs::remove_all(outside);
    }

    // The tree holds the following. `dup` has three case variants, for the tie rule. `outside`
    // gets a `secret.png` with the same name as one inside. `inlink.png` and `tex` are links that
    // stay inside. `leak.png` and `outdir` point outside, `zero.png` points at a device, and
    // `dangling.png` points at nothing. `folder.png`, the FIFO and the socket have image names but
    // are not regular files.
    void buildTree() {
        writeFile("scene.fbx", "scene");
        writeFile("lonely.png", "lonely");
        writeFile("hosts", "not the system's");
        writeFile("secret.png", "inside secret");
        writeFile("textures/rock.png", "rock");
        writeFile("textures/Rings.png", "rings");
        writeFile("Art/Stone/wall.png", "wall");
        writeFile("dup/img.png", "lower");
        writeFile("dup/Img.png", "mixed");
        writeFile("dup/IMG.png", "upper");
        writeFile(outside + "/secret.png", "outside secret");
        fs::create_directory("folder.png");
        fs::create_symlink("textures/rock.png", "inlink.png");
        fs::create_directory_symlink("textures", "tex");
        fs::create_symlink(outside + "/secret.png", "leak.png");
        fs::create_directory_symlink(outside, "outdir");
        fs::create_symlink("/dev/zero", "zero.png");
        fs::create_symlink("nowhere.png", "dangling.png");
        ASSERT_EQ(mkfifo("pipe.png", 0600), 0);
        makeSocket("sock.png");
    }

    // `bind` creates the socket file at `name`, relative to the working directory. `snprintf` cuts
    // the name to fit `sun_path`.
    void makeSocket(const char* name) {
        socketDescriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketDescriptor, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
        ASSERT_EQ(bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    // Closing the descriptor leaves the socket file in place. `remove_all` in `TearDown` deletes
    // it.
    ~PlatformPaths() override {
        if (socketDescriptor >= 0) close(socketDescriptor);
    }

    std::string previousDirectory;
    std::string root;
    std::string outside;
    // -1 means no socket was opened, so the destructor closes nothing.
    int socketDescriptor = -1;
};

struct PathCase {
    std::string path;
    std::string expected;  // relative to the working directory; empty when the file is missing
};

TEST_F(PlatformPaths, ResolvesPathsAsTheOriginalPlatformDoes) {
    const std::vector<PathCase> cases = {
        // Separators and the working directory.
        {".\\scene.fbx", "scene.fbx"},
        {"./scene.fbx", "scene.fbx"},
        {"scene.fbx", "scene.fbx"},
        {"textures\\rock.png", "textures/rock.png"},
        {"textures/rock.png", "textures/rock.png"},
        {".\\textures\\\\rock.png", "textures/rock.png"},
        // Letter case, of files and of folders.
        {"TEXTURES\\RINGS.PNG", "textures/Rings.png"},
        {"textures\\rings.png", "textures/Rings.png"},
        {"art\\stone\\WALL.png", "Art/Stone/wall.png"},
        {".\\SCENE.FBX", "scene.fbx"},
        // An exact name wins; otherwise the byte-wise smallest of the matches.
        {"dup\\img.png", "dup/img.png"},
        {"dup\\Img.png", "dup/Img.png"},
        {"dup\\iMG.png", "dup/IMG.png"},
        {"DUP\\IMG.PNG", "dup/IMG.png"},
        // Absolute Windows paths are looked for by their file name here.
        {"D:\\art\\lonely.png", "lonely.png"},
        {"d:lonely.png", "lonely.png"},
        {"\\\\server\\share\\LONELY.png", "lonely.png"},
        {"\\art\\lonely.png", "lonely.png"},
        {"C:\\textures\\rock.png", ""},
        {"D:\\art\\nothere.png", ""},
        // Nothing outside the working directory is reached.
        {"/etc/hosts", "hosts"},
        {"/etc/passwd", ""},
        {"..\\..\\lonely.png", "lonely.png"},
        {"../lonely.png", "lonely.png"},
        {"..\\missing.png", ""},
        {"textures\\..\\..\\scene.fbx", "scene.fbx"},
        {"leak.png", ""},
        {"outdir\\secret.png", "secret.png"},
        {"OUTDIR\\Secret.png", "secret.png"},
        {"zero.png", ""},
        // `..` that stays inside, and symbolic links that stay inside.
        {"textures\\..\\lonely.png", "lonely.png"},
        {"art\\..\\textures\\.\\rock.png", "textures/rock.png"},
        {"inlink.png", "textures/rock.png"},
        {"INLINK.PNG", "textures/rock.png"},
        {"tex\\Rings.png", "textures/Rings.png"},
        {"TEX\\rock.png", "textures/rock.png"},
        // Only regular files.
        {"pipe.png", ""},
        {"PIPE.PNG", ""},
        {"sock.png", ""},
        {"folder.png", ""},
        {"textures", ""},
        {"textures\\", ""},
        {".", ""},
        {"", ""},
        {"dangling.png", ""},
        {"missing.png", ""},
        {"textures\\missing.png", ""},
        {"scene.fbx\\rock.png", ""},
    };
    for (const PathCase& c : cases) {
        // An empty expectation stays empty, meaning not found. Example: `dup\iMG.png` has no exact
        // match, so the expected result is `root + "/dup/IMG.png"`. `I` (0x49) sorts below `i`
        // (0x69), which makes `IMG.png` the byte-wise smallest match. `outdir\secret.png` expects
        // the inside `secret.png`, not the outside one.
        std::string expected = c.expected.empty() ? "" : root + "/" + c.expected;
        EXPECT_EQ(findPlatformFile(c.path.c_str()), expected) << "path: " << c.path;
    }
}

// These cases give absolute POSIX paths. A path under `root` is matched case-insensitively.
// `root/../<name>` comes back into `root`. A path outside falls back to the same file name inside
// `root`. A null pointer gives an empty string.
TEST_F(PlatformPaths, AcceptsAbsolutePathsInsideTheWorkingDirectory) {
    EXPECT_EQ(findPlatformFile((root + "/TEXTURES/rock.png").c_str()), root + "/textures/rock.png");
    EXPECT_EQ(findPlatformFile((root + "/../" + fs::path(root).filename().string() + "/lonely.png").c_str()),
              root + "/lonely.png");
    EXPECT_EQ(findPlatformFile((outside + "/secret.png").c_str()), root + "/secret.png");
    EXPECT_EQ(findPlatformFile(nullptr), "");
}

// A mesh whose material library and texture are named in other letter cases than on disk.
void writeObjScene() {
    // `mtllib` names `Looks.MTL`, but the file on disk is `looks.mtl`. The material only loads if
    // the importer's lookup ignores letter case.
    writeFile("Mesh.obj",
              "mtllib Looks.MTL\n"
              "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
              "vt 0 0\nvt 1 0\nvt 0 1\n"
              "usemtl stone\n"
              "f 1/1 2/2 3/3\n");
    writeFile("looks.mtl",
              "newmtl stone\n"
              "Kd 0.25 0.5 0.75\n"
              "map_Kd textures\\Rings.PNG\n");
}

TEST_F(PlatformPaths, ImporterReadsThroughWindowsPaths) {
    writeObjScene();
    Assimp::Importer importer;
    usePlatformFileReading(importer);
    EXPECT_FALSE(importer.IsDefaultIOHandler());

    // Both the backslash and the upper-case name must go through the platform lookup to reach
    // `Mesh.obj`.
    const aiScene* scene = importer.ReadFile(".\\MESH.OBJ", 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumVertices, 3u);

    // The material came from looks.mtl, found although named Looks.MTL.
    const aiMaterial* material = scene->mMaterials[scene->mMeshes[0]->mMaterialIndex];
    aiColor3D diffuse;
    // The diffuse color comes from the `Kd` line, so its green and blue values show that
    // `looks.mtl` was read.
    ASSERT_EQ(material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse), aiReturn_SUCCESS);
    EXPECT_FLOAT_EQ(diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(diffuse.b, 0.75f);
    aiString texture;
    ASSERT_EQ(material->GetTexture(aiTextureType_DIFFUSE, 0, &texture), aiReturn_SUCCESS);
    // The texture name stays exactly as the material file wrote it, backslash and case included.
    EXPECT_STREQ(texture.C_Str(), "textures\\Rings.PNG");
}

TEST_F(PlatformPaths, ImporterFileSystemOnlyReadsRegularFiles) {
    Assimp::Importer importer;
    usePlatformFileReading(importer);
    Assimp::IOSystem* files = importer.GetIOHandler();

    EXPECT_TRUE(files->Exists(".\\Scene.fbx"));
    EXPECT_FALSE(files->Exists("pipe.png"));
    EXPECT_FALSE(files->Exists("folder.png"));
    EXPECT_EQ(files->Open("pipe.png", "rb"), nullptr);
    EXPECT_EQ(files->Open("missing.png", "rb"), nullptr);

    Assimp::IOStream* stream = files->Open("TEXTURES\\rock.PNG", "rb");
    ASSERT_NE(stream, nullptr);
    // The size 4 is the byte count of `rock`.
    EXPECT_EQ(stream->FileSize(), 4u);
    char text[8] = {};
    EXPECT_EQ(stream->Seek(1, aiOrigin_SET), aiReturn_SUCCESS);
    // After seeking to byte 1, asking for 8 one-byte items returns 3, the bytes left (`ock`).
    // `Tell` then reports 4, the end of the file.
    EXPECT_EQ(stream->Read(text, 1, sizeof text), 3u);
    EXPECT_STREQ(text, "ock");
    EXPECT_EQ(stream->Tell(), 4u);
    // The stream is read-only, so writing returns 0 items.
    EXPECT_EQ(stream->Write("x", 1, 1), 0u);
    files->Close(stream);

    // Every write, append or update mode is refused, for a new name and for an existing one. The
    // checks after the loop confirm no file was created and `scene.fbx` still reads `scene`.
    for (const char* mode : {"wb", "w", "wt", "ab", "r+"}) {
        EXPECT_EQ(files->Open("new.txt", mode), nullptr) << mode;
        EXPECT_EQ(files->Open("scene.fbx", mode), nullptr) << mode;
    }
    EXPECT_FALSE(fs::exists("new.txt"));
    std::ifstream scene("scene.fbx");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(scene), {}), "scene");

    // A FIFO named as the scene is a missing file, not a read that waits for a writer.
    EXPECT_EQ(importer.ReadFile("PIPE.png", 0), nullptr);
}

// A 3 x 2 RGB picture, bottom row first, saved as PNG by the image library's own writer.
const unsigned char pixels[3 * 2 * 3] = {
    255, 0, 0, 0, 255, 0, 0, 0, 255,
    10, 20, 30, 40, 50, 60, 70, 80, 90,
};

// The picture is 3 wide, 2 high and 1 deep, with 3 bytes per pixel. `IL_FILE_OVERWRITE` lets the
// save replace an existing file. The image is deleted once it is saved.
void writePng(const char* path) {
    ILuint image = ilGenImage();
    ilBindImage(image);
    ASSERT_TRUE(ilTexImage(3, 2, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, const_cast<unsigned char*>(pixels)));
    ilEnable(IL_FILE_OVERWRITE);
    ASSERT_TRUE(ilSave(IL_PNG, path));
    ilDeleteImage(image);
}

struct ImageCase {
    std::string path;
    bool loads;
};

TEST_F(PlatformPaths, ImageLibraryLoadsThroughWindowsPaths) {
    Assimp::Importer importer;
    usePlatformFileReading(importer);
    // One row order for writing and reading, so the pixels compare as written.
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ilEnable(IL_ORIGIN_SET);
    writePng("textures/rings.png");
    fs::rename("textures/rings.png", "textures/Rings.png");  // replaces the text fixture
    // The copy has no extension, yet the case list expects it to load.
    fs::copy_file("textures/Rings.png", "textures/ringsnoext");
    fs::create_symlink("/dev/zero", "textures/zero.png");

    const std::vector<ImageCase> cases = {
        {"textures\\Rings.PNG", true},
        {"TEXTURES\\RINGS.PNG", true},
        {"textures\\rings.png", true},
        {"D:\\art\\textures\\Rings.png", false},
        {"textures\\RINGSNOEXT", true},
        {"pipe.png", false},
        {"PIPE.PNG", false},
        {"folder.png", false},
        {"textures\\zero.png", false},
        {"textures\\missing.png", false},
        {"", false},
    };
    for (const ImageCase& c : cases) {
        ILuint image = ilGenImage();
        ilBindImage(image);
        bool loaded = ilLoadImage(c.path.c_str()) == IL_TRUE;
        EXPECT_EQ(loaded, c.loads) << "path: " << c.path;
        // Data is read only when a load was both expected and achieved, so a failed load never has
        // its pixels compared.
        if (loaded && c.loads) {
            EXPECT_EQ(ilGetInteger(IL_IMAGE_WIDTH), 3) << c.path;
            EXPECT_EQ(ilGetInteger(IL_IMAGE_HEIGHT), 2) << c.path;
            // Conversion gives RGB bytes whatever the stored format, so exactly `sizeof pixels`
            // (18) bytes are compared.
            ASSERT_TRUE(ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE));
            const ILubyte* data = ilGetData();
            EXPECT_EQ(std::vector<ILubyte>(data, data + sizeof pixels),
                      std::vector<ILubyte>(pixels, pixels + sizeof pixels)) << c.path;
        }
        // Each case deletes its image so image names do not pile up across the loop.
        ilDeleteImage(image);
    }
}

}  // namespace
