// The scene file check against the importer itself. A file the importer reads must pass the
// check: every property and array type, both record layouts, raw and deflated. A file the check
// still refuses must be one the importer refuses too, or one of the kinds it cannot survive, and
// for each of those kinds the importer is run on such a file in a child process to show what it
// does there.
#include "scene/scene_file_check.h"
#include "tools/scene_writer/fbx_binary.h"
#include "tools/scene_writer/scene_writer.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using fbxBinary::Property;
using fbxBinary::Record;

sceneWriter::Scene triangleScene() {
    using namespace sceneWriter;
    Mesh triangle;
    triangle.positions = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
    triangle.polygons = {{0, 1, 2}};
    triangle.uvs = {{0, 0}, {1, 0}, {0, 1}};
    Node body;
    body.name = "body";
    body.meshes = {0};
    Node eye;
    eye.name = "eye";
    eye.camera = 0;
    Scene scene;
    scene.meshes = {triangle};
    scene.cameras = {Camera{"eye", 40.0f}};
    scene.nodes = {body, eye};
    return scene;
}

Record* find(std::vector<Record>& records, const std::string& name) {
    for (Record& record : records) {
        if (record.name == name) return &record;
    }
    return nullptr;
}

// The triangle scene with `extras` added twice: as a top-level section of their own, and inside
// the geometry, among the records the importer parses.
std::vector<Record> sceneWith(const std::vector<Record>& extras, bool deflated) {
    std::vector<Record> records = fbxBinary::recordsFromText(sceneWriter::writeFbx(triangleScene()), deflated);
    std::vector<Record>& objects = find(records, "Objects")->children;
    std::vector<Record>& geometry = find(objects, "Geometry")->children;
    geometry.insert(geometry.end(), extras.begin(), extras.end());
    if (!extras.empty()) records.push_back(Record{"Extras", {}, extras});
    return records;
}

std::string randomBytes(std::size_t count) {
    std::mt19937 generator(15);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Zeroes the header and name of the record called `name`, which must have neither properties nor
// children and a name one byte shorter than the offset width: what is left is zero offsets.
void zeroRecord(std::string& file, const std::string& name, std::size_t width) {
    const std::size_t at = file.find(name) - 1 - 3 * width;
    file.replace(at, 3 * width + 1 + name.size(), std::string(3 * width + 1 + name.size(), '\0'));
}

std::vector<Record> everyScalar() {
    return {Record{"Scalars",
                   {fbxBinary::int16(-2), fbxBinary::byte('T'), fbxBinary::int32(-7), fbxBinary::float32(1.5f),
                    fbxBinary::float64(2.25), fbxBinary::int64(1LL << 40), fbxBinary::string(std::string("a\0b", 3)),
                    fbxBinary::raw("\x01\x02\x03")},
                   {}}};
}

std::vector<Record> everyArray(bool deflated, std::size_t length) {
    std::vector<float> floats(length);
    std::vector<double> doubles(length);
    std::vector<std::int64_t> longs(length);
    std::vector<std::int32_t> ints(length);
    for (std::size_t i = 0; i < length; ++i) {
        floats[i] = static_cast<float>(i) * 0.5f;
        doubles[i] = static_cast<double>(i) * 0.25;
        longs[i] = static_cast<std::int64_t>(i) << 33;
        ints[i] = -static_cast<std::int32_t>(i);
    }
    return {Record{"Arrays",
                   {fbxBinary::floatArray(floats, deflated), fbxBinary::doubleArray(doubles, deflated),
                    fbxBinary::int64Array(longs, deflated), fbxBinary::int32Array(ints, deflated),
                    fbxBinary::byteArray(randomBytes(length), deflated)},
                   {}}};
}

struct AgreementCase {
    std::string name;
    std::string file;
    bool importerReads;
};

std::vector<AgreementCase> agreementCases(std::uint32_t version, bool deflated) {
    const std::size_t width = version >= 7500 ? 8 : 4;
    const std::string padName = std::string("Padding").substr(0, width - 1);
    auto file = [&](const std::vector<Record>& extras) { return fbxBinary::write(sceneWith(extras, deflated), version); };
    Property wrapping{'i', std::string(4, '\x01'), 0x40000001u, deflated};
    std::string padded = file({Record{padName, {}, {}}, Record{"After", {fbxBinary::int32(1)}, {}}});
    zeroRecord(padded, padName, width);
    const std::string whole = file({});
    std::string openClosing = file({Record{"Holder", {}, {Record{"Inner", {}, {}}}}});
    openClosing[openClosing.find("Inner") + 5] = '\x01';  // the first byte of the closing record after it
    return {
        {"the scene alone", whole, true},
        {"every scalar type", file(everyScalar()), true},
        {"arrays of every type", file(everyArray(deflated, 7)), true},
        {"empty arrays of every type", file(everyArray(deflated, 0)), true},
        {"large arrays of every type", file(everyArray(deflated, 100000)), true},
        {"4 MiB of zeros, which deflate as far as zlib goes",
         file({Record{"Zeros", {fbxBinary::doubleArray(std::vector<double>(1 << 19), deflated)}, {}}}), true},
        {"'b' taking the rest of its record", file({Record{"Rest", {fbxBinary::int32(3), fbxBinary::rest("any bytes \x01\x02")}, {}}}), true},
        {"'b' with nothing left", file({Record{"Rest", {fbxBinary::rest("")}, {}}}), true},
        {"an array count that wraps in 32 bits", file({Record{"Wrap", {wrapping}, {}}}), true},
        {"zero offsets between the records of a list", padded, true},
        {"the final zero offset one byte short, which the importer's own NUL completes",
         whole.substr(0, whole.size() - 2 * width - 2), true},
        {"a property after 'b'", file({Record{"Rest", {fbxBinary::rest("xyz"), fbxBinary::int32(1)}, {}}}), false},
        {"an unknown type code", file({Record{"Odd", {Property{'X', ""}}, {}}}), false},
        {"an array holding less than it claims", file({Record{"Short", {Property{'d', std::string(8, '\0'), 2}}, {}}}), false},
        {"a name holding a NUL", file({Record{std::string("A\0B", 3), {}, {}}}), false},
        {"a closing record that is not zero", openClosing, false},
        {"the final zero offset cut short", whole.substr(0, whole.size() - 2 * width - 3), false},
    };
}

bool importerReads(const std::string& file) {
    Assimp::Importer importer;
    return importer.ReadFileFromMemory(file.data(), file.size(), 0, "fbx") != nullptr;
}

TEST(SceneFileAgreement, TheCheckPassesEveryBinaryFileTheImporterReads) {
    for (const std::uint32_t version : {7400u, 7500u}) {
        for (const bool deflated : {false, true}) {
            for (const AgreementCase& c : agreementCases(version, deflated)) {
                SCOPED_TRACE(c.name + (deflated ? ", deflated, " : ", raw, ") + std::to_string(version));
                const std::string refusal = sceneFileRefusal(c.file);
                ASSERT_EQ(importerReads(c.file), c.importerReads);
                if (c.importerReads) {
                    EXPECT_EQ(refusal, "");
                } else {
                    EXPECT_NE(refusal.find("damaged"), std::string::npos) << refusal;
                }
            }
        }
    }
}

// ---- The refusals the check keeps, and what the importer does without them.

struct ChildImport {
    bool ended = false;  // the import returned
    bool read = false;   // with a scene
    std::string error;
    unsigned nodes = 0;
    long grownKiB = 0;  // the most memory the child held, less what it held before the import
};

struct ImportJob {
    const std::string* file;
    ChildImport* result;
};

unsigned countNodes(const aiNode* node) {
    unsigned count = 1;
    for (unsigned i = 0; i < node->mNumChildren; ++i) count += countNodes(node->mChildren[i]);
    return count;
}

long maximumResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void* runImport(void* argument) {
    auto* job = static_cast<ImportJob*>(argument);
    Assimp::Importer importer;
    const long before = maximumResidentKiB();
    const aiScene* scene = importer.ReadFileFromMemory(job->file->data(), job->file->size(), 0, "fbx");
    job->result->ended = true;
    job->result->read = scene != nullptr;
    job->result->grownKiB = maximumResidentKiB() - before;
    job->result->error = importer.GetErrorString();
    if (scene && scene->mRootNode) job->result->nodes = countNodes(scene->mRootNode);
    return nullptr;
}

constexpr std::size_t childStack = 64 << 20;
constexpr int childCpuSeconds = 30;
constexpr int childWallSeconds = 60;

// Imports `file` in a child process, on a 64 MiB stack and within 30 s of CPU time; a child that
// dies or runs out of time reports nothing, so its result says it never ended.
ChildImport importInChild(const std::string& file) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        // What the importer or a sanitizer prints as the child dies is expected here.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        const rlimit cpu{childCpuSeconds, childCpuSeconds};
        setrlimit(RLIMIT_CPU, &cpu);
        ChildImport result;
        ImportJob job{&file, &result};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, childStack);
        pthread_t thread;
        if (pthread_create(&thread, &attributes, runImport, &job) != 0) _exit(2);
        pthread_join(thread, nullptr);
        const std::string report = std::to_string(result.read) + " " + std::to_string(result.nodes) + " " +
                                   std::to_string(result.grownKiB) + " " + result.error;
        if (write(channel[1], report.data(), report.size()) < 0) _exit(3);
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        pollfd waiting{channel[0], POLLIN, 0};
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed > std::chrono::seconds(childWallSeconds)) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(&waiting, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got <= 0) break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildImport result;
    if (!report.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.ended = true;
        char error[4096] = "";
        int read = 0;
        std::sscanf(report.c_str(), "%d %u %ld %4095[^\n]", &read, &result.nodes, &result.grownKiB, error);
        result.read = read != 0;
        result.error = error;
    }
    return result;
}

std::string modelsText(std::size_t count, const std::vector<std::pair<std::size_t, std::size_t>>& links) {
    std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n";
    for (std::size_t id = 1; id <= count; ++id) {
        text += "\tModel: " + std::to_string(id) + ", \"Model::m" + std::to_string(id) + "\", \"Null\" {\n\t}\n";
    }
    text += "}\nConnections:  {\n";
    for (const auto& [child, parent] : links) {
        text += "\tC: \"OO\"," + std::to_string(child) + "," + std::to_string(parent) + "\n";
    }
    return text + "}\n";
}

// Two models a level, each the child of both models of the level above: 2^(levels+1) - 2 nodes.
std::string ladder(std::size_t levels) {
    std::vector<std::pair<std::size_t, std::size_t>> links = {{1, 0}, {2, 0}};
    for (std::size_t level = 1; level < levels; ++level) {
        for (std::size_t child : {2 * level + 1, 2 * level + 2}) {
            links.emplace_back(child, 2 * level - 1);
            links.emplace_back(child, 2 * level);
        }
    }
    return fbxBinary::fromText(modelsText(2 * levels, links), 7500);
}

// The scene whose vertex array, deflated from nothing, claims `count` doubles.
std::string vertexBomb(std::uint32_t count) {
    std::vector<Record> records = sceneWith({}, false);
    Record& geometry = *find(find(records, "Objects")->children, "Geometry");
    find(geometry.children, "Vertices")->properties = {Property{'d', "", count, true}};
    return fbxBinary::write(records, 7400);
}

// A 64-bit file whose one record has a property of unknown type and claims `propertyBytes`.
std::string overrunning(std::uint64_t propertyBytes) {
    std::string file = fbxBinary::write({Record{"Over", {Property{'X', ""}}, {}}}, 7500);
    const std::size_t lengthAt = 27 + 16;
    for (int i = 0; i < 8; ++i) file[lengthAt + i] = static_cast<char>((propertyBytes >> (8 * i)) & 0xFF);
    return file;
}

TEST(SceneFileAgreement, NestingBeyondTheBoundOverflowsTheImportersStack) {
    const std::string file = fbxBinary::nested(1000000, 7400);
    EXPECT_NE(sceneFileRefusal(file).find("nests more than"), std::string::npos);
    // The importer recurses per level, reading and parsing: a million levels exhaust 64 MiB.
    // (The program imports on a 1 GiB stack; the scene loading tests import 100,000 levels.)
    const ChildImport run = importInChild(file);
    EXPECT_FALSE(run.ended) << "read " << run.read << ": " << run.error;
}

TEST(SceneFileAgreement, AModelItsOwnParentMakesTheImporterRecurseWithoutEnd) {
    const std::string file = fbxBinary::fromText(modelsText(1, {{1, 0}, {1, 1}}), 7400);
    EXPECT_NE(sceneFileRefusal(file).find("loops back"), std::string::npos);
    const ChildImport run = importInChild(file);
    EXPECT_FALSE(run.ended) << "read " << run.read << ": " << run.error;
}

TEST(SceneFileAgreement, LinksAfterZeroOffsetsAreSeenAsTheImporterSeesThem) {
    // The importer reads on past a zero offset inside a list, so a loop may hide behind one.
    std::vector<Record> records = fbxBinary::recordsFromText(modelsText(1, {{1, 0}, {1, 1}}));
    std::vector<Record>& links = find(records, "Connections")->children;
    links.insert(links.begin(), Record{"Pad", {}, {}});
    std::string file = fbxBinary::write(records, 7400);
    zeroRecord(file, "Pad", 4);
    EXPECT_NE(sceneFileRefusal(file).find("loops back"), std::string::npos);
    const ChildImport run = importInChild(file);
    EXPECT_FALSE(run.ended) << "read " << run.read << ": " << run.error;
}

TEST(SceneFileAgreement, SharedModelsExpandExponentiallyInTheImporter) {
    // 30 models in a file of a few KiB give 65,534 nodes; each level more doubles them.
    const std::string file = ladder(15);
    EXPECT_LT(file.size(), 8192u);
    EXPECT_NE(sceneFileRefusal(file).find("more than 20000 nodes"), std::string::npos);
    const ChildImport run = importInChild(file);
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(run.read) << run.error;
    EXPECT_EQ(run.nodes, 65534u + 1u);  // and the root
}

TEST(SceneFileAgreement, ADeflatedArrayClaimingTooMuchIsAllocatedInFull) {
    // 12 million doubles (96 MiB) claimed by a few stored bytes: the importer allocates and
    // fills them all before it inflates; a claim may reach 4 GiB per array.
    const std::string file = vertexBomb(12000000);
    EXPECT_LT(file.size(), 4096u);
    EXPECT_NE(sceneFileRefusal(file).find("inflate to"), std::string::npos);
    const ChildImport run = importInChild(file);
    ASSERT_TRUE(run.ended);
    EXPECT_GE(run.grownKiB, 96 * 1024) << run.error;
    // A claim that zlib could really inflate to from what is stored passes.
    EXPECT_EQ(sceneFileRefusal(vertexBomb(3)), "");
}

TEST(SceneFileAgreement, APropertyLengthNear2To64WrapsTheImportersBoundsCheck) {
    // A claim past the file's end is refused by the importer itself...
    const std::string past = overrunning(1000);
    EXPECT_NE(sceneFileRefusal(past).find("more property bytes"), std::string::npos);
    const ChildImport refused = importInChild(past);
    ASSERT_TRUE(refused.ended);
    EXPECT_NE(refused.error.find("property length out of bounds"), std::string::npos) << refused.error;
    // ...until the pointer it adds the claim to wraps around: then that check passes and it reads
    // on towards a bound that lies before it. Its own assertion then ends the whole process;
    // built without assertions, it would read a property's length from past the end of the file.
    const std::string wrapping = overrunning(~std::uint64_t{0} - 7);
    EXPECT_NE(sceneFileRefusal(wrapping).find("more property bytes"), std::string::npos);
    const ChildImport wrapped = importInChild(wrapping);
    EXPECT_FALSE(wrapped.ended) << "read " << wrapped.read << ": " << wrapped.error;
}

}  // namespace
