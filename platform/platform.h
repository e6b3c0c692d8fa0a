// The program's view of the platform: the Win32 and DirectSound operations it uses.
// On Windows these are the real API; elsewhere our own layer provides them (platform/win32/)
// over one of four backends linked per program: SDL2 (the Linux show), the browser (the web
// build), the recorder's frame-locked platform, or the scripted test platform
// (platform/win32/backend.h lists them).
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#else
#include "platform/win32/win32_api.h"
#endif
