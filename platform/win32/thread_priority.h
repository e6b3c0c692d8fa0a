// A thread's Win32 level as a nice value. Windows takes a thread's level relative to its
// process's priority class, so here it is an offset from the process's own nice value (a show
// started under `nice -n 10` keeps its threads' order, ten lower), clamped to the range nice has.
// A raise beyond what the user may make (root, or RLIMIT_NICE) goes as far as allowed, no further.
#pragma once

constexpr int kHighestNice = -20;  // the most urgent
constexpr int kLowestNice = 19;

// The levels a process of the normal class has: THREAD_PRIORITY_IDLE, LOWEST .. HIGHEST and
// TIME_CRITICAL. Windows refuses any other.
bool IsThreadPriority(int priority);

// The nice value wanted for `priority` in a process whose nice value is `processNice`: IDLE and
// TIME_CRITICAL at the ends of the range, the others five steps of nice each.
int NiceOfPriority(int priority, int processNice);

// The nice value nearest `wanted` that a user without the right to raise at will may set on a
// thread now at `currentNice`, with RLIMIT_NICE's soft limit `niceLimit` (20 - nice is the
// most a thread may be raised to; 0 allows no raise at all). Lowering is always allowed.
int NiceAllowedWithout(int wanted, int currentNice, unsigned long long niceLimit);
