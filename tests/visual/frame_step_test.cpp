// frame-step: its refusals, its faithfulness to RenderFrame (one frame and repeated ones), the
// golden frames, and agreement with the separate model in tools/frame_model.py.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "state/shared_state.h"
#include "tests/visual/visual_state.h"
#include "visual/surfaces.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFieldEntries = kFieldHeight * kFieldWidth;
constexpr int kFrameEntries = kFrameHeight * kFrameWidth;
constexpr size_t kInBytes = 1380372;
constexpr size_t kOutBytes = 2 * kFieldEntries + 2 * kFieldEntries + 4 * kFrameEntries;

// One recorded state, as frame-step reads it.
struct FrameState {
    double time = 0.0;
    double offset = 0.0;
    uint32_t counter = 0;
    std::vector<int16_t> history = std::vector<int16_t>(kHistoryLength);
    std::vector<uint16_t> glow = std::vector<uint16_t>(kFieldEntries);
    std::vector<int16_t> depth = std::vector<int16_t>(kFieldEntries);
    std::vector<uint8_t> picture = std::vector<uint8_t>(kFrameEntries);
};

void PutLittleEndian(std::string& bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

uint64_t BitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string Encode(const FrameState& state) {
    std::string bytes;
    PutLittleEndian(bytes, BitsOf(state.time), 8);
    PutLittleEndian(bytes, BitsOf(state.offset), 8);
    PutLittleEndian(bytes, state.counter, 4);
    for (const int16_t sample : state.history) PutLittleEndian(bytes, static_cast<uint16_t>(sample), 2);
    for (const uint16_t glow : state.glow) PutLittleEndian(bytes, glow, 2);
    for (const int16_t depth : state.depth) PutLittleEndian(bytes, static_cast<uint16_t>(depth), 2);
    for (const uint8_t picture : state.picture) PutLittleEndian(bytes, picture, 1);
    return bytes;
}

// What OUT must hold after `repeat` frames rendered here, in this process.
std::string RenderHere(const FrameState& state, int repeat) {
    ElapsedTime = state.time;
    ExitDepthOffset = state.offset;
    SampleHistory.writeCounter.store(state.counter);
    for (int i = 0; i < kHistoryLength; ++i) SampleHistory.samples[i].store(state.history[i]);
    for (int i = 0; i < kFieldEntries; ++i) {
        GlowField[i / kFieldWidth][i % kFieldWidth] = state.glow[i];
        DepthField[i / kFieldWidth][i % kFieldWidth] = state.depth[i];
    }
    for (int i = 0; i < kFrameEntries; ++i) BackgroundImage[i / kFrameWidth][i % kFrameWidth] = state.picture[i];
    for (int run = 0; run < repeat; ++run) RenderFrame();
    std::string bytes;
    for (const auto& row : GlowField)
        for (const uint16_t glow : row) PutLittleEndian(bytes, glow, 2);
    for (const auto& row : DepthField)
        for (const int16_t depth : row) PutLittleEndian(bytes, static_cast<uint16_t>(depth), 2);
    for (const auto& row : FrameBuffer)
        for (const uint32_t pixel : row) PutLittleEndian(bytes, pixel, 4);
    return bytes;
}

// A bass triangle, a square lead and some hiss: integers only, so the input is the same anywhere.
void FillMusicLike(FrameState& state, uint32_t seed) {
    TestNoise noise{seed};
    for (int n = 0; n < kHistoryLength; ++n) {
        const int bass = (n % 400 < 200 ? n % 200 : 200 - n % 200) * 90 - 9000;
        const int lead = (n % 147 < 73) ? 6000 : -6000;
        const int hiss = static_cast<int>(noise.Next() >> 20) - 2048;
        state.history[n] = static_cast<int16_t>(bass + lead * ((n / 2048) % 3) / 2 + hiss);
    }
}

// Fields as a long run might leave them: anything at all.
void FillNoisyFields(FrameState& state, uint32_t seed) {
    TestNoise noise{seed};
    for (int i = 0; i < kFieldEntries; ++i) {
        state.glow[i] = static_cast<uint16_t>(noise.Next() >> 16);
        state.depth[i] = static_cast<int16_t>(noise.Next() >> 16);
    }
}

// Bright tiles beside nearly black ones, so both far rules of the composite show.
void FillPicture(FrameState& state) {
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            state.picture[y * kFrameWidth + x] =
                static_cast<uint8_t>(((x / 40 + y / 40) % 2 != 0) ? (x + 3 * y) % 128 : (x * y) % 9);
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct RunResult {
    int exitCode;
    std::string errors;  // what it wrote to stderr
};

// Runs a program with its stderr caught (and its stdout, where a path is given), QZ_PASSES set
// where `passes` is; the exit code, or -1 when it did not exit normally.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& errorsPath,
                     const char* passes = nullptr, const fs::path& outputPath = "/dev/null") {
    std::string command = passes != nullptr ? "QZ_PASSES=" + Quote(passes) + " " : "";
    command += Quote(program);
    for (const std::string& argument : arguments) {
        command += ' ';
        command += Quote(argument);
    }
    command += " >" + Quote(outputPath.string()) + " 2>";
    command += Quote(errorsPath.string());
    const int status = std::system(command.c_str());
    const int exitCode = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return {exitCode, ReadFile(errorsPath)};
}

// A fresh directory per test.
class FrameStepTest : public VisualTest {
protected:
    void SetUp() override {
        VisualTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::path(::testing::TempDir()) / ("qz_frame_step_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    RunResult FrameStep(const std::vector<std::string>& arguments, const char* passes = nullptr) {
        return RunProgram(QZ_FRAME_STEP, arguments, dir_ / "stderr.txt", passes);
    }

    // OUT of frame-step for the state after `repeat` frames.
    std::string FrameStepOut(const FrameState& state, int repeat, const char* name) {
        const fs::path in = dir_ / (std::string(name) + ".in");
        const fs::path out = dir_ / (std::string(name) + ".out");
        WriteFile(in, Encode(state));
        std::vector<std::string> arguments = {in.string(), out.string()};
        if (repeat != 1) arguments.insert(arguments.end(), {"--repeat", std::to_string(repeat)});
        const RunResult result = FrameStep(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        return ReadFile(out);
    }

    fs::path dir_;
};

FrameState MusicState() {
    FrameState state;
    state.time = 5000.0;
    state.counter = 0xFFFFF123u;
    FillMusicLike(state, 11);
    FillNoisyFields(state, 12);
    FillPicture(state);
    return state;
}

TEST_F(FrameStepTest, OneFrameIsRenderFrame) {
    const FrameState state = MusicState();
    const std::string out = FrameStepOut(state, 1, "one");
    ASSERT_EQ(out.size(), kOutBytes);
    EXPECT_TRUE(out == RenderHere(state, 1));
}

TEST_F(FrameStepTest, RepeatCarriesTheFieldsOver) {
    FrameState state = MusicState();
    state.offset = -321.5;
    const std::string three = FrameStepOut(state, 3, "three");
    ASSERT_EQ(three.size(), kOutBytes);
    EXPECT_TRUE(three == RenderHere(state, 3));
    EXPECT_FALSE(three == RenderHere(state, 2));
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;  // "IN" and "OUT" stand for the test's files
    std::string in;                      // what IN holds
    const char* passes = nullptr;        // QZ_PASSES, where set
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const std::string kGoodIn(kInBytes, '\0');

class FrameStepRefusalTest : public FrameStepTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FrameStepRefusalTest, ExitsWithTwoAndOneLineAndWritesNoOut) {
    const RefusalCase& c = GetParam();
    const fs::path in = dir_ / "state.in";
    const fs::path out = dir_ / "frame.out";
    WriteFile(in, c.in);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument == "IN" ? in.string() : argument == "OUT" ? out.string() : argument);

    for (const bool outExists : {false, true}) {
        SCOPED_TRACE(outExists ? "OUT already there" : "no OUT yet");
        const std::string untouched = "left alone";
        if (outExists) WriteFile(out, untouched);
        const RunResult result = FrameStep(arguments, c.passes);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.errors.rfind("frame-step: ", 0), 0u) << result.errors;
        EXPECT_GT(result.errors.size(), std::string("frame-step: \n").size());
        EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
        if (outExists) {
            EXPECT_EQ(ReadFile(out), untouched);
        } else {
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrameStep, FrameStepRefusalTest,
    ::testing::Values(RefusalCase{"NoArguments", {}, kGoodIn}, RefusalCase{"OnlyIn", {"IN"}, kGoodIn},
                      RefusalCase{"ExtraArgument", {"IN", "OUT", "more"}, kGoodIn},
                      RefusalCase{"RepeatWithoutCount", {"IN", "OUT", "--repeat"}, kGoodIn},
                      RefusalCase{"RepeatZero", {"IN", "OUT", "--repeat", "0"}, kGoodIn},
                      RefusalCase{"RepeatNegative", {"IN", "OUT", "--repeat", "-3"}, kGoodIn},
                      RefusalCase{"RepeatInWords", {"IN", "OUT", "--repeat", "three"}, kGoodIn},
                      RefusalCase{"RepeatTrailingJunk", {"IN", "OUT", "--repeat", "3x"}, kGoodIn},
                      RefusalCase{"RepeatEmpty", {"IN", "OUT", "--repeat", ""}, kGoodIn},
                      RefusalCase{"RepeatTooLarge", {"IN", "OUT", "--repeat", "99999999999999"}, kGoodIn},
                      RefusalCase{"UnknownOption", {"IN", "OUT", "--repat", "2"}, kGoodIn},
                      RefusalCase{"OptionFirst", {"--repeat", "2", "IN", "OUT"}, kGoodIn},
                      RefusalCase{"MissingIn", {"IN.missing", "OUT"}, kGoodIn},
                      RefusalCase{"InIsADirectory", {"/", "OUT"}, kGoodIn},
                      RefusalCase{"EmptyIn", {"IN", "OUT"}, ""},
                      RefusalCase{"InOneByteShort", {"IN", "OUT"}, std::string(kInBytes - 1, '\0')},
                      RefusalCase{"InOneByteLong", {"IN", "OUT"}, std::string(kInBytes + 1, '\0')},
                      RefusalCase{"InTwiceTheSize", {"IN", "OUT"}, std::string(2 * kInBytes, '\0')},
                      // A forced row it cannot follow: refused rather than run on another path.
                      RefusalCase{"PassesNamesNoRow", {"IN", "OUT"}, kGoodIn, "mmx"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(FrameStepTest, HelpSaysHowToCallItAndExitsWithZero) {
    const fs::path output = dir_ / "help.txt";
    const RunResult result = RunProgram(QZ_FRAME_STEP, {"--help"}, dir_ / "stderr.txt", nullptr, output);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    const std::string help = ReadFile(output);
    EXPECT_EQ(help.rfind("usage: frame-step IN OUT [--repeat N]\n", 0), 0u) << help;
    EXPECT_NE(help.find("QZ_PASSES"), std::string::npos) << help;
}

TEST_F(FrameStepTest, UnwritableOutIsAnError) {
    const fs::path in = dir_ / "state.in";
    const fs::path out = dir_ / "no such directory" / "frame.out";
    WriteFile(in, kGoodIn);
    const RunResult result = FrameStep({in.string(), out.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    EXPECT_FALSE(fs::exists(out));
}

// The golden frames: states built here, frame-step's OUT kept as a digest and a few values.
struct GoldenCase {
    const char* name;
    double time;
    double offset;
    uint32_t counter;
    bool music;
    bool noisyFields;
    int repeat;
    bool modelled;  // also checked against the model (slow: about a second a frame)
};

const GoldenCase kGoldenCases[] = {
    {"silent-fly-in", 0.0, 0.0, 0, false, false, 1, true},
    {"music-arriving", 700.0, 0.0, 0xFFFFF000u, true, false, 1, true},
    {"music-turning", 5000.0, 0.0, 123456789u, true, true, 1, true},
    {"music-many-frames", 2500.0, 0.0, 4242u, true, false, 20, false},
    {"exit-receding", 9000.0, -2100.0, 99u, true, true, 3, true},
    // Eleven days in: the turning rates' last digits show.
    {"long-run", 1.0e9 + 0.25, 0.0, 31337u, true, false, 2, true},
};

FrameState GoldenState(const GoldenCase& c) {
    FrameState state;
    state.time = c.time;
    state.offset = c.offset;
    state.counter = c.counter;
    if (c.music) FillMusicLike(state, 21);
    if (c.noisyFields) FillNoisyFields(state, 22);
    FillPicture(state);
    return state;
}

uint64_t Fnv1a64(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

uint64_t LittleEndianAt(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// name, digest of OUT, and where the visible glow is brightest: its value, row and column,
// and the depth and pixel there.
std::string GoldenLine(const char* name, const std::string& out) {
    uint64_t brightest = 0;
    int brightestRow = 0;
    int brightestColumn = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            const uint64_t glow = LittleEndianAt(out, 2 * (y * kFieldWidth + x), 2);
            if (glow > brightest) {
                brightest = glow;
                brightestRow = y;
                brightestColumn = x;
            }
        }
    const size_t fieldAt = brightestRow * kFieldWidth + brightestColumn;
    const size_t frameAt = brightestRow * kFrameWidth + brightestColumn;
    char line[256];
    std::snprintf(line, sizeof line, "%s %016llx %llu %d %d %d %06llx", name,
                  static_cast<unsigned long long>(Fnv1a64(out)), static_cast<unsigned long long>(brightest),
                  brightestRow, brightestColumn,
                  static_cast<int16_t>(LittleEndianAt(out, 2 * kFieldEntries + 2 * fieldAt, 2)),
                  static_cast<unsigned long long>(LittleEndianAt(out, 4 * kFieldEntries + 4 * frameAt, 4)));
    return line;
}

constexpr char kGoldenHeader[] =
    "# frame-step's OUT for the golden states of tests/visual/frame_step_test.cpp.\n"
    "# Rewrite on purpose: QZ_UPDATE_GOLDEN=1 ctest -R GoldenFrames\n"
    "# name, FNV-1a 64 of OUT, brightest visible glow, its row and column, the depth and pixel there\n";

TEST_F(FrameStepTest, GoldenFrames) {
    const char* update = std::getenv("QZ_UPDATE_GOLDEN");
    const bool rewrite = update != nullptr && std::string(update) == "1";

    std::map<std::string, std::string> stored;
    std::istringstream lines(ReadFile(QZ_GOLDEN_FILE));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') stored[line.substr(0, line.find(' '))] = line;

    std::string rewritten = kGoldenHeader;
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        const FrameState state = GoldenState(c);
        const std::string out = FrameStepOut(state, c.repeat, c.name);
        ASSERT_EQ(out.size(), kOutBytes);
        EXPECT_TRUE(out == RenderHere(state, c.repeat));
        const std::string line = GoldenLine(c.name, out);
        rewritten += line + "\n";
        if (!rewrite) {
            EXPECT_EQ(stored[c.name], line) << "a deliberate change is recorded with QZ_UPDATE_GOLDEN=1";
        }
    }
    if (rewrite) {
        WriteFile(QZ_GOLDEN_FILE, rewritten);
        std::printf("rewrote %s\n", QZ_GOLDEN_FILE);
    }
}

TEST_F(FrameStepTest, ModelAgreesOnGoldenStates) {
    // The one check of whole frames that does not come from the renderer: never left out.
    ASSERT_FALSE(std::string(QZ_PYTHON).empty())
        << "no Python interpreter was found when the build was configured: install python3 and configure again";
    for (const GoldenCase& c : kGoldenCases) {
        if (!c.modelled) continue;
        SCOPED_TRACE(c.name);
        const FrameState state = GoldenState(c);
        const std::string out = FrameStepOut(state, c.repeat, c.name);
        const fs::path in = dir_ / (std::string(c.name) + ".in");
        const fs::path modelOut = dir_ / (std::string(c.name) + ".model");
        const RunResult model = RunProgram(QZ_PYTHON,
                                    {QZ_FRAME_MODEL, in.string(), modelOut.string(), "--repeat",
                                     std::to_string(c.repeat)},
                                    dir_ / "model-stderr.txt");
        ASSERT_EQ(model.exitCode, 0) << model.errors;
        EXPECT_TRUE(ReadFile(modelOut) == out) << "frame-step and the model differ";
    }
}

}  // namespace
