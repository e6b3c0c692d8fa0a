// What every failed run of the recorder must look like, and options naming a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture/capture_harness.h"

namespace capturetest {

// One clear line that says what is wrong, and exit status 2.
inline void ExpectOneLineFailure(const RunResult& run, const std::string& fragment) {
    EXPECT_EQ(run.exitCode, 2) << run.errorText;
    const std::vector<std::string> lines = run.ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << run.errorText;
    EXPECT_EQ(lines[0].rfind("quorvanelt-capture: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(fragment), std::string::npos) << lines[0];
}

// The options with each leading "@" standing for `folder`.
inline std::vector<std::string> InFolder(const std::vector<std::string>& options, const std::string& folder) {
    std::vector<std::string> arguments;
    for (std::string option : options) {
        if (!option.empty() && option[0] == '@') option = folder + option.substr(1);
        arguments.push_back(option);
    }
    return arguments;
}

// A message with each "@" standing for `folder`.
inline std::string InFolder(std::string text, const std::string& folder) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

}  // namespace capturetest
