// Output names resolved: links followed by hand, one hop at a time, so that a link to a name
// not yet made leads to where the new file goes.
#include "tools/capture/output_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/capture/png_sequence.h"

namespace {

// A chain of 40 links still resolves, since the loop in FollowLinks looks at 41 names; a 41st link
// ends in ELOOP.
constexpr int kMostLinks = 40;  // as the kernel follows at most

// Reads errno, so it has to be called before anything else can change it.
std::string Reason(const std::string& what, const std::string& given) {
    return what + " " + given + ": " + std::strerror(errno);
}

// The path is split as text, without asking the system: "a.wav" gives ".", "/a.wav" gives "/", and
// "out/a.wav" gives "out".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Device and inode together tell one file from another, however it is spelled or linked. The "file
// " prefix keeps these apart from the "name " identities of things not made yet.
std::string IdentityOf(const struct stat& status) {
    return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// A name not made yet: its folder as the system names it, and its own name.
std::string IdentityOfNew(const std::string& path) {
    // Resolving only the folder works because the name itself is not there yet. It makes "a.wav"
    // and "./a.wav" come out equal; if the folder cannot be resolved, the path is compared as
    // given. The buffer comes from malloc and is freed below.
    char* folder = realpath(FolderOf(path).c_str(), nullptr);
    if (folder == nullptr) return "name " + path;
    std::string identity = std::string("name ") + folder + "/" + BaseOf(path);
    std::free(folder);
    return identity;
}

// Uses stat, so a folder reached through a link has the same identity as the folder itself, in the
// form that CollidingOutputs compares with an existing --frames folder.
std::string FolderIdentity(const std::string& path) {
    struct stat status;
    return stat(FolderOf(path).c_str(), &status) == 0 ? IdentityOf(status) : "";
}

// Follows `given` through symbolic links to a name that is not one: *path, and lstat's view
// of it in *status (*exists false when nothing is there).
bool FollowLinks(const std::string& given, std::string* path, struct stat* status, bool* exists, std::string* error,
                 const char* what) {
    *path = given;
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        if (lstat(path->c_str(), status) != 0) {
            // Only a missing name counts as a new output; another failure, such as a folder that
            // may not be searched, is reported.
            if (errno != ENOENT) {
                *error = Reason(what, given);
                return false;
            }
            *exists = false;
            return true;
        }
        if (!S_ISLNK(status->st_mode)) {
            *exists = true;
            return true;
        }
        char target[PATH_MAX];
        // readlink does not terminate what it writes, so one byte is held back for the '\0' added
        // below.
        const ssize_t length = readlink(path->c_str(), target, sizeof target - 1);
        if (length < 0) {
            *error = Reason(what, given);
            return false;
        }
        target[length] = '\0';
        // A relative target is read from the link's own folder, not the current one: "out/a.wav"
        // pointing to "b.wav" leads to "out/b.wav". A link without a slash in its path is in the
        // current folder, so its target is used as it is.
        const std::string folder = FolderOf(*path);
        *path = target[0] == '/' || path->find('/') == std::string::npos ? std::string(target) : folder + "/" + target;
    }
    // No system call failed here, so errno is set by hand for Reason to describe.
    errno = ELOOP;
    *error = Reason(what, given);
    return false;
}

// The first name in a folder that is not a frame of ours; empty when there is none.
bool FirstStranger(const std::string& folder, std::string* stranger) {
    // False means only that the folder could not be opened, with errno left for the caller's
    // message. An empty folder gives true and an empty name.
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return false;
    stranger->clear();
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat status;
        // Links are not followed, so a link or a folder named like a frame still counts as a
        // stranger.
        const bool file = fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
        if (!file || !IsFrameName(name)) {
            *stranger = name;
            break;
        }
    }
    closedir(listing);
    return true;
}

}  // namespace

// Clears *target, then fills it from what lstat or stat finds at the end of the links. The kind
// stays kStaged for a new name or a regular file, and turns to kInPlace only at the end, once
// folders and sockets have been refused.
bool ResolveFileOutput(const std::string& option, const std::string& given, OutputTarget* target, std::string* error) {
    *target = OutputTarget{};
    target->option = option;
    target->given = given;
    if (given.back() == '/') {
        *error = "cannot write " + given + ": it names a folder";
        return false;
    }
    struct stat status;
    if (!FollowLinks(given, &target->path, &status, &target->exists, error, "cannot write")) return false;
    // A link only the kernel can follow (/dev/stdout on a pipe leads to "pipe:[...]" in
    // /proc/self/fd): what it leads to is written through it, in place.
    const bool throughTheKernel = !target->exists && stat(given.c_str(), &status) == 0;
    // The successful stat has also refilled status, so the checks below judge what the kernel
    // reached, not the name that FollowLinks could not find.
    if (throughTheKernel) {
        target->path = given;
        target->exists = true;
    }
    target->folderIdentity = FolderIdentity(target->path);
    if (!target->exists) {
        // Nothing is there to give a device and inode, so the identity comes from the folder and
        // name.
        target->identity = IdentityOfNew(target->path);
        return true;
    }
    target->identity = IdentityOf(status);
    if (S_ISREG(status.st_mode) && !throughTheKernel) return true;
    if (S_ISDIR(status.st_mode)) {
        *error = "cannot write " + given + ": it is a folder";
        return false;
    }
    if (S_ISSOCK(status.st_mode)) {
        *error = "cannot write " + given + ": it is a socket";
        return false;
    }
    target->kind = OutputKind::kInPlace;  // a FIFO, a device, or a file the kernel found
    return true;
}

void ResolveStandardOutput(const std::string& option, OutputTarget* target) {
    // Asking the descriptor itself lets a redirected output be recognised: with standard output
    // sent to a.wav, "--wav a.wav" gets the same identity and collides.
    struct stat status;
    *target = OutputTarget{option, std::string(1, '-'), "", OutputKind::kStandardOutput, true,
                           fstat(STDOUT_FILENO, &status) == 0 ? IdentityOf(status) : "standard output", ""};
}

bool ResolveFramesFolder(const std::string& option, const std::string& given, OutputTarget* target,
                         std::string* error) {
    *target = OutputTarget{};
    target->option = option;
    // Trailing slashes go first, because lstat on "frames/" would follow a link called "frames"
    // and hide it from FollowLinks. A lone "/" is kept.
    std::string name = given;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    target->given = name;
    constexpr char kCannot[] = "cannot write frames into";
    struct stat status;
    if (!FollowLinks(name, &target->path, &status, &target->exists, error, kCannot)) return false;
    target->folderIdentity = FolderIdentity(target->path);
    if (!target->exists) {
        target->identity = IdentityOfNew(target->path);
        return true;
    }
    target->identity = IdentityOf(status);
    const std::string cannot = std::string(kCannot) + " " + name + ": ";
    if (!S_ISDIR(status.st_mode)) {
        *error = cannot + "it is not a folder";
        return false;
    }
    struct stat here, above;
    // Compared by device and inode, so the current folder is found whether given as ".", by its
    // full path or through a link.
    if (stat(".", &here) == 0 && here.st_dev == status.st_dev && here.st_ino == status.st_ino) {
        *error = cannot + "it is the current folder, which cannot be replaced; give a new or empty folder";
        return false;
    }
    // The parent of a mount point is on another device. The root is its own parent, so there the
    // inodes match instead.
    if (stat((target->path + "/..").c_str(), &above) == 0 &&
        (above.st_dev != status.st_dev || above.st_ino == status.st_ino)) {
        *error = cannot + "it is a mount point, which cannot be replaced; give a new or empty folder";
        return false;
    }
    std::string stranger;
    if (!FirstStranger(target->path, &stranger)) {
        *error = Reason(kCannot, name);
        return false;
    }
    if (!stranger.empty()) {
        *error = cannot + "it holds " + stranger +
                 ", which is not a frame of an earlier recording; give a new or empty folder";
        return false;
    }
    return true;
}

// Relies on the identities filled in by the Resolve functions, so every target must be resolved
// first. Pairs are checked once each, and the first clash found is the one told.
std::string CollidingOutputs(const std::vector<OutputTarget>& targets) {
    for (size_t i = 0; i < targets.size(); ++i) {
        for (size_t j = i + 1; j < targets.size(); ++j) {
            const OutputTarget& a = targets[i];
            const OutputTarget& b = targets[j];
            if (a.identity == b.identity)
                return a.option + " " + a.given + " and " + b.option + " " + b.given +
                       " are the same file: give each output a name of its own";
        }
    }
    for (const OutputTarget& frames : targets) {
        // A folder not made yet has a "name " identity, which no folderIdentity can equal, so only
        // an existing one is checked.
        if (frames.option != "--frames" || !frames.exists) continue;
        // With an existing folder "out" given to --frames, "--wav out/a.wav" has a folderIdentity
        // equal to the identity of "out" and is refused. Standard output has no folder to compare.
        for (const OutputTarget& file : targets)
            if (&file != &frames && file.kind != OutputKind::kStandardOutput && file.folderIdentity == frames.identity)
                return file.option + " " + file.given + " would go into the --frames folder " + frames.given +
                       ", which is replaced as a whole: put it somewhere else";
    }
    return "";
}
