// The page's ring player, played by a test as ring-player.js plays it: it takes samples from the
// ring in the bridge at the play position and moves the position past them; one that has taken
// fewer samples than resumeAt (it was stalled) first skips on to it.
#pragma once

#include <vector>

#include "platform/web/web_bridge.h"

// The samples at `offset` (bytes) on, as the player would take them, leaving everything as it is.
inline std::vector<int16_t> ReadRing(int offset, int samples) {
    WebSound& sound = gWebBridge.sound;
    const int bytes = sound.ringBytes.load();
    std::vector<int16_t> read;
    for (int i = 0; i < samples; ++i) read.push_back(sound.ring[(offset + 2 * i) % bytes / 2].load());
    return read;
}

// Takes `samples` from the ring at the play position and moves the position past them.
inline std::vector<int16_t> PlayRing(int samples) {
    WebSound& sound = gWebBridge.sound;
    const int bytes = sound.ringBytes.load();
    int play = sound.play.load();
    uint32_t consumed = sound.consumed.load();
    const int32_t behind = static_cast<int32_t>(sound.resumeAt.load() - consumed);
    if (behind > 0) {
        play = static_cast<int>((play + 2 * static_cast<int64_t>(behind)) % bytes);
        consumed += static_cast<uint32_t>(behind);
    }
    std::vector<int16_t> taken;
    for (int i = 0; i < samples; ++i) {
        taken.push_back(sound.ring[play / 2].load());
        play = (play + 2) % bytes;
    }
    sound.play.store(play);
    sound.consumed.store(consumed + static_cast<uint32_t>(samples));
    return taken;
}
