// The signals that end a process when nobody catches them (SIGHUP, SIGINT, SIGPIPE, SIGTERM,
// SIGXFSZ, ...): blocked in every thread from the start and waited for by a thread of their
// own, so that the run ends the way a failure does, whatever its other threads are doing. A
// signal the system raises for a thread (a write to a broken pipe or past the file-size limit)
// stays with that thread and shows as the write's error; a fault still ends the process.
#pragma once

#include <signal.h>

#include <string>

// The signals, as a set.
sigset_t EndingSignals();
// Call first, before any thread is made: they inherit the mask.
void BlockEndingSignals();
// Starts the thread; `ended` is called on it with the first signal that comes, and must not return.
void WatchEndingSignals(void (*ended)(int signal));
// "SIGHUP", or "signal 34" for one without a name.
std::string SignalName(int signal);
