// Staged and in-place outputs. A staged output takes its place by swapping names with what is
// there (renameat2's RENAME_EXCHANGE), so that what it replaced can be put back until the whole
// run has succeeded; a new name is taken with RENAME_NOREPLACE.
#include "tools/capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

mode_t gFileMode = 0644;
mode_t gFolderMode = 0755;

constexpr char kStagedSuffix[] = ".capture-XXXXXX";
constexpr long kUsualNameMax = 255;
constexpr char kInPlaceNote[] = " (written in place: what it took cannot be taken back)";

std::string Reason(const std::string& what, const std::string& name) {
    return what + " " + name + ": " + std::strerror(errno);
}

// Cuts `name` to at most `bytes` without splitting a UTF-8 character.
std::string CutName(const std::string& name, size_t bytes) {
    if (name.size() <= bytes) return name;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// Renames `staged` to `final`: swapped with what is there (which stays under the staged name)
// or onto a new name. *parked is the staged name when something was swapped out, else empty.
bool TakePlace(const std::string& staged, const std::string& final, bool folder, std::string* parked) {
    parked->clear();
    for (int tries = 0; tries < 3; ++tries) {
        struct stat there;
        if (lstat(final.c_str(), &there) == 0) {
            // Only what the outputs were checked to replace: anything else has come meanwhile.
            if (folder ? !S_ISDIR(there.st_mode) : !S_ISREG(there.st_mode)) {
                errno = folder ? ENOTDIR : EISDIR;
                return false;
            }
            if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, final.c_str(), RENAME_EXCHANGE) == 0) {
                *parked = staged;
                return true;
            }
            if (errno == ENOENT) continue;  // gone meanwhile
            if (errno != EINVAL) return false;
            // A file system that cannot swap: a file is replaced for good; a folder must be empty.
            return std::rename(staged.c_str(), final.c_str()) == 0;
        }
        if (errno != ENOENT) return false;
        if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;  // made meanwhile
        if (errno != EINVAL) return false;
        return std::rename(staged.c_str(), final.c_str()) == 0;
    }
    errno = EBUSY;
    return false;
}

// TakePlace, listed to be put back if the run fails after all; false with errno saying why.
bool PlaceListed(undo::Entry entry, const std::string& staged, const std::string& final, bool folder) {
    undo::Hold hold;
    std::string parked;
    if (!TakePlace(staged, final, folder, &parked)) return false;
    undo::Placed(entry, final, parked);
    return true;
}

}  // namespace

void LearnFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    gFileMode = 0666 & ~mask;
    gFolderMode = 0777 & ~mask;
}

std::string StagedPatternBeside(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    long most = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (most <= 0) most = kUsualNameMax;
    const size_t room = static_cast<size_t>(most) - 1 - (sizeof kStagedSuffix - 1);  // 1: the leading "."
    return folder + "." + CutName(name, room) + kStagedSuffix;
}

bool OutputFile::Open(const OutputTarget& target, std::string* error) {
    name_ = target.given;
    final_ = target.path;
    if (target.kind != OutputKind::kInPlace) return OpenPart(target.path, target.given, error);
    inPlace_ = true;
    undo::Hold hold;
    // A regular file written in place starts afresh, as a shell's > would leave it.
    struct stat status;
    const bool file = stat(target.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const int descriptor = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (file ? O_TRUNC : 0));
    if (descriptor < 0) {
        *error = Reason("cannot write", name_);
        return false;
    }
    if (isatty(descriptor)) {
        close(descriptor);
        *error = "cannot write " + name_ + ": it is a terminal; send the output to a file or a program";
        return false;
    }
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        *error = Reason("cannot write", name_);
        close(descriptor);
        return false;
    }
    undo::AddWrittenInPlace(name_);
    return true;
}

bool OutputFile::OpenPart(const std::string& path, const std::string& name, std::string* error) {
    name_ = name;
    const std::string pattern = StagedPatternBeside(path);
    std::vector<char> staged(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    undo::Hold hold;
    const int descriptor = mkostemp(staged.data(), O_CLOEXEC);
    if (descriptor < 0) {
        *error = Reason("cannot write", name_);
        return false;
    }
    staged_ = staged.data();
    entry_ = undo::AddStagedFile(staged_);
    fchmod(descriptor, gFileMode);
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        *error = Reason("cannot write", name_);
        close(descriptor);
        return false;
    }
    return true;
}

std::string OutputFile::Failure() const {
    if (errno == 0) errno = EIO;
    return Reason("cannot write", name_) + (inPlace_ ? kInPlaceNote : "");
}

bool OutputFile::Close(std::string* error) {
    if (file_ == nullptr) return true;
    errno = 0;
    const bool failed = std::ferror(file_) != 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed || !closed) {
        if (failed && errno == 0) errno = EIO;
        *error = Failure();
        return false;
    }
    return true;
}

bool OutputFile::Place(std::string* error) {
    if (!Close(error)) return false;
    if (inPlace_ || PlaceListed(entry_, staged_, final_, false)) return true;
    *error = Failure();
    return false;
}

void OutputFile::RemovePart() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    undo::Hold hold;
    if (!staged_.empty()) unlink(staged_.c_str());
    if (entry_ >= 0) undo::Forget(entry_);
    entry_ = -1;
    staged_.clear();
}

bool OutputFolder::Open(const OutputTarget& target, std::string* error) {
    name_ = target.given;
    final_ = target.path;
    const std::string pattern = StagedPatternBeside(target.path);
    std::vector<char> staged(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    undo::Hold hold;
    if (mkdtemp(staged.data()) == nullptr) {
        *error = Reason("cannot write frames into", name_);
        return false;
    }
    staged_ = staged.data();
    entry_ = undo::AddStagedFolder(staged_);
    chmod(staged_.c_str(), gFolderMode);
    return true;
}

bool OutputFolder::Place(std::string* error) {
    if (PlaceListed(entry_, staged_, final_, true)) return true;
    *error = Reason("cannot write frames into", name_);
    return false;
}
