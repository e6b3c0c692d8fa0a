// Outputs as they are written: a file or folder staged under a hidden name beside its final one
// and renamed into place only when complete, so that a failed or interrupted run leaves nothing
// half-written under the final name (a replaced file is put back); or a FIFO or a device,
// written in place as the run goes. Everything staged is on the undo list (undo_list.h).
#pragma once

#include <cstdio>
#include <string>

#include "tools/capture/output_target.h"
#include "tools/capture/undo_list.h"

// Call once before creating any output: new files get the usual permissions (0666 less umask).
void LearnFileMode();

class OutputFile {
public:
    // Opens a file output (kStaged or kInPlace). False, with one line in *error, when it cannot be written.
    bool Open(const OutputTarget& target, std::string* error);
    // A staged file beside `path`, never placed: one part of an output named `name`.
    bool OpenPart(const std::string& path, const std::string& name, std::string* error);
    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* Stream() const { return file_; }
    bool InPlace() const { return inPlace_; }
    const std::string& StagedPath() const { return staged_; }
    const std::string& Name() const { return name_; }
    // One line for a failed write, errno saying why.
    std::string Failure() const;
    // Flushes and closes the file, leaving a staged one under its staged name; false on a write error.
    bool Close(std::string* error);
    // Closes a staged file and renames it into place, to be taken back if the run fails after all.
    // Call under an undo::Hold kept until every output is placed.
    bool Place(std::string* error);
    // Removes a staged part now that it is done with.
    void RemovePart();

private:
    std::string name_;    // as given
    std::string final_;   // where it is placed
    std::string staged_;  // empty when written in place
    std::FILE* file_ = nullptr;
    bool inPlace_ = false;
    undo::Entry entry_ = -1;
};

// A folder of files, staged the same way.
class OutputFolder {
public:
    bool Open(const OutputTarget& target, std::string* error);
    bool IsOpen() const { return !staged_.empty(); }
    std::string PathOf(const char* name) const { return staged_ + "/" + name; }
    const std::string& Name() const { return name_; }
    bool Place(std::string* error);  // as OutputFile::Place

private:
    std::string name_;
    std::string final_;
    std::string staged_;
    undo::Entry entry_ = -1;
};

// "DIR/.NAME.capture-XXXXXX", a pattern for mkstemp beside `path`, with NAME cut short where the
// whole would be longer than the folder allows a name to be.
std::string StagedPatternBeside(const std::string& path);
