// SoundServer: a looping ring on the sound device, refilled from its own pump thread with
// whatever a fill function supplies.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "platform/stream_format.h"

constexpr DWORD kRingBytes = 8192;       // 4,096 samples, about 93 ms
constexpr DWORD kPumpIntervalMs = 20;    // sleep between refill passes
constexpr int kPumpThreadPriority = THREAD_PRIORITY_TIME_CRITICAL;
constexpr int kLockAttemptsPerPass = 8;  // a ring that cannot be locked this often waits for the next pass
// A pump that has not ended this long after a stop request is stuck in the device: its
// buffers are then left to the process's end rather than released under it.
constexpr DWORD kPumpStopWaitMs = 1000;

// Called with each region of the ring to fill: its samples and its size in bytes.
// NOTE: runs on the pump thread.
using FillCallback = void (*)(int16_t* samples, DWORD bytes);

// The thread handle before Start creates the pump thread (INVALID_HANDLE_VALUE).
inline HANDLE NoPumpThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

class SoundServer {
public:
    explicit SoundServer(HWND window) noexcept;

    // Opens the default device, sets the primary buffer to the stream format, starts the ring
    // looping and the pump thread. False at the first step that fails; what was created stays.
    bool Start(FillCallback fill);

    // One refill pass: hands the span the device has played since the last pass to the fill
    // function. False once a stop has been requested.
    // NOTE: runs on the pump thread.
    bool Pump();

    // The pump thread ends after the pass that sees this.
    void RequestStop();
    bool IsRunning() const;

    // The end of the stream: asks the pump thread to stop and waits for it, then stops the ring
    // and releases the ring, the primary buffer and the device, as far as Start got with them.
    // False, with nothing released, when the pump did not end within kPumpStopWaitMs.
    bool Shutdown();

private:
    FillCallback fill_ = nullptr;
    LPDIRECTSOUND device_ = nullptr;
    HWND window_;
    LPDIRECTSOUNDBUFFER primary_ = nullptr;
    LPDIRECTSOUNDBUFFER ring_ = nullptr;
    HANDLE thread_;
    DWORD writeCursor_ = 0;  // bytes into the ring where the next fill starts, 0..kRingBytes-1
    // Shared with whoever asks for a stop; the pump reads the request and clears running.
    std::atomic<uint8_t> running_{0};
    std::atomic<uint8_t> stopRequested_{0};
};
