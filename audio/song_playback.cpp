// StartAudio: the song loaded, the SoundServer created and started, or the user told why not.
// StopAudio: the SoundServer shut down and deleted at the end.
#include <new>

#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "audio/sound_server.h"

namespace {

constexpr const char kOpenFailureText[] = "ERROR: Can't open the SoundServer.";
constexpr const char kOpenFailureCaption[] = "ERROR";

SoundServer* gSoundServer;  // kept until StopAudio

}  // namespace

int StartAudio(HWND window) {
    LoadSong();
    gSoundServer = new (std::nothrow) SoundServer(window);
    if (gSoundServer == nullptr || !gSoundServer->Start(FillSong)) {
        MessageBoxA(nullptr, kOpenFailureText, kOpenFailureCaption, MB_ICONWARNING | MB_OK);
        return -1;
    }
    return 0;
}

void StopAudio() {
    if (gSoundServer == nullptr) return;
    // A pump stuck in the device may still use the server: it is then kept to the end.
    if (!gSoundServer->Shutdown()) return;
    delete gSoundServer;
    gSoundServer = nullptr;
}
