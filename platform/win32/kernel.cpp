// Our own kernel subset: the program's embedded items, threads, sleeping and the system time.
#include <cstring>
#include <thread>

#include "platform/win32/backend.h"
#include "platform/win32/embedded.h"
#include "platform/win32/inspect.h"

namespace {

HINSTANCE__ gModule;
const EmbeddedResource* gTable;
int gTableCount;
bool gTableOverridden;

const EmbeddedResource* Table(int* count) {
    if (gTableOverridden) {
        *count = gTableCount;
        return gTable;
    }
    *count = kEmbeddedResourceCount;
    return kEmbeddedResources;
}

bool TypeMatches(const EmbeddedResource& item, LPCSTR type) {
    if (IS_INTRESOURCE(type) || IS_INTRESOURCE(item.type)) return item.type == type;
    return std::strcmp(item.type, type) == 0;
}

}  // namespace

void OwnSetResourceTable(const EmbeddedResource* table, int count) {
    gTableOverridden = table != nullptr;
    gTable = table;
    gTableCount = count;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) { return moduleName == nullptr ? &gModule : nullptr; }

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    OwnTrace("FindResourceA");
    if ((module != nullptr && module != &gModule) || !IS_INTRESOURCE(name) || type == nullptr) return nullptr;
    const WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    int count = 0;
    const EmbeddedResource* table = Table(&count);
    for (int i = 0; i < count; ++i)
        if (table[i].id == id && TypeMatches(table[i], type))
            return reinterpret_cast<HRSRC>(const_cast<EmbeddedResource*>(&table[i]));
    return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) { return resource; }

LPVOID WINAPI LockResource(HGLOBAL loaded) {
    if (loaded == nullptr) return nullptr;
    return const_cast<unsigned char*>(static_cast<const EmbeddedResource*>(loaded)->data);
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) return 0;
    return reinterpret_cast<const EmbeddedResource*>(resource)->size;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                           LPDWORD threadId) {
    static int handles[64];
    static int created;
    if (start == nullptr) return nullptr;
    try {
        std::thread(start, parameter).detach();  // runs until it returns or the process ends
    } catch (...) {
        return nullptr;
    }
    if (threadId) *threadId = static_cast<DWORD>(created + 1);
    return &handles[created++ % 64];
}

void WINAPI Sleep(DWORD milliseconds) { BackendSleep(milliseconds); }

void WINAPI GetSystemTimeAsFileTime(FILETIME* systemTime) {
    const uint64_t now = BackendFileTimeNow();
    systemTime->dwLowDateTime = static_cast<DWORD>(now & 0xFFFFFFFFu);
    systemTime->dwHighDateTime = static_cast<DWORD>(now >> 32);
}
