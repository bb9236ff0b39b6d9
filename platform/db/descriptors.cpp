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

FileKey keyOf(const FileFacts& facts) {
    return {facts.device, facts.inode};
}

ledger::CloseCall systemClose = ::close;

std::mutex descriptorsLock;
std::map<int, FileKey> sqliteDescriptors; // SQLite's open descriptors
std::map<FileKey, int> sqliteOpen;        // how many of them per file
std::map<FileKey, std::vector<int>> kept; // ours, free for the next look

// Closes one of our descriptors, or keeps it while SQLite has the file
// open (descriptorsLock held).
void closeOrKeep(int fd) {
    if (const FileFacts facts = fileFacts(fd); facts.exists()) {
        const auto open = sqliteOpen.find(keyOf(facts));
        if (open != sqliteOpen.end() && open->second > 0) {
            kept[keyOf(facts)].push_back(fd);
            return;
        }
    }
    systemClose(fd);
}

// A descriptor kept for that file, taken for a look (-1 when none).
int takeKept(const FileFacts& facts) {
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    const auto ours = kept.find(keyOf(facts));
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

namespace {

int openForReadingAt(int folder, const char* name, bool followLink, bool oneName, Kind* kind) {
    // A descriptor kept for the file the name shows now is used again: a
    // new one could never be closed while SQLite has the file open.
    const FileFacts named = followLink ? fileFactsLedToAt(folder, name) : fileFactsAt(folder, name);
    if (named.regular()) {
        const int fd = takeKept(named);
        if (fd >= 0) {
            *kind = kindOf(named);
            if (named.singleName() || !oneName)
                return fd;
            letGo(fd);
            return -1;
        }
    }
    FileChecks checks;
    checks.setFlag(FileCheck::NoFollow, !followLink);
    checks.setFlag(FileCheck::SingleName, oneName);
    const OpenedFile opened = openRegularFileAt(folder, name, checks, letGo);
    *kind = kindOf(opened.facts);
    errno = opened.error; // as the open left it
    return opened.fd;
}

} // namespace

int openForReading(const QString& path, bool followLink, bool oneName, Kind* kind) {
    return openForReadingAt(AT_FDCWD, QFile::encodeName(path).constData(), followLink, oneName,
                            kind);
}

int openForReading(const HeldName& name, bool followLink, bool oneName, Kind* kind) {
    if (!name.held()) {
        *kind = Kind::Missing;
        errno = name.folderError();
        return -1;
    }
    return openForReadingAt(name.folder(), name.leaf().constData(), followLink, oneName, kind);
}

namespace {

// A side file's descriptor, given only when sideFileKind() admits it
// beside a database file of those facts (else -1, `kind` what it is).
int admitted(int fd, const FileFacts& database, Kind* kind) {
    if (fd < 0)
        return fd;
    *kind = sideFileKind(fileFacts(fd), database);
    if (*kind == Kind::SingleName)
        return fd;
    letGo(fd);
    return -1;
}

} // namespace

int openSideForReading(const QString& side, const QString& database, Kind* kind) {
    return admitted(openForReading(side, false, true, kind), fileFactsLedTo(database), kind);
}

int openSideForReading(const HeldName& side, const FileFacts& database, Kind* kind) {
    return admitted(openForReading(side, false, true, kind), database, kind);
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
    const FileFacts facts = fileFacts(fd);
    if (!facts.exists())
        return false;
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    const auto open = sqliteOpen.find(keyOf(facts));
    return open != sqliteOpen.end() && open->second > 0;
}

} // namespace platform::sqlite
