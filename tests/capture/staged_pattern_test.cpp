// The hidden name an output is staged under: beside it, as long as the folder allows a name to
// be, and with the output's name cut short only where it must, never inside a character.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tools/capture/output_file.h"

namespace {

constexpr char kSuffix[] = ".capture-XXXXXX";
constexpr size_t kNameMax = 255;  // what tmpfs and ext4 allow

// Whether `text` ends with a whole UTF-8 character (or is plain ASCII).
bool EndsWhole(const std::string& text) {
    size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return text.empty();
    const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
    const size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    return text.size() - (lead - 1) == length;
}

std::string Times(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(StagedPattern, FitsTheFolderAndKeepsCharactersWhole) {
    char folderPattern[] = "/tmp/qz-staged-pattern-XXXXXX";
    ASSERT_NE(mkdtemp(folderPattern), nullptr);
    const std::string folder = folderPattern;
    struct Case {
        const char* what;
        std::string name;
        size_t kept;  // bytes of the name in the staged one
    };
    const Case cases[] = {
        {"a short name", "v.y4m", 5},
        {"the longest kept whole", std::string(239, 'a'), 239},
        {"one byte longer", std::string(240, 'a'), 239},
        {"the longest a folder takes", std::string(255, 'a'), 239},
        {"two-byte characters, cut before the one that would be split", Times("\xc3\xa9", 125), 238},
        {"three-byte characters", Times("\xe2\x82\xac", 85), 237},
        {"four-byte characters", Times("\xf0\x9f\x8e\xb5", 63), 236},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pattern = StagedPatternBeside(folder + "/" + c.name);
        ASSERT_EQ(pattern.rfind(folder + "/.", 0), 0u) << pattern;
        const std::string staged = pattern.substr(folder.size() + 1);
        EXPECT_LE(staged.size(), kNameMax);
        ASSERT_EQ(staged.substr(staged.size() - (sizeof kSuffix - 1)), kSuffix);
        const std::string kept = staged.substr(1, staged.size() - 1 - (sizeof kSuffix - 1));
        EXPECT_EQ(kept, c.name.substr(0, c.kept));
        EXPECT_TRUE(EndsWhole(kept));
        std::string made = pattern;
        const int file = mkstemp(made.data());
        EXPECT_GE(file, 0) << "the folder does not take " << staged;
        if (file >= 0) {
            close(file);
            unlink(made.c_str());
        }
    }
    EXPECT_EQ(StagedPatternBeside("x.wav"), std::string(".x.wav") + kSuffix);
    rmdir(folder.c_str());
}

}  // namespace
