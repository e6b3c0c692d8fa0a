// SoundServer's end: the pump thread stopped and waited for, then the ring and the device
// released, so that nothing is left running in the sound device when the process ends.
#include "audio/sound_server.h"

bool SoundServer::Shutdown() {
    if (thread_ != NoPumpThread()) {
        RequestStop();
        // A null handle: Start could not create the thread, so there is none to wait for.
        if (thread_ != nullptr) {
            if (WaitForSingleObject(thread_, kPumpStopWaitMs) != WAIT_OBJECT_0) return false;
            CloseHandle(thread_);
        }
        thread_ = NoPumpThread();
    }
    if (ring_ != nullptr) {
        ring_->Stop();
        ring_->Release();
        ring_ = nullptr;
    }
    if (primary_ != nullptr) {
        primary_->Release();
        primary_ = nullptr;
    }
    if (device_ != nullptr) {
        device_->Release();
        device_ = nullptr;
    }
    return true;
}
