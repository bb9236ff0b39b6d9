// The system calls that change files, defined here so that every library's
// calls of them lead through the hook; each then calls the C library's own.

#undef _FORTIFY_SOURCE
#include "tests/app/data/killhook.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace killhook {

namespace {

std::atomic<Fault> armedFault{Fault::None};
std::atomic<long> faultAt{0};
std::atomic<long> calls{0};
std::atomic<bool> full{false};

// The C library's own function of that name.
template <class F> F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Whether a write to `fd` counts: only while armed, only to a regular file.
bool regularFile(int fd) {
    struct stat st {};
    return armedFault.load() != Fault::None && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// One call that changes a file, about to be made: false when it is to fail
// for a full disk (`takesRoom`: it would need room on the disk).
bool pass(bool takesRoom) {
    const Fault fault = armedFault.load();
    if (fault == Fault::None)
        return true;
    const long n = ++calls;
    if (n == faultAt.load()) {
        if (fault == Fault::Kill)
            ::raise(SIGKILL);
        full = true;
    }
    if (full && takesRoom) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

bool passOpen(const char* path, int flags) {
    if (!(flags & (O_CREAT | O_TRUNC)))
        return true;
    // A new file takes room; an existing one opened does not.
    struct stat st {};
    const bool exists = ::lstat(path, &st) == 0;
    return pass(!exists || (flags & O_TRUNC));
}

} // namespace

void arm(Fault fault, long at) {
    calls = 0;
    full = false;
    faultAt = at;
    armedFault = fault;
}

void disarm() {
    armedFault = Fault::None;
    full = false;
}

long counted() {
    return calls.load();
}

} // namespace killhook

using killhook::pass;
using killhook::passOpen;
using killhook::real;
using killhook::regularFile;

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
    if (!passOpen(path, flags))
        return -1;
    return call(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    VARIADIC_MODE(flags)
    static const auto call = real<int (*)(const char*, int, ...)>("open64");
    if (!passOpen(path, flags))
        return -1;
    return call(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    VARIADIC_MODE(flags)
    static const auto call = real<int (*)(int, const char*, int, ...)>("openat");
    if (!passOpen(path, flags))
        return -1;
    return call(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    VARIADIC_MODE(flags)
    static const auto call = real<int (*)(int, const char*, int, ...)>("openat64");
    if (!passOpen(path, flags))
        return -1;
    return call(dir, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto call = real<ssize_t (*)(int, const void*, size_t)>("write");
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
    if (!pass(true))
        return -1;
    return call(path, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    static const auto call = real<int (*)(int, int, off_t, off_t)>("fallocate");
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

int mkdir(const char* path, mode_t mode) noexcept {
    static const auto call = real<int (*)(const char*, mode_t)>("mkdir");
    if (!pass(true))
        return -1;
    return call(path, mode);
}

} // extern "C"
