// Our own kernel subset: the program's embedded items, threads and their handles, sleeping and
// the system time.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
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

// A thread and its handle. The slot is free again once the routine has returned and the
// handle is closed, whichever comes last.
struct ThreadSlot {
    bool inUse = false;
    bool handleOpen = false;
    bool finished = false;
    DWORD id = 0;
};
constexpr int kMaxThreads = 64;

struct ThreadTable {
    ThreadSlot slots[kMaxThreads];  // all under lock, as are the two counts
    std::mutex lock;
    std::condition_variable ended;
    DWORD created = 0;
    int running = 0;
};

// Never destroyed: a thread may still be ending as the process exits.
ThreadTable& Threads() {
    static ThreadTable* const table = new ThreadTable;
    return *table;
}

ThreadSlot* SlotOf(HANDLE handle) {
    for (ThreadSlot& slot : Threads().slots)
        if (handle == &slot) return &slot;
    return nullptr;
}

void RunThread(ThreadSlot* slot, LPTHREAD_START_ROUTINE start, LPVOID parameter) {
    start(parameter);
    ThreadTable& threads = Threads();
    std::lock_guard<std::mutex> hold(threads.lock);
    slot->finished = true;
    --threads.running;
    if (!slot->handleOpen) *slot = ThreadSlot{};
    threads.ended.notify_all();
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
    if (start == nullptr) return nullptr;
    ThreadTable& threads = Threads();
    ThreadSlot* slot = nullptr;
    DWORD id = 0;
    {
        std::lock_guard<std::mutex> hold(threads.lock);
        for (ThreadSlot& candidate : threads.slots)
            if (!candidate.inUse) {
                slot = &candidate;
                break;
            }
        if (slot == nullptr) return nullptr;
        id = ++threads.created;
        *slot = ThreadSlot{.inUse = true, .handleOpen = true, .finished = false, .id = id};
        ++threads.running;
    }
    try {
        // Detached: a thread nobody waits for runs until it returns or the process ends.
        std::thread(RunThread, slot, start, parameter).detach();
    } catch (...) {
        std::lock_guard<std::mutex> hold(threads.lock);
        *slot = ThreadSlot{};
        --threads.running;
        return nullptr;
    }
    if (threadId) *threadId = id;
    return slot;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    ThreadSlot* slot = SlotOf(handle);
    ThreadTable& threads = Threads();
    std::unique_lock<std::mutex> hold(threads.lock);
    if (slot == nullptr || !slot->inUse || !slot->handleOpen) return WAIT_FAILED;
    const auto finished = [slot] { return slot->finished; };
    if (milliseconds == INFINITE)
        threads.ended.wait(hold, finished);
    else
        threads.ended.wait_for(hold, std::chrono::milliseconds(milliseconds), finished);
    return slot->finished ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI CloseHandle(HANDLE object) {
    ThreadSlot* slot = SlotOf(object);
    ThreadTable& threads = Threads();
    std::lock_guard<std::mutex> hold(threads.lock);
    if (slot == nullptr || !slot->inUse || !slot->handleOpen) return FALSE;
    slot->handleOpen = false;
    if (slot->finished) *slot = ThreadSlot{};  // else the thread frees it as it ends
    return TRUE;
}

int OwnThreadsRunning() {
    ThreadTable& threads = Threads();
    std::lock_guard<std::mutex> hold(threads.lock);
    return threads.running;
}

void WINAPI Sleep(DWORD milliseconds) { BackendSleep(milliseconds); }

void WINAPI GetSystemTimeAsFileTime(FILETIME* systemTime) {
    const uint64_t now = BackendFileTimeNow();
    systemTime->dwLowDateTime = static_cast<DWORD>(now & 0xFFFFFFFFu);
    systemTime->dwHighDateTime = static_cast<DWORD>(now >> 32);
}
