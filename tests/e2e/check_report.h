// The verdicts of one checker run, one line each: "PASS name: what was seen" or
// "FAIL name: expected ..., seen ...". run.sh counts these lines.
#pragma once

#include <string>

class CheckReport {
public:
    void Pass(const std::string& name, const std::string& seen);
    void Fail(const std::string& name, const std::string& expected, const std::string& seen);
    // Records a pass or a failure by `ok`: the same wording of what was seen serves both.
    void Verdict(bool ok, const std::string& name, const std::string& expected, const std::string& seen);
    bool AllPassed() const { return failures_ == 0; }
    int Failures() const { return failures_; }

private:
    int failures_ = 0;
};

// printf-style formatting into a string, for the verdicts' texts.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
