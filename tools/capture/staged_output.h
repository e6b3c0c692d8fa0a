// Outputs written under a temporary name beside their final one and renamed into place only
// when complete, so a failed or interrupted run leaves nothing half-written under the final name.
#pragma once

#include <cstdio>
#include <string>

// Call once before creating any output: new files get the usual permissions (0666 less umask).
void LearnFileMode();

class StagedFile {
public:
    // Creates the temporary file. False, with one line in *error, when it cannot be written.
    bool Open(const std::string& finalPath, std::string* error);
    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* Stream() const { return file_; }
    const std::string& TemporaryPath() const { return temporary_; }
    const std::string& FinalPath() const { return final_; }
    // Closes the file (flushing it) without renaming it; false on a write error.
    bool Close(std::string* error);
    // Closes it if open and renames it into place.
    bool Commit(std::string* error);
    // Closes and removes the temporary file, if any.
    void Discard();

private:
    std::string final_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool exists_ = false;
};

// A folder of files, staged the same way: the final folder must not exist yet or be empty.
class StagedDirectory {
public:
    bool Open(const std::string& finalPath, std::string* error);
    bool IsOpen() const { return !temporary_.empty(); }
    std::string PathOf(const char* name) const { return temporary_ + "/" + name; }
    const std::string& FinalPath() const { return final_; }
    bool Commit(std::string* error);
    void Discard();

private:
    std::string final_;
    std::string temporary_;
};

// "DIR/.NAME.capture-XXXXXX": a template beside `path` for mkstemp and friends.
std::string TemporaryTemplateBeside(const std::string& path);
