// The system calls that change files, defined here so that every library's
// calls of them lead through the hook; each then calls the C library's own.

#undef _FORTIFY_SOURCE
#include "tests/app/data/killhook.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace killhook {

namespace {

// The fault the change-counting path is armed with; while it is None (and no action is armed), the
// change wrappers pass straight through.
std::atomic<Fault> armedFault{Fault::None};
// The number, counted from 1, of the call that meets the fault or runs the action; since `calls`
// is incremented before each comparison, 0 never matches.
std::atomic<long> faultAt{0};
// The one counter for both modes: in fault mode it counts changes, in action mode every operation
// by name.
std::atomic<long> calls{0};
// Set once the chosen call is reached under DiskFull; it stays set until the next arm(),
// armAction() or disarm(), so every later call that takes room fails.
std::atomic<bool> full{false};
// Counting every file operation for an action, not the changes for a fault.
std::atomic<bool> everyCall{false};
// Not atomic: armAction() stores it before it turns `everyCall` on, and look() reads it only after
// seeing `everyCall` on.
std::function<void()> action;
// Per thread, so only the thread running the action is exempt; calls made by other threads
// meanwhile are still counted.
thread_local bool acting = false;

// The C library's own function of that name.
template <class F> F real(const char* name) {
    // RTLD_NEXT skips this program's own definitions, which would otherwise call themselves; each
    // wrapper keeps the result in a function-local static, so the lookup happens once per name.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Whether a write to `fd` counts: only while armed, only to a regular file.
bool regularFile(int fd) {
    // The cheap atomic checks come first, so fstat() runs only while something is armed; writes to
    // pipes, sockets and terminals never count.
    struct stat st {};
    return (armedFault.load() != Fault::None || everyCall.load()) && !acting &&
           ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether a name lies among /proc's own files: the search for other
// programs' descriptors, whose number changes with the machine's load. A
// name through /proc/self/fd reaches a folder of ours, and counts.
bool inProc(int dir, const char* path) {
    // A null name is treated as outside /proc and so counts.
    if (!path)
        return false;
    // An absolute name is judged by its text: "/proc/1234/fd" is skipped, while
    // "/proc/self/fd/7/x" still counts.
    if (path[0] == '/')
        return std::strncmp(path, "/proc/", 6) == 0 &&
               std::strncmp(path, "/proc/self/fd/", 14) != 0;
    // A relative name is judged by the folder it is resolved against: it is skipped only when that
    // folder descriptor is on procfs. Names relative to the working folder, including the empty
    // name that pass() gives, always count.
    struct statfs fs {};
    return dir != AT_FDCWD && ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// One file operation by name about to be made (a look or a change): while
// an action is armed, counted, and the action run before the chosen one.
void look(int dir, const char* path) {
    // Skipped when no action is armed, while the action itself runs, or for /proc's own files.
    if (!everyCall.load() || acting || inProc(dir, path))
        return;
    // The action runs once, on the thread making the call, before that call reaches the C library.
    // For example, armAction(3, f) runs f just before the third counted operation. `acting` keeps
    // the action's own file calls from being counted or acted on again.
    if (++calls == faultAt.load() && action) {
        acting = true;
        action();
        acting = false;
    }
}

// One call that changes a file, about to be made: false when it is to fail
// for a full disk (`takesRoom`: it would need room on the disk).
bool pass(bool takesRoom) {
    // In action mode a change is counted like any other operation and never fails; the armed fault
    // is not consulted.
    if (everyCall.load()) {
        look(AT_FDCWD, "");
        return true;
    }
    const Fault fault = armedFault.load();
    if (fault == Fault::None)
        return true;
    // Only an exact match triggers; calls past the target only keep counting.
    const long n = ++calls;
    if (n == faultAt.load()) {
        // SIGKILL cannot be caught, so the chosen call never reaches the C library. Any other
        // armed fault here is DiskFull, since None returned above.
        if (fault == Fault::Kill)
            ::raise(SIGKILL);
        full = true;
    }
    // The chosen call itself fails if it takes room. For example, with arm(DiskFull, 2): call 1
    // passes, call 2 (a write) fails with ENOSPC, call 3 (a rename) passes, and call 4 (a write)
    // fails.
    if (full && takesRoom) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

// In action mode every open counts as an operation by name, whatever its flags.
bool passOpen(int dir, const char* path, int flags) {
    if (everyCall.load()) {
        look(dir, path);
        return true;
    }
    // An open that can neither create nor truncate changes nothing and is not counted.
    if (!(flags & (O_CREAT | O_TRUNC)))
        return true;
    // A new file takes room; an existing one opened does not.
    struct stat st {};
    // This lstat is the wrapper below, but `everyCall` is off in this branch, so its look()
    // returns at once. Links are not followed, so a dangling link counts as existing.
    const bool exists = ::lstat(path, &st) == 0;
    // An existing file opened with O_CREAT and no O_TRUNC is counted but takes no room, so under a
    // full disk it still opens.
    return pass(!exists || (flags & O_TRUNC));
}

} // namespace

// The count and `full` are reset, and `faultAt` is stored, before the fault is armed, so a thread
// that sees the new fault compares against the new target. `everyCall` is left as it is.
void arm(Fault fault, long at) {
    calls = 0;
    full = false;
    faultAt = at;
    armedFault = fault;
}

// `everyCall` is set last, after the action is stored; `armedFault` is left as it is and is
// ignored while `everyCall` is on.
void armAction(long at, std::function<void()> run) {
    calls = 0;
    full = false;
    faultAt = at;
    action = std::move(run);
    everyCall = true;
}

// `calls`, `faultAt` and `action` are kept, so counted() still reports the run that just ended.
void disarm() {
    armedFault = Fault::None;
    everyCall = false;
    full = false;
}

long counted() {
    return calls.load();
}

} // namespace killhook

using killhook::look;
using killhook::pass;
using killhook::passOpen;
using killhook::real;
using killhook::regularFile;

// The mode argument is passed only with O_CREAT or O_TMPFILE, so it is read only then; otherwise 0
// is forwarded. va_start needs `flags` to be the last named parameter of the enclosing function.
#define VARIADIC_MODE(flags)                                                                       \
    mode_t mode = 0;                                                                               \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                         \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        mode = mode_t(va_arg(args, int));                                                          \
        va_end(args);                                                                              \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    VARIADIC_MODE(flags)
    static const auto call = real<int (*)(const char*, int, ...)>("open");
    // On refusal, pass() has already set errno to ENOSPC.
    if (!passOpen(AT_FDCWD, path, flags))
        return -1;
    return call(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    VARIADIC_MODE(flags)
    static const auto call = real<int (*)(const char*, int, ...)>("open64");
    if (!passOpen(AT_FDCWD, path, flags))
        return -1;
    return call(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    VARIADIC_MODE(flags)
    static const auto call = real<int (*)(int, const char*, int, ...)>("openat");
    if (!passOpen(dir, path, flags))
        return -1;
    return call(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    VARIADIC_MODE(flags)
    static const auto call = real<int (*)(int, const char*, int, ...)>("openat64");
    if (!passOpen(dir, path, flags))
        return -1;
    return call(dir, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    // Goes through this file's open(), so it is counted there, once; with O_TRUNC it always takes
    // room.
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto call = real<ssize_t (*)(int, const void*, size_t)>("write");
    // Only a write to a regular file is counted; when pass() refuses, errno is ENOSPC.
    if (regularFile(fd) && !pass(true))
        return -1;
    return call(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    static const auto call = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (regularFile(fd) && !pass(true))
        return -1;
    return call(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    static const auto call = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (regularFile(fd) && !pass(true))
        return -1;
    return call(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec* vector, int count) {
    static const auto call = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (regularFile(fd) && !pass(true))
        return -1;
    return call(fd, vector, count);
}

ssize_t pwritev(int fd, const struct iovec* vector, int count, off_t offset) {
    static const auto call = real<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    if (regularFile(fd) && !pass(true))
        return -1;
    return call(fd, vector, count, offset);
}

int ftruncate(int fd, off_t length) noexcept {
    static const auto call = real<int (*)(int, off_t)>("ftruncate");
    if (regularFile(fd) && !pass(true))
        return -1;
    return call(fd, length);
}

int ftruncate64(int fd, off64_t length) noexcept {
    static const auto call = real<int (*)(int, off64_t)>("ftruncate64");
    if (regularFile(fd) && !pass(true))
        return -1;
    return call(fd, length);
}

int truncate(const char* path, off_t length) noexcept {
    static const auto call = real<int (*)(const char*, off_t)>("truncate");
    // Counted by name, whatever kind of file the path names.
    if (!pass(true))
        return -1;
    return call(path, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    static const auto call = real<int (*)(int, int, off_t, off_t)>("fallocate");
    // Counted whatever the descriptor refers to, unlike the writes.
    if (!pass(true))
        return -1;
    return call(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
    static const auto call = real<int (*)(int, int, off64_t, off64_t)>("fallocate64");
    if (!pass(true))
        return -1;
    return call(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
    static const auto call = real<int (*)(int, off_t, off_t)>("posix_fallocate");
    // This function reports failure by returning the error number, not -1 with errno, so the
    // refusal does the same.
    if (!pass(true))
        return ENOSPC;
    return call(fd, offset, length);
}

int posix_fallocate64(int fd, off64_t offset, off64_t length) {
    static const auto call = real<int (*)(int, off64_t, off64_t)>("posix_fallocate64");
    if (!pass(true))
        return ENOSPC;
    return call(fd, offset, length);
}

int rename(const char* from, const char* to) noexcept {
    static const auto call = real<int (*)(const char*, const char*)>("rename");
    // A rename takes no room, so pass() always returns true here; it can still be the call that is
    // killed.
    pass(false);
    return call(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    static const auto call = real<int (*)(int, const char*, int, const char*)>("renameat");
    pass(false);
    return call(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to,
              unsigned int flags) noexcept {
    static const auto call =
        real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    pass(false);
    return call(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) noexcept {
    static const auto call = real<int (*)(const char*)>("unlink");
    // Counted like a rename: it can be killed but never fails for a full disk.
    pass(false);
    return call(path);
}

int unlinkat(int dir, const char* path, int flags) noexcept {
    static const auto call = real<int (*)(int, const char*, int)>("unlinkat");
    pass(false);
    return call(dir, path, flags);
}

int rmdir(const char* path) noexcept {
    static const auto call = real<int (*)(const char*)>("rmdir");
    pass(false);
    return call(path);
}

int link(const char* from, const char* to) noexcept {
    static const auto call = real<int (*)(const char*, const char*)>("link");
    // A new name takes room, so under a full disk a link fails.
    if (!pass(true))
        return -1;
    return call(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    static const auto call = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (!pass(true))
        return -1;
    return call(fromDir, from, toDir, to, flags);
}

int symlink(const char* target, const char* path) noexcept {
    static const auto call = real<int (*)(const char*, const char*)>("symlink");
    if (!pass(true))
        return -1;
    return call(target, path);
}

// A fault here is a kill of the process, not of the machine: what it wrote
// stays written, so nothing waits for the disk.
int fsync(int) {
    return 0;
}

int fdatasync(int) {
    return 0;
}

// The looks at a name, counted only for an action.

int stat(const char* path, struct stat* st) noexcept {
    static const auto call = real<int (*)(const char*, struct stat*)>("stat");
    // Only counted, and only in action mode; a look never fails.
    look(AT_FDCWD, path);
    return call(path, st);
}

int stat64(const char* path, struct stat64* st) noexcept {
    static const auto call = real<int (*)(const char*, struct stat64*)>("stat64");
    look(AT_FDCWD, path);
    return call(path, st);
}

int lstat(const char* path, struct stat* st) noexcept {
    static const auto call = real<int (*)(const char*, struct stat*)>("lstat");
    look(AT_FDCWD, path);
    return call(path, st);
}

int lstat64(const char* path, struct stat64* st) noexcept {
    static const auto call = real<int (*)(const char*, struct stat64*)>("lstat64");
    look(AT_FDCWD, path);
    return call(path, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) noexcept {
    static const auto call = real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    look(dir, path);
    return call(dir, path, st, flags);
}

int fstatat64(int dir, const char* path, struct stat64* st, int flags) noexcept {
    static const auto call = real<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    look(dir, path);
    return call(dir, path, st, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* st) noexcept {
    static const auto call =
        real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    look(dir, path);
    return call(dir, path, flags, mask, st);
}

int access(const char* path, int mode) noexcept {
    static const auto call = real<int (*)(const char*, int)>("access");
    look(AT_FDCWD, path);
    return call(path, mode);
}

int faccessat(int dir, const char* path, int mode, int flags) noexcept {
    static const auto call = real<int (*)(int, const char*, int, int)>("faccessat");
    look(dir, path);
    return call(dir, path, mode, flags);
}

ssize_t readlink(const char* path, char* buffer, size_t size) noexcept {
    static const auto call = real<ssize_t (*)(const char*, char*, size_t)>("readlink");
    look(AT_FDCWD, path);
    return call(path, buffer, size);
}

ssize_t readlinkat(int dir, const char* path, char* buffer, size_t size) noexcept {
    static const auto call = real<ssize_t (*)(int, const char*, char*, size_t)>("readlinkat");
    look(dir, path);
    return call(dir, path, buffer, size);
}

char* realpath(const char* path, char* resolved) noexcept {
    static const auto call = real<char* (*)(const char*, char*)>("realpath");
    look(AT_FDCWD, path);
    return call(path, resolved);
}

DIR* opendir(const char* path) {
    static const auto call = real<DIR* (*)(const char*)>("opendir");
    look(AT_FDCWD, path);
    return call(path);
}

int statvfs(const char* path, struct statvfs* st) noexcept {
    static const auto call = real<int (*)(const char*, struct statvfs*)>("statvfs");
    look(AT_FDCWD, path);
    return call(path, st);
}

int statvfs64(const char* path, struct statvfs64* st) noexcept {
    static const auto call = real<int (*)(const char*, struct statvfs64*)>("statvfs64");
    look(AT_FDCWD, path);
    return call(path, st);
}

int mkdir(const char* path, mode_t mode) noexcept {
    static const auto call = real<int (*)(const char*, mode_t)>("mkdir");
    // A new folder takes room; in action mode pass() counts it as one operation.
    if (!pass(true))
        return -1;
    return call(path, mode);
}

} // extern "C"
