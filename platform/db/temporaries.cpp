#include "platform/db/temporaries.h"

#include "platform/db/database.h"
#include "platform/db/filekinds.h"
#include "platform/db/filelock.h"
#include "platform/db/sqlite_p.h"
#include "platform/value/failure.h"

#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

using sqlite::Descriptor;
using sqlite::Kind;

// The byte of a temporary that the run making it keeps locked while it
// lives, through its own open file description: apart from every byte
// SQLite locks, and ended by the kernel with the process, however it ends.
constexpr off_t LiveByte = sqlite::PendingByte + 0x1000;

struct flock liveByte(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = LiveByte;
    lock.l_len = 1;
    return lock;
}

// Holds the temporary open as `fd` for this run. A medium that knows no
// locks holds nothing: a run at the same moment may then take the file for
// a leftover, and this run fails, saying so, where it meets it gone.
void holdForThisRun(int fd) {
    struct flock lock = liveByte(F_WRLCK);
    (void)::fcntl(fd, F_OFD_SETLK, &lock);
}

// Whether a live run holds the temporary open as `fd`; one that cannot be
// told counts as held.
bool heldByALiveRun(int fd) {
    struct flock lock = liveByte(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// Whether a name is a temporary's own: ".<name>.<8 hex digits>.part", or
// that with "-source".
bool temporaryName(QByteArray name) {
    if (name.endsWith("-source"))
        name.chop(7);
    if (!name.startsWith('.') || !name.endsWith(".part"))
        return false;
    name.chop(5);
    if (name.size() < 11 || name.at(name.size() - 9) != '.')
        return false;
    for (const char c : name.right(8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Whether the file open as `fd` starts as a database carrying the mark.
bool carriesTheMark(int fd) {
    unsigned char header[sqlite::MarkOffset + 4];
    if (fd < 0 || ::pread(fd, header, sizeof header, 0) != qint64(sizeof header) ||
        std::memcmp(header, "SQLite format 3", 16) != 0)
        return false;
    const off_t at = sqlite::MarkOffset;
    const quint32 mark = quint32(header[at]) << 24 | quint32(header[at + 1]) << 16 |
                         quint32(header[at + 2]) << 8 | quint32(header[at + 3]);
    return mark == TemporaryMark;
}

// Removes a name in its held folder when it is a regular file of a single
// name (never a link, a folder or another's hard link).
void removePlainFile(const HeldName& name) {
    if (name.factsNow().singleName())
        ::unlinkat(name.folder(), name.leaf().constData(), 0);
}

} // namespace

HeldName Temporary::nameBeside(const HeldName& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate =
            '.' + target.leaf() + '.' +
            QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
            ".part";
        bool free = true;
        for (const QByteArray& file : {candidate, candidate + "-source"}) {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                free = free && !fileFactsAt(target.folder(), (file + suffix).constData()).exists();
        }
        if (free)
            return target.sibling(candidate);
    }
    throw Failure(QStringLiteral("No temporary name free beside %1").arg(target.shown()));
}

Temporary::Temporary(HeldName name) : m_name(std::move(name)) {}

Temporary::~Temporary() {
    if (m_made)
        remove();
    release();
}

bool Temporary::make(mode_t mode, const std::function<void(int)>& fill) {
    m_sidesBefore = 0;
    for (unsigned side = 0; side < std::size(sqlite::SideSuffixes); ++side)
        if (m_name.withSuffix(sqlite::SideSuffixes[side]).facts().exists())
            m_sidesBefore |= 1u << side;
    if (!sqlite::makeWhole(m_name, mode, fill, &m_hold))
        return false;
    m_made = true;
    return true;
}

void Temporary::adopt() {
    m_made = true;
    m_sidesBefore = 0;
}

void Temporary::release() {
    m_made = false;
    sqlite::letGo(m_hold);
    m_hold = -1;
}

void Temporary::remove() {
    if (m_made) {
        for (unsigned side = 0; side < std::size(sqlite::SideSuffixes); ++side)
            if (!(m_sidesBefore & (1u << side)))
                removePlainFile(m_name.withSuffix(sqlite::SideSuffixes[side]));
        removePlainFile(m_name);
    }
    release();
}

bool isOurTemporary(const HeldName& name) {
    Kind kind = Kind::Missing;
    const Descriptor fd(sqlite::openForReading(name, false, true, &kind));
    return carriesTheMark(fd.get());
}

bool isOurTemporary(const QString& path) {
    return isOurTemporary(HeldName::resolve(path));
}

void clearStaleTemporaries(const HeldName& beside) {
    if (!beside.held())
        return;
    // A description of the folder's own, so that reading it moves nothing
    // of the held one.
    const int listing = ::openat(beside.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!folder) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(folder))
        if (temporaryName(entry->d_name))
            names << entry->d_name;
    ::closedir(folder);

    for (const QByteArray& name : std::as_const(names)) {
        Temporary leftover(beside.sibling(name));
        const FileFacts facts = leftover.name().facts();
        if (!facts.singleName() || !facts.ownedByUs())
            continue;
        Kind kind = Kind::Missing;
        const Descriptor fd(sqlite::openForReading(leftover.name(), false, true, &kind));
        if (!carriesTheMark(fd.get()) || heldByALiveRun(fd.get()) ||
            !fileFacts(fd.get()).sameFile(facts) || databaseFileInUse(leftover.name()))
            continue;
        leftover.adopt(); // removed, with what lies beside it, here
    }
}

} // namespace platform

namespace platform::sqlite {

bool writeAll(int fd, const char* bytes, qint64 count, qint64 offset) {
    for (qint64 done = 0; done < count;) {
        const ssize_t put = ::pwrite(fd, bytes + done, size_t(count - done), off_t(offset + done));
        if (put < 0)
            return false;
        done += put;
    }
    return true;
}

void markTemporary(int fd) {
    static const char header[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char start[16] = {};
    const char mark[4] = {char((TemporaryMark >> 24) & 0xff), char((TemporaryMark >> 16) & 0xff),
                          char((TemporaryMark >> 8) & 0xff), char(TemporaryMark & 0xff)};
    if (::pread(fd, start, 16, 0) == 16 && std::memcmp(start, header, 16) == 0)
        (void)!writeAll(fd, mark, 4, MarkOffset);
}

bool makeWhole(const HeldName& name, mode_t mode, const std::function<void(int)>& fill, int* hold) {
    if (!name.held()) {
        errno = name.folderError() != 0 ? name.folderError() : ENOENT;
        return false;
    }
    const int folder = name.folder();
    const char* leaf = name.leaf().constData();
    const int unnamed = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (unnamed >= 0) {
        if (hold)
            holdForThisRun(unnamed);
        try {
            fill(unnamed);
        } catch (...) {
            ::close(unnamed);
            throw;
        }
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(unnamed);
        const int rc = ::linkat(AT_FDCWD, self.constData(), folder, leaf, AT_SYMLINK_FOLLOW);
        const int error = errno;
        if (rc == 0 && hold) {
            *hold = unnamed;
            return true;
        }
        ::close(unnamed);
        errno = error;
        if (rc == 0 || error == EEXIST)
            return rc == 0;
        // No way to name it here (no /proc): made under its name instead.
    }
    const int named =
        ::openat(folder, leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (named < 0)
        return false;
    if (hold)
        holdForThisRun(named);
    try {
        fill(named);
    } catch (...) {
        ::close(named);
        ::unlinkat(folder, leaf, 0);
        throw;
    }
    if (hold)
        *hold = named;
    else
        ::close(named);
    return true;
}

} // namespace platform::sqlite
