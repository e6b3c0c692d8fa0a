// Our own layer's threads and their handles: a handle is signalled once the routine has
// returned, a wait on a running thread times out, a closed handle is gone, and a thread's
// priority is applied, however soon after its start it is set, relative to the process's nice
// value and never beyond the raise the user may make.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/inspect.h"
#include "platform/win32/thread_priority.h"
#include "platform/win32/win32_api.h"

namespace {

std::atomic<bool> gRelease;
std::atomic<int> gNiceSeen;

// Runs until told to end, then notes its own nice value.
DWORD WINAPI Held(LPVOID) {
    while (!gRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    errno = 0;
    gNiceSeen.store(getpriority(PRIO_PROCESS, 0));
    return 0;
}

class OwnThreads : public ::testing::Test {
protected:
    void SetUp() override {
        gRelease.store(false);
        gNiceSeen.store(-100);
    }
    void TearDown() override { gRelease.store(true); }
};

TEST_F(OwnThreads, AHandleIsSignalledOnceTheRoutineHasReturned) {
    const int before = OwnThreadsRunning();
    HANDLE thread = CreateThread(nullptr, 0, Held, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(OwnThreadsRunning(), before + 1);
    EXPECT_EQ(WaitForSingleObject(thread, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    gRelease.store(true);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(OwnThreadsRunning(), before);
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "stays signalled";
    EXPECT_EQ(CloseHandle(thread), TRUE);
    EXPECT_EQ(CloseHandle(thread), FALSE) << "a handle closes once";
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_FAILED));
}

TEST_F(OwnThreads, AHandleClosedWhileTheThreadRunsLeavesItRunningToItsEnd) {
    const int before = OwnThreadsRunning();
    HANDLE thread = CreateThread(nullptr, 0, Held, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    EXPECT_EQ(OwnThreadsRunning(), before + 1);
    // The handle is gone though the thread is not.
    EXPECT_EQ(CloseHandle(thread), FALSE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST), FALSE);
    gRelease.store(true);
    for (int wait = 0; wait < 5000 && OwnThreadsRunning() != before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(OwnThreadsRunning(), before);
}

TEST_F(OwnThreads, WaitsAndClosesRefuseWhatIsNoThreadOfOurs) {
    int notAThread = 0;
    EXPECT_EQ(WaitForSingleObject(&notAThread, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_EQ(CloseHandle(&notAThread), FALSE);
    EXPECT_EQ(SetThreadPriority(&notAThread, THREAD_PRIORITY_LOWEST), FALSE);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

// The process's own nice value, which a thread's level is taken from.
int ProcessNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())); }

// LOWEST is ten below the process, as far as nice goes; a lower level needs no right, so it is
// what can be checked anywhere.
int LowestFromHere() { return std::min(ProcessNice() + 10, 19); }

TEST_F(OwnThreads, APriorityIsAppliedToTheRunningThread) {
    HANDLE thread = CreateThread(nullptr, 0, Held, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // under way
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST), TRUE);
    gRelease.store(true);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(gNiceSeen.load(), LowestFromHere());
    CloseHandle(thread);
}

TEST_F(OwnThreads, APrioritySetAsTheThreadStartsIsTakenAll) {
    HANDLE thread = CreateThread(nullptr, 0, Held, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST), TRUE);  // before or as it starts
    gRelease.store(true);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(gNiceSeen.load(), LowestFromHere());
    CloseHandle(thread);
}

constexpr int kNotALevel = 3;  // between HIGHEST and TIME_CRITICAL: no level of a normal class
constexpr int kNoLevel = 100;  // in a row of levels: nothing more set

TEST(ThreadPriority, ALevelIsAnOffsetFromTheProcesssNiceValueWithinNicesRange) {
    struct Case {
        int priority;
        int processNice;
        int nice;
    };
    const Case cases[] = {
        {THREAD_PRIORITY_NORMAL, 0, 0},         {THREAD_PRIORITY_NORMAL, 10, 10},
        {THREAD_PRIORITY_BELOW_NORMAL, 0, 5},   {THREAD_PRIORITY_BELOW_NORMAL, 10, 15},
        {THREAD_PRIORITY_LOWEST, 0, 10},        {THREAD_PRIORITY_LOWEST, 10, 19},
        {THREAD_PRIORITY_IDLE, 0, 19},          {THREAD_PRIORITY_IDLE, -20, 19},
        {THREAD_PRIORITY_ABOVE_NORMAL, 0, -5},  {THREAD_PRIORITY_ABOVE_NORMAL, 10, 5},
        {THREAD_PRIORITY_HIGHEST, 0, -10},      {THREAD_PRIORITY_HIGHEST, -15, -20},
        {THREAD_PRIORITY_TIME_CRITICAL, 0, -20}, {THREAD_PRIORITY_TIME_CRITICAL, 19, -20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NiceOfPriority(c.priority, c.processNice), c.nice)
            << "level " << c.priority << " in a process at nice " << c.processNice;
    for (int priority : {kNotALevel, -3, 14, 16, -14, -16}) EXPECT_FALSE(IsThreadPriority(priority)) << priority;
}

TEST(ThreadPriority, WithoutTheRightToRaiseALevelGoesNoHigherThanTheLimitAllows) {
    struct Case {
        const char* what;
        int wanted, current;
        unsigned long long niceLimit;  // RLIMIT_NICE
        int nice;
    };
    const Case cases[] = {
        {"lowering needs no right", 15, 10, 0, 15},
        {"no raise at all with a limit of 0", 0, 10, 0, 10},
        {"nor with a limit of 1 (nice 19)", 5, 10, 1, 10},
        {"back to where it was, with no right", 10, 19, 0, 19},
        {"a limit of 25 allows down to nice -5", -20, 10, 25, -5},
        {"within the limit, all of it", 0, 10, 25, 0},
        {"a limit of 40 allows everything", -20, 10, 40, -20},
        {"a limit beyond 40 is 40", -20, 10, ~0ULL, -20},
        {"a thread already higher than the limit keeps its place", -10, -10, 25, -10},
    };
    for (const Case& c : cases) EXPECT_EQ(NiceAllowedWithout(c.wanted, c.current, c.niceLimit), c.nice) << c.what;
}

constexpr int kMaxLevels = 5;

// The levels applied by a process of its own, niced, and as an ordinary user without the right
// to raise (dropped from root, where the suite runs as root), as `nice -n 10` starts one.
struct NicedRow {
    const char* what;
    int processNice;
    bool ordinaryUser;
    rlim_t niceLimit;  // RLIMIT_NICE, for the ordinary user
    struct Level {
        int first = kNoLevel;  // set on a running thread, then the next, unless kNoLevel
        int then = kNoLevel;
        int nice = 0;          // the thread's nice value after
        BOOL result = FALSE;   // of the last
    } levels[kMaxLevels];
};

constexpr int kNobody = 65534;

struct NicedOutcome {
    int status;  // 0: ran; 1: the process could not be set up as the row says
    int nice[kMaxLevels];
    BOOL result[kMaxLevels];
};

// Runs until told to end, then notes its own nice value; says when it is under way.
std::atomic<bool> gUnderWay;
DWORD WINAPI HeldAndSaid(LPVOID parameter) {
    gUnderWay.store(true);
    return Held(parameter);
}

int SetUpProcess(const NicedRow& row) {
    if (setpriority(PRIO_PROCESS, 0, row.processNice) != 0) return 1;
    if (!row.ordinaryUser) return geteuid() == 0 ? 0 : 1;
    const rlimit limit{row.niceLimit, row.niceLimit};
    if (setrlimit(RLIMIT_NICE, &limit) != 0) return 1;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                           setresuid(kNobody, kNobody, kNobody) != 0))
        return 1;
    return 0;
}

void RunLevels(const NicedRow& row, NicedOutcome* outcome) {
    for (int i = 0; i < kMaxLevels && row.levels[i].first != kNoLevel; ++i) {
        const NicedRow::Level& level = row.levels[i];
        gRelease.store(false);
        gUnderWay.store(false);
        HANDLE thread = CreateThread(nullptr, 0, HeldAndSaid, nullptr, 0, nullptr);
        if (thread == nullptr) return;
        while (!gUnderWay.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        outcome->result[i] = SetThreadPriority(thread, level.first);
        if (level.then != kNoLevel) outcome->result[i] = SetThreadPriority(thread, level.then);
        gRelease.store(true);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        outcome->nice[i] = gNiceSeen.load();
    }
}

NicedOutcome RunNiced(const NicedRow& row) {
    auto* shared = static_cast<NicedOutcome*>(
        mmap(nullptr, sizeof(NicedOutcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    NicedOutcome outcome{};
    outcome.status = 2;
    if (shared == MAP_FAILED) return outcome;
    *shared = outcome;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        shared->status = SetUpProcess(row);
        if (shared->status == 0) RunLevels(row, shared);
        _exit(0);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) outcome = *shared;
    munmap(shared, sizeof(NicedOutcome));
    return outcome;
}

TEST(ThreadPriority, TheLevelsHoldInANicedProcessForRootAndForAnOrdinaryUser) {
    constexpr int kLowest = THREAD_PRIORITY_LOWEST, kBelow = THREAD_PRIORITY_BELOW_NORMAL;
    constexpr int kAbove = THREAD_PRIORITY_ABOVE_NORMAL, kHighest = THREAD_PRIORITY_HIGHEST;
    constexpr int kCritical = THREAD_PRIORITY_TIME_CRITICAL, kIdle = THREAD_PRIORITY_IDLE;
    using Level = NicedRow::Level;
    const auto set = [](int priority, int nice, BOOL result) { return Level{priority, kNoLevel, nice, result}; };
    const auto again = [](int first, int then, int nice, BOOL result) { return Level{first, then, nice, result}; };
    const NicedRow rows[] = {
        {"nice 0", 0, false, 0, {set(kLowest, 10, TRUE), set(kBelow, 5, TRUE), set(kIdle, 19, TRUE)}},
        {"nice 10, root",
         10,
         false,
         0,
         {set(kBelow, 15, TRUE), set(kLowest, 19, TRUE), set(kAbove, 5, TRUE), set(kCritical, -20, TRUE),
          set(kNotALevel, 10, FALSE)}},
        {"nice 10, an ordinary user with no raise allowed",
         10,
         true,
         0,
         {set(kBelow, 15, TRUE), set(kAbove, 10, FALSE), set(kCritical, 10, FALSE),
          again(kLowest, THREAD_PRIORITY_NORMAL, 19, FALSE)}},
        {"nice 10, an ordinary user allowed down to nice -5",
         10,
         true,
         25,
         {set(kAbove, 5, TRUE), set(kHighest, 0, TRUE), set(kCritical, -5, FALSE),
          again(kLowest, THREAD_PRIORITY_NORMAL, 10, TRUE)}},
    };
    int ran = 0;
    for (const NicedRow& row : rows) {
        const NicedOutcome outcome = RunNiced(row);
        ASSERT_NE(outcome.status, 2) << row.what << ": the process did not report";
        if (outcome.status == 1) {
            std::printf("[ SKIPPED  ] %s: this user cannot make such a process\n", row.what);
            continue;
        }
        ++ran;
        for (int i = 0; i < kMaxLevels && row.levels[i].first != kNoLevel; ++i) {
            const NicedRow::Level& level = row.levels[i];
            SCOPED_TRACE(std::string(row.what) + ": level " + std::to_string(level.first) +
                         (level.then == kNoLevel ? "" : " then " + std::to_string(level.then)));
            EXPECT_EQ(outcome.nice[i], level.nice);
            EXPECT_EQ(outcome.result[i], level.result);
        }
    }
    if (ran == 0) GTEST_SKIP() << "no row could be run as this user";
}

}  // namespace
