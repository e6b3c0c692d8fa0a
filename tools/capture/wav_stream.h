// The sound as a WAV file: 16-bit mono PCM at 44,100 Hz. The sizes in its header are filled in
// when it is complete; written in place to something that cannot seek (a FIFO), the header
// says that the length is unknown, as streamed WAV files do.
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture/output_file.h"
#include "tools/capture/output_target.h"

class WavStream {
public:
    bool Open(const OutputTarget& target, std::string* error);
    bool IsOpen() const { return file_.IsOpen(); }
    bool Write(const int16_t* samples, int count, std::string* error);
    // Fills in the header where it can and closes the file, leaving it under its staged name.
    bool Finish(std::string* error);
    bool Place(std::string* error) { return file_.Place(error); }

private:
    bool Failed(std::string* error);

    OutputFile file_;
    bool seekable_ = true;
    uint64_t dataBytes_ = 0;
};
