/* Preloaded into the recorder by its tests: the allocations the environment names fail, as they
 * do when memory has run out (a null pointer and ENOMEM).
 *   QZ_FAIL_ALLOCATIONS_FROM=BYTES  fail every allocation of at least BYTES ...
 *   QZ_FAIL_ALLOCATIONS_BELOW=BYTES ... and of fewer than BYTES (default: no upper bound)
 *   QZ_FAIL_ALLOCATIONS_ON=main|other  only on the process's first thread, or only on others */
#define _GNU_SOURCE
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* old, size_t bytes);
void* __libc_memalign(size_t alignment, size_t bytes);

enum Threads { kAnyThread, kMainThread, kOtherThreads };

/* Until the constructor has run, nothing fails. */
static size_t gFrom = SIZE_MAX;
static size_t gBelow = SIZE_MAX;
static enum Threads gOn = kAnyThread;

static size_t Bytes(const char* name, size_t fallback) {
    const char* text = getenv(name);
    return text != NULL && *text != '\0' ? (size_t)strtoull(text, NULL, 10) : fallback;
}

__attribute__((constructor)) static void LearnWhatFails(void) {
    const char* on = getenv("QZ_FAIL_ALLOCATIONS_ON");
    gOn = on == NULL ? kAnyThread : strcmp(on, "main") == 0 ? kMainThread : strcmp(on, "other") == 0 ? kOtherThreads : kAnyThread;
    gBelow = Bytes("QZ_FAIL_ALLOCATIONS_BELOW", SIZE_MAX);
    gFrom = Bytes("QZ_FAIL_ALLOCATIONS_FROM", SIZE_MAX);
}

static int Fails(size_t bytes) {
    if (bytes < gFrom || bytes >= gBelow) return 0;
    if (gOn == kAnyThread) return 1;
    const int onMain = syscall(SYS_gettid) == getpid();
    return gOn == kMainThread ? onMain : !onMain;
}

void* malloc(size_t bytes) {
    if (Fails(bytes)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(bytes);
}

void* calloc(size_t count, size_t bytes) {
    if (bytes != 0 && count > SIZE_MAX / bytes) {
        errno = ENOMEM;
        return NULL;
    }
    if (Fails(count * bytes)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, bytes);
}

void* realloc(void* old, size_t bytes) {
    if (Fails(bytes)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(old, bytes);
}

void* memalign(size_t alignment, size_t bytes) {
    if (Fails(bytes)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, bytes);
}

void* aligned_alloc(size_t alignment, size_t bytes) { return memalign(alignment, bytes); }

int posix_memalign(void** result, size_t alignment, size_t bytes) {
    void* memory = memalign(alignment, bytes);
    if (memory == NULL) return ENOMEM;
    *result = memory;
    return 0;
}
