// Folder changes through ReadDirectoryChangesW, one overlapped read kept pending per folder. The
// system tells no closing of a file: only a name renamed into place is finished, and a write
// says that the file changed, maybe with more to come.

#include "platform/folder_changes.h"

#include <windows.h>

#include <algorithm>

namespace {

// The reads report names made, removed or renamed, plus writes and size changes, and only for
// entries directly inside each folder: the subtree argument of ReadDirectoryChangesW is FALSE.
constexpr DWORD noticed = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// A conversion that fails gives an empty string, and '/' becomes '\' as the system's paths need.
std::wstring wideFrom(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &wide[0], length);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

// Back slashes become '/', so the joined path can be compared with the ones the watch keeps.
std::string utf8From(const wchar_t* text, size_t count) {
    const int size = static_cast<int>(count);
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text, size, &narrow[0], length, nullptr, nullptr);
    std::replace(narrow.begin(), narrow.end(), '\\', '/');
    return narrow;
}

struct WatchedFolder {
    std::string folder;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    // The buffer receives chained FILE_NOTIFY_INFORMATION records, which ReadDirectoryChangesW
    // requires to be DWORD-aligned.
    alignas(DWORD) char buffer[16384];
};

class DirectoryChanges : public FolderChanges {
public:
    ~DirectoryChanges() override {
        for (auto& watched : folders) {
            DWORD ignored = 0;
            // The system writes into the buffer until the read it was given is over.
            if (CancelIoEx(watched->handle, &watched->overlapped)) {
                GetOverlappedResult(watched->handle, &watched->overlapped, &ignored, TRUE);
            }
            // The event is null when CreateEventW failed in watch; the folder was still kept so
            // that its handle is closed here.
            if (watched->overlapped.hEvent) CloseHandle(watched->overlapped.hEvent);
            CloseHandle(watched->handle);
        }
    }

    // The folder is kept before its event and first read are checked, so a failure still leaves
    // its handles to the destructor.
    bool watch(const std::string& folder) {
        auto watched = std::make_unique<WatchedFolder>();
        watched->folder = folder;
        watched->handle = CreateFileW(wideFrom(folder).c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (watched->handle == INVALID_HANDLE_VALUE) return false;
        watched->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        folders.push_back(std::move(watched));
        return folders.back()->overlapped.hEvent && ask(*folders.back());
    }

    // Each folder whose read has finished is parsed and then asked again; false when a buffer ran
    // over or a new read failed, so the caller looks at every file.
    bool take(std::vector<FolderChange>& changes) override {
        bool complete = true;
        for (auto& watched : folders) {
            DWORD got = 0;
            if (!GetOverlappedResult(watched->handle, &watched->overlapped, &got, FALSE)) continue;  // none yet
            if (got == 0) complete = false;  // the system's buffer ran over
            for (DWORD at = 0; at < got;) {
                const auto* notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watched->buffer + at);
                // FileNameLength counts bytes: "scene.fbx" is 18 bytes, 9 characters.
                const std::string name = utf8From(notice->FileName, notice->FileNameLength / sizeof(wchar_t));
                // Only a rename into place counts as finished; any other notice only says the file
                // moved.
                changes.push_back({watched->folder + "/" + name, notice->Action == FILE_ACTION_RENAMED_NEW_NAME});
                if (notice->NextEntryOffset == 0) break;
                at += notice->NextEntryOffset;
            }
            if (!ask(*watched)) complete = false;
        }
        return complete;
    }

private:
    static bool ask(WatchedFolder& watched) {
        // The event is manual-reset, so it is cleared before each new read is started.
        ResetEvent(watched.overlapped.hEvent);
        return ReadDirectoryChangesW(watched.handle, watched.buffer, sizeof watched.buffer, FALSE, noticed, nullptr,
                                     &watched.overlapped, nullptr) != 0;
    }

    std::vector<std::unique_ptr<WatchedFolder>> folders;
};

}  // namespace

// One folder that cannot be watched gives nullptr for all of them, and the caller then relies on
// its timed looks alone.
std::unique_ptr<FolderChanges> watchFolders(const std::vector<std::string>& folders) {
    auto changes = std::make_unique<DirectoryChanges>();
    for (const std::string& folder : folders) {
        if (!changes->watch(folder)) return nullptr;
    }
    return changes;
}
