// The frames and the sound as an MP4 file that common players and video sites take: H.264 in
// yuv420p with AAC, made by ffmpeg. The frames are piped to one ffmpeg as they come, which
// encodes the picture; a second ffmpeg joins it to the finished sound.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/capture/staged_output.h"

class Mp4Encoder {
public:
    // Whether an `ffmpeg` can be run from PATH.
    static bool FfmpegInstalled();

    bool Open(const std::string& path, int width, int height, int fps, std::string* error);
    bool IsOpen() const { return opened_; }
    bool Write(const uint32_t* pixels, std::string* error);
    // Ends the picture and adds the sound from the WAV file at `wavPath`.
    bool Finish(const std::string& wavPath, std::string* error);
    bool Commit(std::string* error);
    // Stops any ffmpeg still running and removes what it wrote.
    void Discard();

private:
    bool RunToEnd(pid_t child, const char* step, std::string* error);
    std::string LastLogLine();

    StagedFile picture_;  // the picture alone, under a temporary name
    StagedFile final_;
    std::FILE* log_ = nullptr;  // what ffmpeg says
    pid_t encoder_ = -1;
    int pipe_ = -1;
    size_t frameBytes_ = 0;
    bool opened_ = false;
};
