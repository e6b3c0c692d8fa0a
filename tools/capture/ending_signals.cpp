// The ending signals: every one whose default action ends the process, the real-time ones too.
#include "tools/capture/ending_signals.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

constexpr int kNamedEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                       SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                       SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

}  // namespace

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kNamedEndingSignals) sigaddset(&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
    return set;
}

void BlockEndingSignals() {
    const sigset_t set = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchEndingSignals(void (*ended)(int signal)) {
    std::thread([ended] {
        const sigset_t set = EndingSignals();
        for (;;) {
            siginfo_t info{};
            const int signal = sigwaitinfo(&set, &info);
            if (signal > 0) ended(signal);
            if (signal < 0 && errno != EINTR) return;
        }
    }).detach();
}

std::string SignalName(int signal) {
    // As kill -l names them: from each end of the range.
    const int middle = (SIGRTMIN + SIGRTMAX) / 2;
    if (signal == SIGRTMIN) return "SIGRTMIN";
    if (signal == SIGRTMAX) return "SIGRTMAX";
    if (signal > SIGRTMIN && signal <= middle) return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    if (signal > middle && signal < SIGRTMAX) return "SIGRTMAX-" + std::to_string(SIGRTMAX - signal);
    const char* abbreviation = sigabbrev_np(signal);
    if (abbreviation != nullptr) return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}
