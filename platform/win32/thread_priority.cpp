// Win32 thread levels as nice values relative to the process's own: see thread_priority.h.
#include "platform/win32/thread_priority.h"

#include "platform/win32/win32_api.h"

namespace {

constexpr int kNiceStepsPerLevel = 5;  // HIGHEST 10 above the process .. LOWEST 10 below
constexpr int kNiceSpan = kLowestNice - kHighestNice;

int Clamped(int nice) { return nice < kHighestNice ? kHighestNice : (nice > kLowestNice ? kLowestNice : nice); }

}  // namespace

bool IsThreadPriority(int priority) {
    return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
           (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

int NiceOfPriority(int priority, int processNice) {
    // The ends of the range whatever the process's nice: a whole span away reaches them.
    if (priority == THREAD_PRIORITY_TIME_CRITICAL) return Clamped(processNice - kNiceSpan);
    if (priority == THREAD_PRIORITY_IDLE) return Clamped(processNice + kNiceSpan);
    return Clamped(processNice - kNiceStepsPerLevel * priority);
}

int NiceAllowedWithout(int wanted, int currentNice, unsigned long long niceLimit) {
    if (wanted >= currentNice) return wanted;
    // RLIMIT_NICE counts from 1 (nice 19) to 40 (nice -20).
    const int limit = niceLimit > static_cast<unsigned long long>(kNiceSpan + 1) ? kNiceSpan + 1
                                                                                : static_cast<int>(niceLimit);
    const int highestAllowed = kLowestNice + 1 - limit;
    const int floor = highestAllowed < currentNice ? highestAllowed : currentNice;
    return wanted > floor ? wanted : floor;
}
