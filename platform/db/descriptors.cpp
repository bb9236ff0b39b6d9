#include "platform/db/descriptors.h"

#include <QFile>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sqlite {

namespace {

// SQLite counts its own descriptors per file and puts off closing one while
// a lock is held; the program's own looks at a file (its header, its
// journal, a copy) do the same here: a descriptor of a file that an SQLite
// handle of this process has open is kept (and handed out again for the
// next look) until SQLite closes its last descriptor of that file.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileKey&) const = default;
};

FileKey keyOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

ledger::CloseCall systemClose = ::close;

std::mutex descriptorsLock;
std::map<int, FileKey> sqliteDescriptors; // SQLite's open descriptors
std::map<FileKey, int> sqliteOpen;        // how many of them per file
std::map<FileKey, std::vector<int>> kept; // ours, free for the next look

// Closes one of our descriptors, or keeps it while SQLite has the file
// open (descriptorsLock held).
void closeOrKeep(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const auto open = sqliteOpen.find(keyOf(st));
        if (open != sqliteOpen.end() && open->second > 0) {
            kept[keyOf(st)].push_back(fd);
            return;
        }
    }
    systemClose(fd);
}

// A descriptor kept for that file, taken for a look (-1 when none).
int takeKept(const struct stat& st) {
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    const auto ours = kept.find(keyOf(st));
    if (ours == kept.end() || ours->second.empty())
        return -1;
    const int fd = ours->second.back();
    ours->second.pop_back();
    return fd;
}

} // namespace

namespace ledger {

void setSystemClose(CloseCall close) {
    systemClose = close;
}

void noteSqliteOpen(int fd, const struct stat& st) {
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    sqliteDescriptors[fd] = keyOf(st);
    ++sqliteOpen[keyOf(st)];
}

int sqliteClose(int fd) {
    std::vector<int> free;
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    const auto found = sqliteDescriptors.find(fd);
    if (found != sqliteDescriptors.end()) {
        const FileKey key = found->second;
        sqliteDescriptors.erase(found);
        if (--sqliteOpen[key] <= 0) {
            sqliteOpen.erase(key);
            const auto ours = kept.find(key);
            if (ours != kept.end()) {
                free = std::move(ours->second);
                kept.erase(ours);
            }
        }
    }
    // Under the lock: the number is free again once closed.
    const int rc = systemClose(fd);
    const int error = errno;
    for (const int other : free)
        systemClose(other);
    errno = error;
    return rc;
}

} // namespace ledger

int openForReading(const QString& path, bool followLink, bool oneName, Kind* kind) {
    const QByteArray name = QFile::encodeName(path);
    // A descriptor kept for the file the name shows now is used again: a
    // new one could never be closed while SQLite has the file open.
    // Nor is a name that is no regular file opened at all: a device's
    // open may act, a pipe's writer would see a reader come.
    struct stat named {};
    if ((followLink ? ::stat(name.constData(), &named) : ::lstat(name.constData(), &named)) == 0) {
        if (!S_ISREG(named.st_mode)) {
            *kind = kindOfStat(named);
            return -1;
        }
        const int fd = takeKept(named);
        if (fd >= 0) {
            *kind = kindOfStat(named);
            if (*kind == Kind::Plain || (*kind == Kind::HardLink && !oneName))
                return fd;
            letGo(fd);
            return -1;
        }
    }
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *kind = errno == ELOOP ? Kind::SymbolicLink : Kind::Missing;
        return -1; // errno as open() left it
    }
    struct stat st {};
    *kind = ::fstat(fd, &st) == 0 ? kindOfStat(st) : Kind::Unknown;
    if (*kind == Kind::Plain || (*kind == Kind::HardLink && !oneName))
        return fd;
    letGo(fd);
    return -1;
}

int openSideForReading(const QString& side, const QString& database, Kind* kind) {
    const int fd = openForReading(side, false, true, kind);
    if (fd < 0)
        return fd;
    struct stat st {};
    *kind = ::fstat(fd, &st) == 0 ? sideFileKind(st, database) : Kind::Unknown;
    if (*kind == Kind::Plain)
        return fd;
    letGo(fd);
    return -1;
}

void letGo(int fd) {
    if (fd < 0)
        return;
    const int error = errno;
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    closeOrKeep(fd);
    errno = error;
}

bool openedBySqlite(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    const auto open = sqliteOpen.find(keyOf(st));
    return open != sqliteOpen.end() && open->second > 0;
}

} // namespace platform::sqlite
