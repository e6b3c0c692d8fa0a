// What our own Win32 layer was asked to do, for the scripted platform's record: the class and
// window it was given, a hook that hears each start-up and frame operation by name, and the
// threads still running.
#pragma once

#include "platform/win32/win32_api.h"

struct OwnCreateWindowCall {
    DWORD exStyle;
    const char* className;
    const char* windowName;
    DWORD style;
    int x, y, width, height;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    LPVOID param;
};

struct OwnCalls {
    int registerCount;
    WNDCLASSEXA lastClass;
    int createCount;
    OwnCreateWindowCall lastCreate;
    HCURSOR arrowCursor;  // what LoadCursorA(nullptr, IDC_ARROW) gives
};

const OwnCalls& OwnRecordedCalls();

// The hook gets the operation's name ("PeekMessageA", "ShowWindow", ...); nullptr removes it.
void OwnSetTraceHook(void (*hook)(const char* operation));
void OwnTrace(const char* operation);

// Threads made by CreateThread whose routine has not yet returned.
int OwnThreadsRunning();
