// The sound as a WAV file: 16-bit mono PCM at 44,100 Hz. The sizes in its header are filled in
// when it is complete.
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture/staged_output.h"

class WavStream {
public:
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return file_.IsOpen(); }
    bool Write(const int16_t* samples, int count, std::string* error);
    // Fills in the header and closes the file, leaving it under its temporary name.
    bool Finish(std::string* error);
    bool Commit(std::string* error) { return file_.Commit(error); }
    void Discard() { file_.Discard(); }

private:
    bool Failed(std::string* error);

    StagedFile file_;
    uint64_t dataBytes_ = 0;
};
