// Loaded into a program (LD_PRELOAD) to kill it before one of its file
// operations: it counts every call that changes a file or folder (a create,
// a write to a file, a rename, a delete, a change of mode) and, when
// VDX_KILL_AFTER is n, kills the program with SIGKILL as it makes its n-th
// call, before the call. With VDX_KILL_COUNT naming a file, the number of
// calls made is written there when the program ends.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long killAfter = -1;
static long calls = 0;
static const char* countFile = NULL;

__attribute__((constructor)) static void start(void) {
    const char* n = getenv("VDX_KILL_AFTER");
    killAfter = n ? atol(n) : -1;
    countFile = getenv("VDX_KILL_COUNT");
}

__attribute__((destructor)) static void end(void) {
    if (!countFile)
        return;
    FILE* f = fopen(countFile, "w");
    if (f) {
        fprintf(f, "%ld\n", calls);
        fclose(f);
    }
}

static void step(void) {
    if (++calls == killAfter)
        raise(SIGKILL);
}

static int changes(int flags) {
    return (flags & (O_CREAT | O_TRUNC | O_WRONLY | O_RDWR)) != 0;
}

static int toFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

// The four ways to open a file, each counted when it may change one.
#define OPEN_HOOK(name, params, args)                                                              \
    int name params {                                                                              \
        va_list a;                                                                                 \
        va_start(a, flags);                                                                        \
        mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(a, mode_t) : 0;                     \
        va_end(a);                                                                                 \
        if (changes(flags))                                                                        \
            step();                                                                                \
        return NEXT(name) args;                                                                    \
    }

OPEN_HOOK(open, (const char* path, int flags, ...), (path, flags, mode))
OPEN_HOOK(open64, (const char* path, int flags, ...), (path, flags, mode))
OPEN_HOOK(openat, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))
OPEN_HOOK(openat64, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))

ssize_t write(int fd, const void* data, size_t size) {
    if (toFile(fd))
        step();
    return NEXT(write)(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* v, int n) {
    if (toFile(fd))
        step();
    return NEXT(writev)(fd, v, n);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
    if (toFile(fd))
        step();
    return NEXT(pwrite64)(fd, data, size, at);
}

int mkdir(const char* path, mode_t mode) {
    step();
    return NEXT(mkdir)(path, mode);
}

int rmdir(const char* path) {
    step();
    return NEXT(rmdir)(path);
}

int unlink(const char* path) {
    step();
    return NEXT(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags) {
    step();
    return NEXT(unlinkat)(dir, path, flags);
}

int rename(const char* from, const char* to) {
    step();
    return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    step();
    return NEXT(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    step();
    return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    step();
    return NEXT(link)(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    step();
    return NEXT(linkat)(fromDir, from, toDir, to, flags);
}

int chmod(const char* path, mode_t mode) {
    step();
    return NEXT(chmod)(path, mode);
}

int fchmod(int fd, mode_t mode) {
    step();
    return NEXT(fchmod)(fd, mode);
}

int ftruncate(int fd, off_t size) {
    step();
    return NEXT(ftruncate)(fd, size);
}
