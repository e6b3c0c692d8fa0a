// The sound half of the seam to a backend (backend.h has the rest): the player that plays our
// DirectSound ring. direct_sound.cpp owns the DirectSound objects, their reference counts and
// every rule a caller is held to; a backend defines each BackendSound* function below once, and
// the core calls them only for a call that has passed those rules.
//
// What differs between the backends, in one place:
//
// | backend    | plays the ring                | position reported               | lead    | opens             | lost |
// |------------|-------------------------------|---------------------------------|---------|-------------------|------|
// | sdl/       | SDL's callback, 1,024 samples | play_clock.h                    | 2,048 B | within a deadline | yes  |
// | web/       | the worklet, 128 a quantum    | play_clock.h; held if suspended | 256 B   | at once           | no   |
// | recording/ | the frame clock, 44,100 a s   | the pass's or frame's time      | 0       | at once           | no   |
// | scripted/  | nobody: a test moves it       | as the script says              | 1,024 B | within a deadline | no   |
//
// lead: how far ahead of the play cursor the write cursor is reported (what the player has
// taken already); lost: the device can go away for good, and its ring with it.
//
// The scripted backend also watches every call (SoundCallWatcher): it records each with its
// arguments and fails any on request.
//
// Threads: the device is opened, its ring made and played, stopped and released on the main
// thread; GetCurrentPosition, Lock and Unlock come from the pump thread in between. The
// functions say where they run; none is called by two threads at once (an end that gave up on
// the pump releases and closes nothing while it runs).
#pragma once

#include <cstdint>

#include "platform/win32/win32_api.h"

// --- The device -------------------------------------------------------------------------

// Opens the stream, kStreamFormat (16-bit mono PCM at 44,100 Hz), on the default output.
// False when there is none: prints one line on stderr saying why. Called by the first
// DirectSoundCreate, and again by the first after the device has closed. A backend whose open
// may never return (a sound server that does not answer) opens through OwnOpenWithin.
bool BackendSoundOpen();
// The device's last release (the ring is gone already): nothing of the player runs any more.
void BackendSoundClose();
// True once the device has gone away for good (unplugged, its sound server gone): every
// operation on the ring is refused as lost from then on.
bool BackendSoundLost();

// --- The ring ---------------------------------------------------------------------------

// What a ring may hold, bytes: the most a player has to make room for. Our DirectSound objects
// refuse any other size.
constexpr DWORD kMinRingBytes = 4;
constexpr DWORD kMaxRingBytes = 65536;

// A ring of `bytes` (whole samples, kMinRingBytes..kMaxRingBytes), its position at 0, played
// by no one until BackendRingPlay.
void BackendRingBegin(DWORD bytes);
// The ring is released: the player plays silence and a new ring may begin. Once this returns
// the player is not half way through the old ring.
void BackendRingEnd();
// Looping play from the position where it is; again while playing changes nothing.
void BackendRingPlay();
// Silence from now on; the position stays where it is.
void BackendRingStop();
// An Unlock: the player takes the spans of `memory` (what Lock hands out) at these offsets into
// the ring from now on, each whole samples within the ring (the second may be empty). What it
// plays is what was published, never a sample half written.
// NOTE: runs on the pump thread.
void BackendRingPublish(const uint8_t* memory, DWORD offset1, DWORD bytes1, DWORD offset2, DWORD bytes2);

// --- Where it has got to ----------------------------------------------------------------

// The play cursor: bytes into the ring of the next sample to be heard, 0..ring bytes - 1,
// whole samples. The pump reads a cursor that has not moved as a whole ring played, so a
// player's cursor moves less than a ring between two passes.
// NOTE: runs on the pump thread.
DWORD BackendRingPlayCursor();
// How far ahead of the play cursor the player has already taken what it plays: the write
// cursor's lead, bytes.
DWORD BackendRingWriteLead();

// --- Watching the calls (optional) ------------------------------------------------------

enum class SoundOp : int {
    Create,               // DirectSoundCreate
    SetCooperativeLevel,
    CreatePrimary,        // CreateSoundBuffer with DSBCAPS_PRIMARYBUFFER
    CreateRing,           // CreateSoundBuffer for a secondary buffer
    SetFormat,
    Play,
    GetCurrentPosition,
    Lock,
    Unlock,
    Restore,
    Stop,
    Release,              // on the device or a buffer: see DirectSoundCall::buffer
};
constexpr int kSoundOpCount = static_cast<int>(SoundOp::Release) + 1;

enum class SoundBuffer : int { None, Primary, Ring };  // None: the device itself

// One call and its arguments; fields that do not belong to the operation stay zero.
struct DirectSoundCall {
    SoundOp op;
    HRESULT result;
    SoundBuffer buffer;  // the buffer the call was made on, or created
    bool afterRelease;   // made on an object already released: refused with DSERR_INVALIDCALL
    DWORD references;    // Release: the references left
    bool nullDevice;     // DirectSoundCreate: the default device was asked for
    bool nullOuter;      // DirectSoundCreate, CreateSoundBuffer: no aggregation
    HWND window;         // SetCooperativeLevel
    DWORD level;         // SetCooperativeLevel
    DSBUFFERDESC1 description;  // CreateSoundBuffer, as far as its dwSize reaches
    bool hasFormat;      // CreateSoundBuffer: a format was given; SetFormat: always
    WAVEFORMATEX format;
    DWORD reserved, priority, flags;  // Play (reserved, priority, flags), Lock (flags)
    DWORD offset, bytes;              // Lock
    DWORD play, write;                // GetCurrentPosition: what it reported
    LPVOID region1;                   // Lock: what it handed out; Unlock: what it got back
    DWORD bytes1;
    LPVOID region2;
    DWORD bytes2;
};

// Sees every call into the device, from any thread.
class SoundCallWatcher {
public:
    // As the call begins, before the device looks at it (only op and buffer are set). May hold
    // the calling thread. Returns a number handed back to Ends.
    virtual int Begins(const DirectSoundCall& call) = 0;
    // The call has passed every rule and is about to do its work: DS_OK lets it, anything else
    // fails it with that result, with nothing done (GetCurrentPosition has already written the
    // cursors, as a caller that ignores the result must be caught).
    virtual HRESULT Admit(const DirectSoundCall& call) = 0;
    // As it returns, with its result and everything it handed back.
    virtual void Ends(int number, const DirectSoundCall& call) = 0;

protected:
    ~SoundCallWatcher() = default;
};

// --- Offered to backends by the core ----------------------------------------------------

// How long a device may take to open: a sound server that has not answered by then does not
// (PipeWire without its session manager, a server with no sink), and the show goes on without.
constexpr int kSoundOpenDeadlineMs = 2000;

// Runs open(context) on a thread of its own and waits for it at most deadlineMs: its result, or
// false when it has not returned by then. A call that never returns is left to itself, and the
// context with it; from then on every open is refused at once, for the server is still stuck.
bool OwnOpenWithin(bool (*open)(void* context), void* context, int deadlineMs);
// An open has not returned in time and may still be under way: nothing may close or quit what it
// is inside of.
bool OwnSoundOpenStuck();

// Installs the watcher (null: none).
void OwnWatchSoundCalls(SoundCallWatcher* watcher);
// Closes the device as its last release would, if it is open: the ring ends, the player closes.
void OwnCloseSound();
// Forgets the device without a word to the player: every object released, nothing open, the
// memory Lock hands out cleared. For a backend starting afresh (a new test, a new recording).
void OwnForgetSound();
// The memory Lock hands out, kMaxRingBytes long; what Unlock gets back is published from it.
uint8_t* OwnSoundRingMemory();
