// Verdict lines go to stdout as they are made, so a crash later still leaves the earlier ones.
#include "tests/e2e/check_report.h"

#include <cstdarg>
#include <cstdio>

void CheckReport::Pass(const std::string& name, const std::string& seen) {
    std::printf("PASS %s: %s\n", name.c_str(), seen.c_str());
    std::fflush(stdout);
}

void CheckReport::Fail(const std::string& name, const std::string& expected, const std::string& seen) {
    ++failures_;
    std::printf("FAIL %s: expected %s; seen %s\n", name.c_str(), expected.c_str(), seen.c_str());
    std::fflush(stdout);
}

void CheckReport::Verdict(bool ok, const std::string& name, const std::string& expected, const std::string& seen) {
    if (ok)
        Pass(name, seen);
    else
        Fail(name, expected, seen);
}

std::string Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}
