// e2e-check: the suite's judge. Each command reads what a run left (captures, recordings,
// position traces) and prints one PASS or FAIL line per property; the exit status is 1 when
// any failed, 2 when the inputs could not be read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/check_report.h"
#include "tests/e2e/image_files.h"
#include "tests/e2e/motion_checks.h"
#include "tests/e2e/picture_checks.h"
#include "tests/e2e/sound_checks.h"

namespace {

constexpr int kUnreadable = 2;

const char kUsage[] =
    "usage: e2e-check COMMAND NAME ARGS...\n"
    "  first-whole NAME SHOT.ppm...   (prints the first capture of a whole frame)\n"
    "  picture NAME SHOT.ppm PICTURE.bmp\n"
    "  squares NAME SHOT.ppm SCALE PICTURE.bmp   (a window at SCALE times its size: then its picture)\n"
    "  spiral-moves NAME FIRST.ppm SECOND.ppm PICTURE.bmp\n"
    "  silent-spiral NAME SHOT.ppm PICTURE.bmp MIN_MS MAX_MS\n"
    "  music-spiral NAME PICTURE.bmp MIN_MS MAX_MS SHOT.ppm...\n"
    "  song NAME RECORDING.raw SONG.raw MIN_SECONDS [wine]\n"
    "  fade NAME RECORDING.raw SONG.raw REQUEST_SAMPLE MAX_SOUND_AFTER_S [wine]\n"
    "  resume NAME RECORDING.raw SONG.raw MIN_PAUSE_S MIN_SECONDS_AFTER\n"
    "  silence NAME RECORDING.raw\n"
    "  drop NAME TRACE WIDTHxHEIGHT\n"
    "  rest NAME TRACE WIDTHxHEIGHT FROM_MS TO_MS\n"
    "  fall NAME TRACE WIDTHxHEIGHT REQUEST_MS BOTTOM_Y [EDGE_STALL_MS]\n"
    "  close NAME TRACE WIDTHxHEIGHT REQUEST_MS\n";

int Unreadable(const std::string& name, const std::string& error) {
    std::printf("FAIL %s: expected readable inputs; seen %s\n", name.c_str(), error.c_str());
    return kUnreadable;
}

bool ParseScreen(const std::string& text, Screen& screen) {
    return std::sscanf(text.c_str(), "%dx%d", &screen.width, &screen.height) == 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return kUnreadable;
    }
    const std::string command = argv[1];
    const std::string name = argv[2];
    const std::vector<std::string> args(argv + 3, argv + argc);
    auto wants = [&](size_t count) { return args.size() == count; };
    CheckReport report;
    std::string error;

    if (command == "first-whole" && !args.empty()) {
        // Not a verdict: picks, among captures taken moments apart, one that caught a whole
        // frame (a window system may show a frame half drawn for an instant while it moves).
        for (const std::string& path : args) {
            RgbImage shot;
            if (ReadPpm(path, shot, error) && IsWholeFrame(shot)) {
                std::printf("%s\n", path.c_str());
                return 0;
            }
        }
        return 1;
    } else if (command == "picture" && wants(2)) {
        RgbImage shot;
        GreyPicture picture;
        if (!ReadPpm(args[0], shot, error) || !ReadGreyBmp(args[1], picture, error)) return Unreadable(name, error);
        CheckPicture(name, shot, picture, PictureLimits{}, report);
    } else if (command == "squares" && wants(3)) {
        RgbImage shot, pixels;
        GreyPicture picture;
        if (!ReadPpm(args[0], shot, error) || !ReadGreyBmp(args[2], picture, error)) return Unreadable(name, error);
        CheckSquarePixels(name + "-squares", shot, std::atoi(args[1].c_str()), pixels, report);
        if (pixels.width > 0) CheckPicture(name + "-picture", pixels, picture, PictureLimits{}, report);
    } else if (command == "spiral-moves" && wants(3)) {
        RgbImage first, second;
        GreyPicture picture;
        if (!ReadPpm(args[0], first, error) || !ReadPpm(args[1], second, error) || !ReadGreyBmp(args[2], picture, error))
            return Unreadable(name, error);
        CheckSpiralMoves(name, first, second, picture, SpiralMotionLimits{}, report);
    } else if (command == "silent-spiral" && wants(4)) {
        RgbImage shot;
        GreyPicture picture;
        if (!ReadPpm(args[0], shot, error) || !ReadGreyBmp(args[1], picture, error)) return Unreadable(name, error);
        CheckSilentSpiral(name, shot, picture, std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                          SilentSpiralLimits{}, report);
    } else if (command == "music-spiral" && args.size() >= 4) {
        GreyPicture picture;
        if (!ReadGreyBmp(args[0], picture, error)) return Unreadable(name, error);
        std::vector<RgbImage> shots(args.size() - 3);
        for (size_t k = 0; k < shots.size(); ++k)
            if (!ReadPpm(args[3 + k], shots[k], error)) return Unreadable(name, error);
        CheckSpiralHearsMusic(name, shots, picture, std::atoi(args[1].c_str()), std::atoi(args[2].c_str()),
                              MusicSpiralLimits{}, report);
    } else if ((command == "song" && (wants(3) || wants(4))) || (command == "fade" && (wants(4) || wants(5)))) {
        std::vector<int16_t> recording, song;
        if (!ReadSamples(args[0], recording, error) || !ReadSamples(args[1], song, error)) return Unreadable(name, error);
        // Under Wine its DirectSound stands between the show and the server.
        const size_t platformArg = command == "song" ? 3 : 4;
        const bool wine = args.size() > platformArg && args[platformArg] == "wine";
        if (args.size() > platformArg && !wine) return Unreadable(name, "platform '" + args[platformArg] + "'");
        const long dropWithoutSilence = wine ? kWineDropWithoutSilence : kDropWithoutSilence;
        if (command == "song")
            CheckSongPlays(name, recording, song, std::atof(args[2].c_str()), report, dropWithoutSilence);
        else {
            FadeLimits limits;
            limits.dropWithoutSilence = dropWithoutSilence;
            limits.maxSilenceAfterSeconds = std::atof(args[3].c_str());
            CheckFade(name, recording, song, std::atol(args[2].c_str()), limits, report);
        }
    } else if (command == "resume" && wants(4)) {
        std::vector<int16_t> recording, song;
        if (!ReadSamples(args[0], recording, error) || !ReadSamples(args[1], song, error)) return Unreadable(name, error);
        CheckSongResumesAfterPause(name, recording, song, std::atof(args[2].c_str()), std::atof(args[3].c_str()),
                                   report);
    } else if (command == "silence" && wants(1)) {
        std::vector<int16_t> recording;
        if (!ReadSamples(args[0], recording, error)) return Unreadable(name, error);
        CheckSilence(name, recording, report);
    } else if ((command == "drop" && wants(2)) || (command == "rest" && wants(4)) || (command == "fall" && (wants(4) || wants(5))) ||
               (command == "close" && wants(3))) {
        WindowTrace trace;
        Screen screen{};
        if (!ParseScreen(args[1], screen)) return Unreadable(name, "screen size '" + args[1] + "'");
        if (!ReadTrace(args[0], trace, error)) return Unreadable(name, error);
        if (command == "drop") {
            CheckDropIn(name, trace, screen, DropLimits{}, report);
        } else if (command == "rest") {
            CheckResting(name, trace, screen, std::atoll(args[2].c_str()), std::atoll(args[3].c_str()), report);
        } else if (command == "fall") {
            FallLimits limits{std::atoi(args[3].c_str())};
            if (args.size() == 5) limits.edgeStallMs = std::atoll(args[4].c_str());
            CheckFall(name, trace, screen, std::atoll(args[2].c_str()), limits, report);
        } else {
            CheckClosedWithoutFall(name, trace, screen, std::atoll(args[2].c_str()), CloseLimits{}, report);
        }
    } else {
        std::fputs(kUsage, stderr);
        return Unreadable(name, "the command '" + command + "' with " + std::to_string(args.size()) + " arguments");
    }
    return report.AllPassed() ? 0 : 1;
}
