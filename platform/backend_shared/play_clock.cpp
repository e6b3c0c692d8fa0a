// The play position of a player that takes the ring ahead of playing it: see play_clock.h.
#include "platform/backend_shared/play_clock.h"

#include "platform/stream_format.h"

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr uint64_t kBlock = kStreamFormat.nBlockAlign;

uint64_t BytesIn(uint64_t micros) { return micros * kStreamFormat.nAvgBytesPerSec / kMicrosPerSecond; }
uint64_t MicrosOf(uint64_t bytes) { return bytes * kMicrosPerSecond / kStreamFormat.nAvgBytesPerSec; }

void Anchor(PlayClock& clock, uint64_t bytes, uint64_t micros) {
    clock.anchorBytes = bytes;
    clock.anchorMicros = micros;
}

}  // namespace

uint64_t PlayClockReport(PlayClock& clock, const PlayClockRules& rules, DWORD ringBytes, uint64_t consumed,
                         uint64_t now) {
    const uint64_t nearest = consumed > kDueReserveBytes ? consumed - kDueReserveBytes : 0;
    if (!clock.started) {
        // A player that has taken nothing has not begun to play: the position stays at the
        // ring's beginning, as a sound card's does until its stream starts. Then it starts
        // just behind what the player has taken, with room to creep.
        if (consumed == 0) return 0;
        clock = PlayClock{};
        clock.started = true;
        clock.reported = nearest - nearest % kBlock;
        clock.lastConsumed = consumed;
        clock.reportedMicros = now;
        Anchor(clock, clock.reported, now);
        return clock.reported;
    }
    // A report long after the last: the process was stopped, and the time does not count. (A
    // player that went on meanwhile, the pump alone held up, is caught up with below all the same.)
    if (now >= clock.reportedMicros + kProcessStopMicros) PlayClockResume(clock, now);
    clock.reportedMicros = now;
    if (consumed != clock.lastConsumed) {  // the player has taken more: it is not late now
        if (clock.stalled) Anchor(clock, clock.reported, now);
        clock.late = false;
        clock.stalled = false;
        clock.lastConsumed = consumed;
    }

    uint64_t position = clock.anchorBytes + BytesIn(now > clock.anchorMicros ? now - clock.anchorMicros : 0);
    if (!clock.stalled && position > nearest) {
        if (!clock.late) {
            clock.late = true;
            const uint64_t crossed =
                clock.anchorMicros + (nearest > clock.anchorBytes ? MicrosOf(nearest - clock.anchorBytes) : 0);
            clock.lateSinceMicros = crossed < now ? crossed : now;
        }
        if (now - clock.lateSinceMicros >= rules.graceMicros) {
            // Stalled: on at the stream's rate from where the grace ran out.
            clock.stalled = true;
            Anchor(clock, nearest, clock.lateSinceMicros + rules.graceMicros);
            position = clock.anchorBytes + BytesIn(now - clock.anchorMicros);
        } else {
            position = nearest;
            Anchor(clock, position, now);
        }
    }
    if (position + rules.maxTrailBytes < consumed) {
        position = consumed - rules.maxTrailBytes;
        Anchor(clock, position, now);
    }
    position -= position % kBlock;
    // It moves between any two reports: by a sample while it waits for the player (which the
    // reserve leaves room for), ...
    if (position <= clock.reported) position = clock.reported + kBlock;
    // ... and by less than a ring, which the pump could not tell from a short move.
    if (ringBytes > kBlock && position > clock.reported + ringBytes - kBlock) {
        position = clock.reported + ringBytes - kBlock;
        Anchor(clock, position, now);
    }
    clock.reported = position;
    return position;
}

void PlayClockResume(PlayClock& clock, uint64_t now) {
    if (!clock.started) return;
    Anchor(clock, clock.reported, now);
    clock.late = false;
    clock.stalled = false;
}
