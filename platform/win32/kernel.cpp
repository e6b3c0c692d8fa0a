// Our own kernel subset: the program's embedded items, threads and their handles, sleeping and
// the system time.
#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/win32/backend.h"
#include "platform/win32/embedded.h"
#include "platform/win32/inspect.h"
#include "platform/win32/thread_priority.h"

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
    int priority = THREAD_PRIORITY_NORMAL;
    long systemId = 0;  // the kernel's id of the running thread; 0 until it starts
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

// A thread's handle, looked up under the table's lock, which it holds as long as it lives: the
// slot, or null where the handle is no open thread handle.
struct OpenHandle {
    explicit OpenHandle(HANDLE handle) : hold(Threads().lock), slot(SlotOf(handle)) {
        if (slot != nullptr && (!slot->inUse || !slot->handleOpen)) slot = nullptr;
    }

    std::unique_lock<std::mutex> hold;
    ThreadSlot* slot;
};

#if defined(__linux__)
long SystemThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// The process's nice value: its main thread's, which every thread starts with.
int ProcessNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno == 0 ? nice : 0;
}

// The level as a nice value relative to the process's (thread_priority.h). A raise the user may
// not make goes as far as RLIMIT_NICE allows, and the call says it fell short.
bool ApplyPriority(long systemId, int priority) {
    const id_t thread = static_cast<id_t>(systemId);
    const int wanted = NiceOfPriority(priority, ProcessNice());
    if (setpriority(PRIO_PROCESS, thread, wanted) == 0) return true;
    if (errno != EACCES && errno != EPERM) return false;
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    rlimit limit{};
    if (errno != 0 || getrlimit(RLIMIT_NICE, &limit) != 0) return false;
    setpriority(PRIO_PROCESS, thread, NiceAllowedWithout(wanted, current, limit.rlim_cur));
    return false;
}
#else
long SystemThreadId() { return 1; }
bool ApplyPriority(long, int) { return false; }  // no way to set it here
#endif

void RunThread(ThreadSlot* slot, LPTHREAD_START_ROUTINE start, LPVOID parameter) {
    ThreadTable& threads = Threads();
    {
        std::lock_guard<std::mutex> hold(threads.lock);
        slot->systemId = SystemThreadId();
        if (slot->priority != THREAD_PRIORITY_NORMAL) ApplyPriority(slot->systemId, slot->priority);
    }
    start(parameter);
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
    OpenHandle open(handle);
    ThreadSlot* const slot = open.slot;
    if (slot == nullptr) return WAIT_FAILED;
    const auto finished = [slot] { return slot->finished; };
    if (milliseconds == INFINITE)
        Threads().ended.wait(open.hold, finished);
    else
        Threads().ended.wait_for(open.hold, std::chrono::milliseconds(milliseconds), finished);
    return slot->finished ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI CloseHandle(HANDLE object) {
    OpenHandle open(object);
    ThreadSlot* const slot = open.slot;
    if (slot == nullptr) return FALSE;
    slot->handleOpen = false;
    if (slot->finished) *slot = ThreadSlot{};  // else the thread frees it as it ends
    return TRUE;
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
    OpenHandle open(thread);
    ThreadSlot* const slot = open.slot;
    if (slot == nullptr || !IsThreadPriority(priority)) return FALSE;
    if (slot->finished) return TRUE;
    slot->priority = priority;
    // A thread not yet started takes the level as it starts.
    if (slot->systemId == 0) return TRUE;
    return ApplyPriority(slot->systemId, priority) ? TRUE : FALSE;
}

int OwnThreadsRunning() {
    ThreadTable& threads = Threads();
    std::lock_guard<std::mutex> hold(threads.lock);
    return threads.running;
}

void WINAPI Sleep(DWORD milliseconds) { BackendSleep(milliseconds); }

// The counter runs in the backend's 100 ns units.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = static_cast<int64_t>(BackendMonotonicNow());
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 10'000'000;
    return TRUE;
}
