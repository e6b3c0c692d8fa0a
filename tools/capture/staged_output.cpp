// Staged outputs: a temporary name beside the final one, renamed into place when complete.
#include "tools/capture/staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

mode_t gFileMode = 0644;
mode_t gDirectoryMode = 0755;

std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool IsDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Names in a folder, without "." and ".."; false when it cannot be read.
bool ListDirectory(const std::string& path, std::vector<std::string>* names) {
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) return false;
    while (const dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->push_back(entry->d_name);
    }
    closedir(directory);
    return true;
}

}  // namespace

void LearnFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    gFileMode = 0666 & ~mask;
    gDirectoryMode = 0777 & ~mask;
}

std::string TemporaryTemplateBeside(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".capture-XXXXXX";
}

bool StagedFile::Open(const std::string& finalPath, std::string* error) {
    final_ = finalPath;
    if (finalPath.empty() || finalPath.back() == '/' || IsDirectory(finalPath)) {
        *error = "cannot write " + finalPath + ": it is a folder";
        return false;
    }
    const std::string pattern = TemporaryTemplateBeside(finalPath);
    std::vector<char> name(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        *error = Reason("cannot write", finalPath);
        return false;
    }
    temporary_ = name.data();
    exists_ = true;
    fchmod(descriptor, gFileMode);
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        *error = Reason("cannot write", finalPath);
        close(descriptor);
        Discard();
        return false;
    }
    return true;
}

bool StagedFile::Close(std::string* error) {
    if (file_ == nullptr) return true;
    const bool failed = std::ferror(file_) != 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed || !closed) {
        if (failed) errno = EIO;
        *error = Reason("cannot write", final_);
        return false;
    }
    return true;
}

bool StagedFile::Commit(std::string* error) {
    if (!Close(error)) return false;
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        *error = Reason("cannot write", final_);
        return false;
    }
    exists_ = false;
    return true;
}

void StagedFile::Discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (exists_) unlink(temporary_.c_str());
    exists_ = false;
}

bool StagedDirectory::Open(const std::string& finalPath, std::string* error) {
    std::string path = finalPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    final_ = path;
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        std::vector<std::string> names;
        if (!S_ISDIR(status.st_mode)) {
            *error = "cannot write frames into " + finalPath + ": it is not a folder";
            return false;
        }
        if (!ListDirectory(path, &names)) {
            *error = Reason("cannot write frames into", finalPath);
            return false;
        }
        if (!names.empty()) {
            *error = "cannot write frames into " + finalPath + ": the folder is not empty";
            return false;
        }
    }
    const std::string pattern = TemporaryTemplateBeside(path);
    std::vector<char> name(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    if (mkdtemp(name.data()) == nullptr) {
        *error = Reason("cannot write frames into", finalPath);
        return false;
    }
    temporary_ = name.data();
    chmod(temporary_.c_str(), gDirectoryMode);
    return true;
}

bool StagedDirectory::Commit(std::string* error) {
    // rename() takes the place of a missing or empty folder in one step.
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        *error = Reason("cannot write frames into", final_);
        return false;
    }
    temporary_.clear();
    return true;
}

void StagedDirectory::Discard() {
    if (temporary_.empty()) return;
    std::vector<std::string> names;
    ListDirectory(temporary_, &names);
    for (const std::string& name : names) unlink(PathOf(name.c_str()).c_str());
    rmdir(temporary_.c_str());
    temporary_.clear();
}
