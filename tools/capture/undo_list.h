// What a run has made that a failure takes back: staged files and folders, outputs already put
// in place (with what they replaced, to put back), and the ffmpeg processes still running. Any
// thread may take it all back while the others go on, and without allocating: the list is made
// as the outputs are, and once taking back has begun nothing more is made or placed.
#pragma once

#include <sys/types.h>

#include <string>

namespace undo {

using Entry = int;  // an index into the list

// A staged file, or a staged folder with the files in it: removed when taken back.
Entry AddStagedFile(const std::string& path);
Entry AddStagedFolder(const std::string& path);
// The staged entry has been renamed to `final`; `parked` holds what was at `final` before (empty:
// nothing was). Taken back, ours goes and what was there is put back.
void Placed(Entry entry, const std::string& final, const std::string& parked);
// Nothing more to take back for it: it was removed, or has become part of the result.
void Forget(Entry entry);
// The run has succeeded: what placed outputs replaced is removed. The list is kept for good, as
// by taking back, so that a signal from now on cannot take back a finished recording: the
// process is to end at once.
void KeepPlaced();

// An output written in place (a FIFO, a device): nothing of it can be taken back, but an
// interruption says what it reached.
void AddWrittenInPlace(const std::string& name);
// The names written in place, for a message; empty when none.
std::string WrittenInPlace();

// ffmpeg processes: killed and waited for when taken back. Spawn them under a Hold.
void AddChild(pid_t child);
// Waits for `child` to end and reaps it; its status as waitpid gives it, or -1.
int WaitForChild(pid_t child);

// Held while an output is made or placed, so that taking back never meets one half done; once
// taking back has begun, a Hold waits for the process to end.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Takes back everything listed. The first caller does, and keeps the list for good; a caller on
// another thread then waits for the process to end.
void TakeBackEverything();

}  // namespace undo
