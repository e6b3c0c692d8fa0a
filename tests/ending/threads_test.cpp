// Our own layer's threads and their handles: a handle is signalled once the routine has
// returned, a wait on a running thread times out, a closed handle is gone, and a thread's
// priority is applied, however soon after its start it is set.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/inspect.h"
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

// A lower level needs no right, so it is what can be checked anywhere.
TEST_F(OwnThreads, APriorityIsAppliedToTheRunningThread) {
    HANDLE thread = CreateThread(nullptr, 0, Held, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // under way
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST), TRUE);
    gRelease.store(true);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(gNiceSeen.load(), getpriority(PRIO_PROCESS, 0) + 10);
    CloseHandle(thread);
}

TEST_F(OwnThreads, APrioritySetAsTheThreadStartsIsTakenAll) {
    HANDLE thread = CreateThread(nullptr, 0, Held, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL), TRUE);  // before or as it starts
    gRelease.store(true);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(gNiceSeen.load(), getpriority(PRIO_PROCESS, 0) + 5);
    CloseHandle(thread);
}

}  // namespace
