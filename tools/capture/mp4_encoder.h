// The frames and the sound as an MP4 file that common players and video sites take: H.264 in
// yuv420p with AAC, made by ffmpeg. One ffmpeg encodes the picture and another the sound, each
// from a pipe, as the frames come; a third joins the two streams when both are done.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/frame_queue.h"
#include "tools/capture/staged_output.h"

class Mp4Encoder {
public:
    // Whether an `ffmpeg` can be run from PATH.
    static bool FfmpegInstalled();

    bool Open(const std::string& path, int width, int height, int fps, std::string* error);
    bool IsOpen() const { return opened_; }
    bool WritePicture(int64_t index, const uint32_t* pixels, std::string* error);
    bool WriteSound(const int16_t* samples, int count, std::string* error);
    // Ends both streams and joins them into the file, still under its temporary name.
    bool Finish(std::string* error);
    bool Commit(std::string* error);
    // Stops any ffmpeg still running and removes what they wrote.
    void Discard();

private:
    struct Encoder {
        pid_t process = -1;
        int pipe = -1;  // its standard input
    };
    bool StartEncoder(const char* what, const std::vector<std::string>& arguments, Encoder* encoder, std::string* error);
    bool EndEncoder(Encoder* encoder, const char* step, std::string* error);
    std::string Problem(const char* step);

    StagedFile picture_;  // the picture alone, under a temporary name
    StagedFile sound_;    // the sound alone
    StagedFile final_;
    std::FILE* log_ = nullptr;  // what the ffmpegs say
    Encoder pictureEncoder_, soundEncoder_;
    FrameQueue feeder_;  // hands the frames to the picture's pipe off the show's thread
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> planes_;  // the feeder's: one frame in yuv420p
    bool opened_ = false;
};
