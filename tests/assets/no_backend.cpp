// TEMPORARY: lets these tests link our own Win32 layer before the scripted platform exists. They
// never open a window, so no backend function is reached; the scripted platform replaces this.
#include "app/platform/own/backend.h"

bool BackendCreateWindow(int, int, int, int, const char*) { return false; }
void BackendShowWindow() {}
void BackendMoveWindow(int, int) {}
void BackendDestroyWindow() {}
void BackendPumpEvents() {}
int BackendSystemMetric(int) { return 0; }
void BackendPresent(int, int, int, int, const uint32_t*, int) {}
int BackendMessageBox(const char*, const char*, unsigned) { return IDOK; }
uint64_t BackendFileTimeNow() { return 0; }
void BackendSleep(DWORD) {}
