// Where an output's bytes go, worked out from the name given before anything is written, as Unix
// tools do it: a new name or a regular file is staged beside it and renamed into place; a
// symbolic link is followed, and its target taken so (the link stays); a FIFO or a device is
// written in place; a folder is refused. A --frames folder must be new, empty, or hold nothing
// but frames of an earlier recording, which it replaces; the current folder and a mount point
// cannot be replaced, so they are refused.
#pragma once

#include <string>
#include <vector>

enum class OutputKind { kStaged, kInPlace, kStandardOutput };

struct OutputTarget {
    std::string option;  // "--wav": names the output in a message about two of them
    std::string given;   // the name as given, for messages
    std::string path;    // where the bytes go: a link's target for a link
    OutputKind kind = OutputKind::kStaged;
    bool exists = false;          // something is at `path` (kStaged: to be replaced)
    std::string identity;         // the same for two names of one file
    std::string folderIdentity;   // that of the folder `path` is in; empty when it is unknown
};

// A file output (--y4m, --wav, --mp4). False, with one line in *error, when it cannot be written.
bool ResolveFileOutput(const std::string& option, const std::string& given, OutputTarget* target, std::string* error);
// The standard output, as --y4m - writes it.
void ResolveStandardOutput(const std::string& option, OutputTarget* target);
bool ResolveFramesFolder(const std::string& option, const std::string& given, OutputTarget* target,
                         std::string* error);

// One line when two outputs name the same file or a file output would go into the --frames
// folder; empty when every output can be had.
std::string CollidingOutputs(const std::vector<OutputTarget>& targets);
