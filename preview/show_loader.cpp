// The loader's thread waits for a request, reads it whole into a LoadedShow, and leaves that for
// the drawing thread. It alone uses the image library while the preview runs, as the image
// library keeps one bound image for the whole process.

#include "preview/show_loader.h"

#include "preview/folder_watch.h"
#include "scene/texture_file_check.h"

#include <IL/il.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Gives the words shown after a file's name for each refusal. none gives the empty string, which
// readTexture takes to mean no problem.
const char* refusalText(TextureRefusal refusal) {
    switch (refusal) {
    case TextureRefusal::none: return "";
    case TextureRefusal::notAFile: return "missing";
    case TextureRefusal::notAnImage: return "not a PNG, JPEG, TGA, BMP or DDS image";
    case TextureRefusal::tooLarge: return "too large";
    case TextureRefusal::pastTheEnd: return "cut short: its data runs past the end of the file";
    case TextureRefusal::oversizedTable: return "a colour table larger than its depth allows";
    case TextureRefusal::unvettedLayout: return "an image layout the program does not read";
    case TextureRefusal::decoderRefuses: return "damaged";
    }
    // Reached only by a value outside the listed refusals.
    return "";
}

// Beyond the checks the show makes, a file caught half-written passes them and the image library
// fails on it: the show would draw it as missing, so it is refused too.
TextureRead readTexture(const std::string& path, int largestSide) {
    TextureRead read;
    // The stamp is taken before reading, so a file that changes during the read compares unequal
    // in a later load and is read again.
    read.stamp = stampOf(path);
    const TextureRefusal refusal = judgeTextureFile(path.c_str(), largestSide).refusal;
    read.texture = decodeTexture(path.c_str(), largestSide);
    // Only a missing file is marked missing; blocks lets that through, and the picture is simply
    // lost.
    read.missing = refusal == TextureRefusal::notAFile;
    read.problem = refusalText(refusal);
    // A refusal keeps its own text. Only a file that passed every check and still failed to decode
    // gets this generic problem.
    if (refusal == TextureRefusal::none && !read.texture.decoded) read.problem = "damaged or cut short";
    return read;
}

}  // namespace

// State shared by the owner and the loader thread. It is held by shared_ptr so that a detached
// thread keeps it alive. Everything but cancelled is guarded by mutex. waiting, working and a
// non-null loaded are the phases that busy reports.
struct ShowLoader::Shared {
    int largestSide;
    std::mutex mutex;
    std::condition_variable asked;
    std::condition_variable done;
    bool waiting = false;  // a request not yet begun
    bool working = false;
    bool quit = false;
    // Atomic so that load can poll it between textures without taking the mutex.
    std::atomic<bool> cancelled{false};
    LoadRequest request;
    std::unique_ptr<LoadedShow> loaded;

    // An import failure returns at once with only sceneProblem set and no textures read.
    std::unique_ptr<LoadedShow> load(const LoadRequest& wanted) {
        auto show = std::make_unique<LoadedShow>();
        std::vector<std::string> paths = wanted.textures;
        if (wanted.scene) {
            show->scene = std::make_unique<Scene>(ImportOnly{});
            if (!show->scene->loadFailure.empty()) {
                show->sceneProblem = "scene.fbx: " + show->scene->loadFailure;
                return show;
            }
            for (const auto& [path, image] : show->scene->textureByPath) {
                const auto known = wanted.decoded.find(path);
                // A texture whose stamp in decoded equals its file's stamp now is skipped, and
                // stays shared with the scene on screen. One absent from decoded, such as a
                // missing file, is read.
                if (known == wanted.decoded.end() || known->second != stampOf(path)) paths.push_back(path);
            }
        }
        for (const std::string& path : paths) {
            // A cancel from finish stops between files and gives null, so no half-read show is
            // published.
            if (cancelled) return nullptr;
            show->textures[path] = readTexture(path, largestSide);
        }
        return show;
    }

    // The request is taken under the lock, but the load runs without it, so busy, reading and take
    // never wait on file reading. The result is published under the lock, and done wakes
    // waitForLoad.
    void run() {
        for (;;) {
            LoadRequest next;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate covers spurious wakeups and a notify sent before the thread
                // started waiting.
                asked.wait(lock, [&] { return quit || waiting; });
                // quit wins over a request still waiting.
                if (quit) return;
                next = std::move(request);
                waiting = false;
                working = true;
            }
            std::unique_ptr<LoadedShow> show = load(next);
            std::lock_guard<std::mutex> lock(mutex);
            loaded = std::move(show);
            working = false;
            done.notify_all();
        }
    }
};

ShowLoader::ShowLoader(int largestSide) : shared(std::make_shared<Shared>()) {
    shared->largestSide = largestSide;
    // The lambda owns its own copy of the shared_ptr, so the state outlives this object if the
    // thread is detached.
    thread = std::thread([keep = shared] { keep->run(); });
}

// A second finish returns at once, because the thread is no longer joinable.
ShowLoader::~ShowLoader() { finish(); }

void ShowLoader::begin(LoadRequest request) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->request = std::move(request);
    shared->waiting = true;
    shared->asked.notify_one();
}

bool ShowLoader::busy() const {
    std::lock_guard<std::mutex> lock(shared->mutex);
    // A result not yet taken still counts as busy; reading leaves it out.
    return shared->waiting || shared->working || shared->loaded;
}

bool ShowLoader::reading() const {
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->waiting || shared->working;
}

void ShowLoader::waitForLoad(double seconds) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    // Returns once nothing is waiting or working, or when the time runs out. A result left in
    // loaded does not hold it.
    shared->done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !shared->waiting && !shared->working; });
}

std::unique_ptr<LoadedShow> ShowLoader::take() {
    std::lock_guard<std::mutex> lock(shared->mutex);
    // Moving out leaves loaded null, so each result is handed over once.
    return std::move(shared->loaded);
}

bool ShowLoader::finish() {
    // Already joined or detached counts as ended.
    if (!thread.joinable()) return true;
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->quit = true;
        shared->cancelled = true;
        shared->asked.notify_one();
        // A thread not working is blocked on asked or about to recheck it, sees quit and returns,
        // so the join is short.
        idle = !shared->working;
    }
    if (idle) {
        thread.join();
    } else {
        thread.detach();  // it holds the shared state alive until it ends
    }
    return idle;
}
