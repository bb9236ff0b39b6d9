#include "platform/db/wholecopy.h"

#include "platform/db/filelock.h"
#include "platform/db/sqlite_p.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::sqlite {

namespace testing {
std::function<void()> whileCopyingSource;
} // namespace testing

qint64 roomIn(const HeldName& name) {
    struct statvfs medium {};
    if (!name.held() || ::fstatvfs(name.folder(), &medium) != 0)
        return std::numeric_limits<qint64>::max() / 2;
    return qint64(medium.f_bavail) * qint64(medium.f_frsize);
}

namespace {

// How long a private copy may take: half a minute, and more for a large
// one at the pace of the slowest medium worth waiting for.
Clock::time_point copyDeadline(qint64 bytes) {
    constexpr qint64 SlowestBytesPerSecond = qint64(4) << 20;
    return Clock::now() + std::chrono::seconds(30 + bytes / SlowestBytesPerSecond);
}

// Files made whole from the bytes of others: their first `length` bytes,
// read once (a file may grow meanwhile), holes left as holes, by the
// deadline. Fails naming the source and the folder the copy is made in,
// never the copy's own name.
class CopyOut {
public:
    CopyOut(const QString& source, const QString& folder, Clock::time_point deadline)
        : m_source(source), m_folder(folder), m_deadline(deadline) {}

    // Writes the first `length` bytes of `from` into `out`.
    void fill(int from, qint64 length, int out) const {
        std::vector<char> buffer(1 << 16);
        for (qint64 offset = 0; offset < length;) {
            // Only what holds data is read and written.
            off_t data = ::lseek(from, off_t(offset), SEEK_DATA);
            off_t hole = data >= 0 ? ::lseek(from, data, SEEK_HOLE) : -1;
            if (data < 0 && errno == ENXIO)
                break; // holes to the end
            if (data < 0 || hole < 0) {
                data = off_t(offset); // a file system that cannot tell
                hole = off_t(length);
            }
            const qint64 end = qMin<qint64>(hole, length);
            for (qint64 at = data; at < end;) {
                if (Clock::now() >= m_deadline)
                    throw Failure(QStringLiteral("The database %1 could not be copied in time: "
                                                 "its medium reads too slowly")
                                      .arg(m_source));
                const ssize_t got =
                    ::pread(from, buffer.data(),
                            size_t(qMin<qint64>(qint64(buffer.size()), end - at)), off_t(at));
                if (got < 0)
                    throw failed(errno);
                if (got == 0)
                    break; // shorter now than it was
                if (!writeAll(out, buffer.data(), got, at))
                    throw failed(errno);
                at += got;
            }
            offset = qMax<qint64>(end, offset + 1);
        }
        if (::ftruncate(out, off_t(length)) != 0)
            throw failed(errno);
    }

    // Makes the file `to` (never an existing one) from `from`.
    void copy(int from, qint64 length, const HeldName& to) const {
        if (!makeWhole(to, 0600, [&](int out) { fill(from, length, out); }))
            throw failed(errno);
    }

    Failure failed(int error) const {
        return Failure(QStringLiteral("The database %1 cannot be copied into the folder %2: %3")
                           .arg(m_source, m_folder, QString::fromLocal8Bit(std::strerror(error))));
    }

private:
    QString m_source;
    QString m_folder;
    Clock::time_point m_deadline;
};

// Whether a database header says write-ahead-log mode.
bool walHeader(int fd) {
    unsigned char versions[2] = {};
    return ::pread(fd, versions, 2, 18) == 2 && (versions[0] == 2 || versions[1] == 2);
}

// What lies beside a log, seen at one moment: whether its shared memory is
// there (and which file it is) and the log's header (its salts change when
// a program starts it afresh). A copy is whole only when nothing of it
// changed while it was taken.
struct LogState {
    bool memory = false;
    ino_t memoryFile = 0;
    QByteArray header;

    bool operator==(const LogState&) const = default;
};

LogState logState(const HeldName& file) {
    LogState state;
    if (const FileFacts memory = file.withSuffix("-shm").facts(); memory.exists()) {
        state.memory = true;
        state.memoryFile = memory.inode;
    }
    Kind kind = Kind::Missing;
    const Descriptor log(openForReading(file.withSuffix("-wal"), false, true, &kind));
    if (log.get() >= 0) {
        state.header.resize(32);
        const ssize_t got = ::pread(log.get(), state.header.data(), 32, 0);
        state.header.resize(int(qMax<ssize_t>(got, 0)));
    }
    return state;
}

} // namespace

WholeCopy::WholeCopy(const HeldName& source, HeldName copy, Lock lock)
    : m_source(source), m_copy(std::move(copy)), m_lock(lock) {
    make(); // what it made goes with m_copy when this throws
}

const HeldName& WholeCopy::file() const {
    return m_copy.made() ? m_copy.name() : m_source.ledTo();
}

void WholeCopy::make() {
    const HeldName& file = m_source.ledTo();
    Kind kind = Kind::Missing;
    const Descriptor database(openForReading(file, false, false, &kind));
    if (database.get() < 0)
        throw Failure(QStringLiteral("The database file %1 cannot be read").arg(m_source.shown()));
    if (!file.withSuffix("-journal").facts().exists() &&
        !file.withSuffix("-wal").facts().exists() && !walHeader(database.get()))
        return;
    // The shared lock keeps a program from writing the file out, or
    // undoing the journal, while it is copied; a write that has not
    // reached the file is undone in the copy like a journal left behind.
    FileLock shared;
    if (m_lock == Lock::Take &&
        (!shared.open(file, SQLITE_OPEN_READONLY) || !shared.take(SQLITE_LOCK_SHARED)))
        throw Failure(QStringLiteral("The file %1 cannot be locked").arg(m_source.shown()));
    // A program that starts on the log meanwhile is waited for, as for
    // every other hold; the copy is taken again once it let go.
    const Clock::time_point deadline = busyDeadline();
    while (!take(database.get())) {
        m_copy.remove();
        if (Clock::now() >= deadline)
            throw inUse(m_source.shown());
        pauseBeforeRetry();
    }
    undoInCopy();
}

// Copies the file, and what SQLite would read of its journal or log; false
// when a program worked on the log meanwhile.
bool WholeCopy::take(int database) {
    const HeldName& file = m_source.ledTo();
    const HeldName journal = file.withSuffix("-journal");
    const HeldName log = file.withSuffix("-wal");
    // The log's shared memory: its readers' bytes held while the copy is
    // taken, so that no program copies the log back into the file or
    // starts it afresh. A program doing either now is waited for; a lock
    // that cannot be taken at all ends the copy.
    const HeldName memoryName = file.withSuffix("-shm");
    // Where a handle of this process has it open, those bytes are its own
    // (ours would merge with them): a change of the log is found by its
    // header alone.
    const Descriptor memory(openSide(memoryName));
    if (memory.get() >= 0 && !openedBySqlite(memory.get()) &&
        !lockBytes(memory.get(), F_RDLCK, ReadLocksFirst, ReadLocks)) {
        if (heldElsewhere(errno))
            return false;
        throw cannotLock(memoryName.shown());
    }
    const LogState before = logState(file);

    const FileFacts databaseFacts = fileFacts(database);
    if (!databaseFacts.exists())
        throw Failure(QStringLiteral("The database file %1 cannot be read").arg(m_source.shown()));
    const qint64 databaseSize = databaseFacts.size;
    // A journal is undone only when SQLite would undo it: one that starts
    // with a header, of a write that nobody is still making.
    const Descriptor journalFile(openSide(journal));
    qint64 journalBytes = 0;
    if (journalFile.get() >= 0) {
        if (superJournalNamed(journalFile.get()))
            throw OtherProgramsChanges(journal.shown());
        journalBytes = journalExtent(journalFile.get(), journal.shown(), databaseSize);
        if (lockedBytes(database, ReservedByte, 1))
            journalBytes = 0;
    }
    // A log grows without bound while no program copies it back: what the
    // copy takes must fit into the room its folder has.
    const QString folder = m_copy.name().shownFolder();
    const qint64 room =
        roomIn(m_copy.name()) - qMin<qint64>(databaseSize, databaseFacts.allocated) - journalBytes;
    const Descriptor logFile(openSide(log));
    const std::optional<qint64> logBytes = logFile.get() >= 0 ? logExtent(logFile.get(), room) : 0;
    if (room < 0 || !logBytes)
        throw Failure(QStringLiteral("The database %1 cannot be copied into the folder %2: "
                                     "there is not enough free space there")
                          .arg(m_source.shown(), folder));

    const CopyOut out(m_source.shown(), folder,
                      copyDeadline(databaseSize + journalBytes + *logBytes));
    // It carries the mark from the moment it has its name, and is held by
    // this run from before.
    if (!m_copy.make(0600, [&](int copy) {
            out.fill(database, databaseSize, copy);
            markTemporary(copy);
        }))
        throw out.failed(errno);
    if (testing::whileCopyingSource)
        testing::whileCopyingSource();
    if (journalBytes > 0)
        out.copy(journalFile.get(), journalBytes, m_copy.name().withSuffix("-journal"));
    if (*logBytes > 0)
        out.copy(logFile.get(), *logBytes, m_copy.name().withSuffix("-wal"));
    return logState(file) == before;
}

// A side file of the source opened for reading: -1 when there is none,
// NotAPlainFile when it is no regular file of a single name owned as the
// database, UnfinishedChanges when it cannot be read (the copy would be
// half made without it).
int WholeCopy::openSide(const HeldName& name) const {
    Kind kind = Kind::Missing;
    const int fd = openSideForReading(name, m_source.ledTo().facts(), &kind);
    if (fd >= 0)
        return fd;
    if (kind != Kind::Missing)
        throw NotAPlainFile(name.shown(), kindWords(kind));
    const int error = errno;
    if (error != ENOENT)
        throw UnfinishedChanges(
            m_source.shown(), QStringLiteral("%1 cannot be read: %2")
                                  .arg(name.shown(), QString::fromLocal8Bit(std::strerror(error))));
    return -1;
}

// The next handle that may write the copy undoes the journal or plays the
// log; out of write-ahead-log mode, the copy is one file alone, and it
// keeps the mark of the program's temporaries.
void WholeCopy::undoInCopy() {
    sqlite3* db = nullptr;
    try {
        db = openExisting(m_copy.name(), false);
    } catch (const Failure& failure) {
        throw UnfinishedChanges(m_source.shown(), failure.message());
    }
    QString detail;
    const QByteArray mark = "PRAGMA application_id=" + QByteArray::number(TemporaryMark);
    for (const char* sql :
         {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=DELETE", mark.constData()}) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            detail = QString::fromUtf8(error ? error : "");
            sqlite3_free(error);
            break;
        }
    }
    sqlite3_close_v2(db);
    if (!detail.isEmpty())
        throw UnfinishedChanges(m_source.shown(), detail);
}

} // namespace platform::sqlite
