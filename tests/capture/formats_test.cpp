// What other programs make of the files, as ffmpeg reads them: the MP4 holds H.264 in yuv420p
// and AAC with the recorded frames and sound, and the Y4M stream decodes to the show's colours,
// the same stream whether written to a file or to standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/capture/capture_harness.h"
#include "tools/capture/colour_conversion.h"

using namespace capturetest;

namespace {

// ffprobe's answer for one stream, as "key=value" lines.
std::string Probe(const ScratchFolder& scratch, const std::string& file, const char* stream, const char* entries) {
    const std::string answer = scratch / "probe.txt";
    Shell("ffprobe -v error -count_frames -select_streams " + std::string(stream) + " -show_entries stream=" + entries +
          " -of default=noprint_wrappers=1 '" + file + "' > '" + answer + "'");
    const std::vector<uint8_t> bytes = ReadBytes(answer);
    return std::string(bytes.begin(), bytes.end());
}

// Frame `frame` of a video as ffmpeg decodes it, in raw pixels: no PNG chunk of ffmpeg's
// (a gamma from the stream's colour tags) can change it on the way.
bool DecodeFrame(const ScratchFolder& scratch, const std::string& video, int64_t frame, int width, int height,
                 Image* image) {
    const std::string raw = scratch / "decoded.raw";
    if (!Shell("ffmpeg -v error -y -i '" + video + "' -vf 'select=eq(n\\," + std::to_string(frame) +
               ")' -frames:v 1 -f rawvideo -pix_fmt bgr0 '" + raw + "'"))
        return false;
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    if (bytes.size() != static_cast<size_t>(width) * height * 4) return false;
    image->width = width;
    image->height = height;
    image->pixels.resize(bytes.size() / 4);
    for (size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                           static_cast<uint32_t>(bytes[4 * i + 2]) << 16;
    return true;
}

// Mean difference per colour channel between two images of one size.
double MeanDifference(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(static_cast<int>(a.pixels[i] >> shift & 0xFF) - static_cast<int>(b.pixels[i] >> shift & 0xFF));
    return sum / (3.0 * static_cast<double>(a.pixels.size()));
}

TEST(Mp4, HoldsTheRecordedFramesAndSound) {
    if (!FfmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder scratch;
    const RunResult run = RunCapture({"--seconds", "2", "--exit-at", "1", "--desktop", "960x540", "--fps", "30",
                                      "--mp4", scratch / "show.mp4", "--frames", scratch / "frames", "--wav",
                                      scratch / "sound.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    const size_t frames = ListFolder(scratch / "frames").size();
    ASSERT_GT(frames, 30u);

    const std::string video = Probe(scratch, scratch / "show.mp4", "v:0", "codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames");
    EXPECT_NE(video.find("codec_name=h264"), std::string::npos) << video;
    EXPECT_NE(video.find("pix_fmt=yuv420p"), std::string::npos) << video;
    EXPECT_NE(video.find("width=960\nheight=540"), std::string::npos) << video;
    EXPECT_NE(video.find("r_frame_rate=30/1"), std::string::npos) << video;
    EXPECT_NE(video.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos) << video;
    const std::string sound = Probe(scratch, scratch / "show.mp4", "a:0", "codec_name,sample_rate,channels");
    EXPECT_NE(sound.find("codec_name=aac\nsample_rate=44100\nchannels=1"), std::string::npos) << sound;

    // A lossy copy of the same pictures: close to them on average, frame for frame.
    for (int64_t frame : {int64_t{20}, int64_t{40}}) {
        Image original, copy;
        ASSERT_TRUE(ReadPng(scratch / ("frames/" + FrameFile(frame)), &original));
        ASSERT_TRUE(DecodeFrame(scratch, scratch / "show.mp4", frame, original.width, original.height, &copy));
        EXPECT_LT(MeanDifference(original, copy), 3.0) << "frame " << frame;
    }

    // And the sound, decoded, follows the recorded one closely.
    ASSERT_TRUE(Shell("ffmpeg -v error -y -i '" + scratch / "show.mp4" + "' -map 0:a -c:a pcm_s16le '" +
                      scratch / "decoded.wav" + "'"));
    Wav recorded, decoded;
    ASSERT_TRUE(ReadWav(scratch / "sound.wav", &recorded));
    ASSERT_TRUE(ReadWav(scratch / "decoded.wav", &decoded));
    EXPECT_NEAR(static_cast<double>(decoded.samples.size()), static_cast<double>(recorded.samples.size()), 2048);
    double both = 0, first = 0, second = 0;
    for (size_t i = 0; i < std::min(recorded.samples.size(), decoded.samples.size()); ++i) {
        both += static_cast<double>(recorded.samples[i]) * decoded.samples[i];
        first += static_cast<double>(recorded.samples[i]) * recorded.samples[i];
        second += static_cast<double>(decoded.samples[i]) * decoded.samples[i];
    }
    ASSERT_GT(first, 0);
    EXPECT_GT(both / std::sqrt(first * second), 0.98);
}

// Frames of the window resting and bobbing, with the picture and the spiral's glow in them. Every
// colour of the show has green and blue alike, and unlike red but where all three are at their
// brightest, so a mix-up of red and blue shows nearly everywhere.
constexpr int64_t kFirstJudged = 8, kLastJudged = 13;  // 0.8 to 1.3 s at 10 fps
constexpr uint32_t kBrightestPicture = 34 + 127;       // red: the base level and the picture's top

void RecordPictureAndSpiral(const ScratchFolder& scratch) {
    const RunResult run = RunCapture({"--seconds", "1.4", "--fps", "10", "--y4m", scratch / "video.y4m", "--frames",
                                      scratch / "frames"});
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
}

// The frame does hold what it is judged for.
void ExpectPictureAndSpiral(const Image& frame, int64_t index) {
    int64_t glowing = 0;
    std::set<uint32_t> pictureLevels;
    for (const uint32_t pixel : frame.pixels) {
        const uint32_t red = pixel >> 16 & 0xFF;
        if (red > kBrightestPicture)
            ++glowing;
        else
            pictureLevels.insert(red);
    }
    EXPECT_GT(glowing, 2000) << "frame " << index << " has little of the spiral";
    EXPECT_GT(pictureLevels.size(), 64u) << "frame " << index << " has little of the picture";
}

TEST(Y4m, DecodesToTheShowsColours) {
    if (!FfmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder scratch;
    RecordPictureAndSpiral(scratch);
    for (int64_t frame = kFirstJudged; frame <= kLastJudged; ++frame) {
        Image original, decoded;
        ASSERT_TRUE(ReadPng(scratch / ("frames/" + FrameFile(frame)), &original));
        ExpectPictureAndSpiral(original, frame);
        ASSERT_TRUE(DecodeFrame(scratch, scratch / "video.y4m", frame, original.width, original.height, &decoded));
        int worst = 0;
        for (size_t i = 0; i < original.pixels.size(); ++i)
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(static_cast<int>(original.pixels[i] >> shift & 0xFF) -
                                                 static_cast<int>(decoded.pixels[i] >> shift & 0xFF)));
        // Studio range keeps 219 of 256 steps: a round trip may be off by a step or two.
        EXPECT_LE(worst, 3) << "frame " << frame;
    }
}

// Without ffmpeg: the stream's planes are the PNG frames' pixels converted, to the byte.
TEST(Y4m, CarriesThePngFramesExactly) {
    ScratchFolder scratch;
    RecordPictureAndSpiral(scratch);
    Y4m stream;
    ASSERT_TRUE(ReadY4m(scratch / "video.y4m", &stream));
    ASSERT_EQ(stream.frames.size(), 14u);
    for (int64_t frame = kFirstJudged; frame <= kLastJudged; ++frame) {
        Image png;
        ASSERT_TRUE(ReadPng(scratch / ("frames/" + FrameFile(frame)), &png));
        ExpectPictureAndSpiral(png, frame);
        std::vector<uint8_t> planes(png.pixels.size() * 3);
        ToYuv444Bt601(png.pixels.data(), png.pixels.size(), planes.data());
        EXPECT_TRUE(planes == stream.frames[static_cast<size_t>(frame)]) << "frame " << frame;
    }
}

TEST(Y4m, StandardOutputCarriesTheSameStreamAsAFile) {
    ScratchFolder folder;
    const std::vector<std::string> common = {"--seconds", "0.5", "--fps", "20", "--scale", "2"};
    std::vector<std::string> toFile = common;
    toFile.insert(toFile.end(), {"--y4m", folder / "file.y4m"});
    std::vector<std::string> toPipe = common;
    toPipe.insert(toPipe.end(), {"--y4m", "-"});
    RunSettings piped;
    piped.standardOutput = folder / "piped.y4m";
    const RunResult fileRun = RunCapture(toFile);
    ASSERT_EQ(fileRun.exitCode, 0) << fileRun.errorText;
    const RunResult pipeRun = RunCapture(toPipe, piped);
    ASSERT_EQ(pipeRun.exitCode, 0) << pipeRun.errorText;
    Y4m stream;
    ASSERT_TRUE(ReadY4m(folder / "file.y4m", &stream));
    EXPECT_EQ(stream.frames.size(), 10u);
    EXPECT_EQ(stream.width, 1280);
    EXPECT_TRUE(ReadBytes(folder / "file.y4m") == ReadBytes(folder / "piped.y4m"));
}

}  // namespace
