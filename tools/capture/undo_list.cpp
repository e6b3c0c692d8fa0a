// The undo list: a few fixed slots under one lock, which taking back keeps for good.
#include "tools/capture/undo_list.h"

#include "tools/capture/png_sequence.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace undo {
namespace {

enum class Kind { kFree, kStagedFile, kStagedFolder, kPlacedFile, kPlacedFolder, kChild, kInPlace };

struct Item {
    Kind kind = Kind::kFree;
    std::string path;    // staged: the staged name; placed: the final name; in place: as given
    std::string parked;  // placed: what was at the final name before; empty: nothing
    pid_t child = -1;
};

// Four outputs make at most three staged files, three ffmpegs and one folder between them.
constexpr int kSlots = 32;
Item gItems[kSlots];
// Recursive: a failure while placing takes back on the thread that holds it.
std::recursive_mutex gLock;
bool gTakingBack = false;

Entry Add(Kind kind, const std::string& path, pid_t child) {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    for (Entry entry = 0; entry < kSlots; ++entry) {
        if (gItems[entry].kind != Kind::kFree) continue;
        gItems[entry].kind = kind;
        gItems[entry].path = path;
        gItems[entry].parked.clear();
        gItems[entry].child = child;
        return entry;
    }
    std::fputs("quorvanelt-capture: the undo list is full\n", stderr);
    std::abort();
}

// Every file in a folder (or only the frames, in an earlier recording's folder, which nothing
// else was in when the run began), then the folder; with a buffer of its own, as memory may
// have run out.
void RemoveFolder(const std::string& path, bool onlyFrames) {
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        alignas(8) static char entries[8192];
        for (;;) {
            const long bytes = syscall(SYS_getdents64, folder, entries, sizeof entries);
            if (bytes <= 0) break;
            for (long at = 0; at < bytes;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                const char* name = entry->d_name;
                const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
                if (!dots && (!onlyFrames || IsFrameName(name))) unlinkat(folder, name, 0);
                at += entry->d_reclen;
            }
        }
        close(folder);
    }
    rmdir(path.c_str());
}

void Remove(const std::string& path, bool folder) {
    if (folder)
        RemoveFolder(path, false);
    else
        unlink(path.c_str());
}

// Ours out of `final`, and what was there back in.
void PutBack(const Item& item) {
    const bool folder = item.kind == Kind::kPlacedFolder;
    if (item.parked.empty()) {
        Remove(item.path, folder);
        return;
    }
    if (renameat2(AT_FDCWD, item.parked.c_str(), AT_FDCWD, item.path.c_str(), RENAME_EXCHANGE) == 0) {
        Remove(item.parked, folder);
        return;
    }
    // A file system that cannot swap two names: ours goes first, then the earlier one moves back.
    Remove(item.path, folder);
    std::rename(item.parked.c_str(), item.path.c_str());
}

}  // namespace

Entry AddStagedFile(const std::string& path) { return Add(Kind::kStagedFile, path, -1); }

Entry AddStagedFolder(const std::string& path) { return Add(Kind::kStagedFolder, path, -1); }

void Placed(Entry entry, const std::string& final, const std::string& parked) {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    Item& item = gItems[entry];
    item.kind = item.kind == Kind::kStagedFolder ? Kind::kPlacedFolder : Kind::kPlacedFile;
    item.path = final;
    item.parked = parked;
}

void Forget(Entry entry) {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    gItems[entry].kind = Kind::kFree;
}

void KeepPlaced() {
    gLock.lock();  // for good
    for (Item& item : gItems) {
        if (item.kind != Kind::kPlacedFile && item.kind != Kind::kPlacedFolder) continue;
        if (item.kind == Kind::kPlacedFolder && !item.parked.empty()) RemoveFolder(item.parked, true);
        if (item.kind == Kind::kPlacedFile && !item.parked.empty()) unlink(item.parked.c_str());
        item.kind = Kind::kFree;
    }
}

void AddWrittenInPlace(const std::string& name) { Add(Kind::kInPlace, name, -1); }

std::string WrittenInPlace() {
    std::lock_guard<std::recursive_mutex> hold(gLock);
    std::string names;
    for (const Item& item : gItems)
        if (item.kind == Kind::kInPlace) names += (names.empty() ? "" : ", ") + item.path;
    return names;
}

void AddChild(pid_t child) { Add(Kind::kChild, "", child); }

int WaitForChild(pid_t child) {
    // Waited for without reaping, so that its number cannot pass to another process while it
    // is still listed to be killed.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0)
        if (errno != EINTR) return -1;
    std::lock_guard<std::recursive_mutex> hold(gLock);
    int status = -1;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    for (Item& item : gItems)
        if (item.kind == Kind::kChild && item.child == child) item.kind = Kind::kFree;
    return status;
}

Hold::Hold() { gLock.lock(); }

Hold::~Hold() { gLock.unlock(); }

void TakeBackEverything() {
    gLock.lock();  // for good
    if (gTakingBack) return;
    gTakingBack = true;
    for (const Item& item : gItems)
        if (item.kind == Kind::kChild) kill(item.child, SIGKILL);
    for (const Item& item : gItems) {
        if (item.kind != Kind::kChild) continue;
        int status = 0;
        while (waitpid(item.child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (const Item& item : gItems) {
        switch (item.kind) {
            case Kind::kStagedFile: Remove(item.path, false); break;
            case Kind::kStagedFolder: Remove(item.path, true); break;
            case Kind::kPlacedFile:
            case Kind::kPlacedFolder: PutBack(item); break;
            default: break;
        }
    }
}

}  // namespace undo
