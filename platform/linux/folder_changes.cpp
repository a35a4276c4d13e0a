// Folder changes through inotify: a file closed after writing or moved into a folder is finished;
// a write still open only says that more may come.

#include "platform/folder_changes.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace {

// Close-after-write and move-in mark a file finished. The other events only report that something
// changed.
constexpr uint32_t noticed = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

class InotifyChanges : public FolderChanges {
public:
    explicit InotifyChanges(int descriptor) : notices(descriptor) {}
    ~InotifyChanges() override { close(notices); }

    bool watch(const std::string& folder) {
        // IN_ONLYDIR makes the watch fail when the path is not a folder.
        const int watched = inotify_add_watch(notices, folder.c_str(), noticed | IN_ONLYDIR);
        if (watched < 0) return false;
        // Events carry only the watch descriptor, so this map leads back to the folder's path.
        folderOf[watched] = folder;
        return true;
    }

    bool take(std::vector<FolderChange>& changes) override {
        bool complete = true;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = read(notices, buffer, sizeof buffer);
            // The descriptor is non-blocking, so once no notices are left, read fails and the loop
            // ends with what was gathered.
            if (got <= 0) return complete;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Each event is its header followed by len bytes of name, so the next event starts
                // after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // An overflow event belongs to no watched folder, so it is dropped by the lookup
                // below after marking the batch incomplete.
                if (event->mask & IN_Q_OVERFLOW) complete = false;
                const auto folder = folderOf.find(event->wd);
                // An event with no name concerns the watched folder itself, not one of its
                // entries.
                if (folder == folderOf.end() || event->len == 0) continue;
                changes.push_back({folder->second + "/" + event->name, (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0});
            }
        }
    }

private:
    int notices;
    std::map<int, std::string> folderOf;
};

}  // namespace

std::unique_ptr<FolderChanges> watchFolders(const std::vector<std::string>& folders) {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) return nullptr;
    auto changes = std::make_unique<InotifyChanges>(descriptor);
    for (const std::string& folder : folders) {
        // One folder that cannot be watched fails the whole set. Destroying the object closes the
        // descriptor.
        if (!changes->watch(folder)) return nullptr;
    }
    return changes;
}
