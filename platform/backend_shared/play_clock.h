// The play position a sound card would report, for a player that takes the ring in spans ahead of
// playing them (SDL's audio callback, the browser's audio worklet): the position the pump is
// told, in bytes since the ring began, from what the player has taken and the time.
//
// While the player keeps up, the position runs on at the stream's rate between its takes, never
// beyond what it has taken (less kDueReserveBytes) and never further behind than the rules'
// trail; once the player has begun, it moves between any two reports, by less than a ring. A
// player that comes late is waited for a while (the grace: the position creeps a sample a
// report, so the pump never reads equal positions); one later still is stalled, and the
// position runs on at the stream's rate
// past what it took, as a sound card's does: what it did not take is lost to silence, and it
// resumes from the position reported (a player that has taken less than it skips on to it before
// it takes again: the ring holds the stream from there on). So a stall costs at most its
// own length of song, and the pump never runs more than a ring ahead of the position.
//
// A report long after the last (kProcessStopMicros) comes after a stop of the whole process
// (SIGSTOP and SIGCONT, a debugger): the player and the pump stalled at once, neither taking nor
// writing. That time does not count, as after a hold (PlayClockResume): the position goes on from
// where it was, and the song with it.
#pragma once

#include <cstdint>

#include "platform/win32/win32_api.h"

// How near the position comes to what the player has taken while its next take is due: the
// room the position creeps in while it waits.
constexpr uint64_t kDueReserveBytes = 64;

// The pump reports every pass (20 ms): half a second without one is no thread the machine was
// slow to run but the whole process stopped. A shorter stop counts as a stall of the player.
constexpr uint64_t kProcessStopMicros = 500000;

struct PlayClockRules {
    uint64_t maxTrailBytes;  // how far behind what the player has taken the position may fall
    uint64_t graceMicros;    // how long a player may be late before it counts as stalled
};

// Pump thread only; zero is the state of a new ring.
struct PlayClock {
    bool started;
    uint64_t reported;      // bytes: the last position reported
    uint64_t anchorBytes;   // the position runs on at the stream's rate from here ...
    uint64_t anchorMicros;  // ... and then
    uint64_t lastConsumed;  // bytes the player had taken at the last report
    bool late;              // the player's next take is due and has not come
    uint64_t lateSinceMicros;
    bool stalled;  // late beyond the grace: the position runs on past what was taken
    uint64_t reportedMicros;  // when the last position was reported
};

// The position, bytes since the ring began, whole samples. consumedBytes: what the player has
// taken since the ring began (counting any skip); nowMicros: a clock no setting moves.
uint64_t PlayClockReport(PlayClock& clock, const PlayClockRules& rules, DWORD ringBytes, uint64_t consumedBytes,
                         uint64_t nowMicros);

// The player was held (a suspended browser context): the time since the last report does not
// count, and the position goes on from where it was.
void PlayClockResume(PlayClock& clock, uint64_t nowMicros);
