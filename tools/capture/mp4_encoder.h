// The frames and the sound as an MP4 file that common players and video sites take: H.264 in
// yuv420p with AAC, made by ffmpeg. One ffmpeg encodes the picture and another the sound, each
// from a pipe, as the frames come; a third joins the two streams when both are done. The parts
// are staged beside the output; for an output written in place (a FIFO, a device) they are
// staged in the temporary folder, and the joined file is copied into it at the end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/frame_queue.h"
#include "tools/capture/output_file.h"
#include "tools/capture/output_target.h"

class Mp4Encoder {
public:
    // Whether an `ffmpeg` can be run from PATH.
    static bool FfmpegInstalled();

    bool Open(const OutputTarget& target, int width, int height, int fps, std::string* error);
    bool IsOpen() const { return opened_; }
    bool WritePicture(int64_t index, const uint32_t* pixels, std::string* error);
    bool WriteSound(const int16_t* samples, int count, std::string* error);
    // Ends both streams and joins them into the file, still under its staged name (or, written
    // in place, copies the joined file into it).
    bool Finish(std::string* error);
    bool Place(std::string* error) { return final_.Place(error); }

private:
    struct Encoder {
        pid_t process = -1;
        int pipe = -1;  // its standard input
    };
    bool StartEncoder(const char* what, const std::vector<std::string>& arguments, Encoder* encoder, std::string* error);
    bool EndEncoder(Encoder* encoder, const char* step, std::string* error);
    std::string Problem(const char* step, int status);
    bool CopyJoinedInPlace(std::string* error);

    OutputFile picture_;  // the picture alone, staged
    OutputFile sound_;    // the sound alone
    OutputFile joined_;   // both, when the output is written in place
    OutputFile final_;
    std::FILE* log_ = nullptr;  // what the ffmpegs say
    Encoder pictureEncoder_, soundEncoder_;
    FrameQueue feeder_;  // hands the frames to the picture's pipe off the show's thread
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> planes_;  // the feeder's: one frame in yuv420p
    bool opened_ = false;
};
