// A finished database given the name of a target: written into the
// target's file where it is, or given the name in one rename.

#include "platform/db/checks.h"
#include "platform/db/database.h"
#include "platform/db/filelock.h"
#include "platform/db/settle.h"
#include "platform/db/sqlite_p.h"
#include "platform/db/temporaries.h"
#include "platform/db/wholecopy.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

namespace {

using sqlite::Clock;

// An SQLite handle closed on every way out.
class Handle {
public:
    explicit Handle(sqlite3* db) : m_db(db) {}
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return m_db; }

    // Runs statements that give at most one row each; the first value of
    // the last row.
    QString exec(const QString& sql, const QString& what) const {
        QString value;
        sqlite::clearRefusal();
        const auto row = [](void* out, int, char** values, char**) {
            *static_cast<QString*>(out) = QString::fromUtf8(values[0] ? values[0] : "");
            return 0;
        };
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), row, &value, nullptr) != SQLITE_OK)
            sqlite::fail(m_db, what);
        return value;
    }

private:
    sqlite3* m_db;
};

// Whether the file can be written where it is, through SQLite: a regular
// file of a single name (no link) this user may write, in a folder this
// user may write (its journal is made there) with room for as many bytes as
// the file has (a journal keeps every page of a file it makes smaller: a
// file claiming a size far past its data is not copied out into one),
// starting as a database.
bool writableInPlace(const HeldName& target) {
    const FileFacts& facts = target.facts();
    return facts.singleName() &&
           ::faccessat(target.folder(), target.leaf().constData(), R_OK | W_OK, 0) == 0 &&
           ::faccessat(target.folder(), ".", W_OK, 0) == 0 &&
           facts.size <= sqlite::roomIn(target) && sqlite::looksLikeDatabase(target);
}

// Whether the handle has the very file that the name showed when it was
// checked, as a regular file of a single name: the name did not become a
// link, or another file, since.
bool opensTheCheckedFile(sqlite3* db, const HeldName& name) {
    const FileFacts named = name.factsNow();
    return named.singleName() && named.sameFile(name.facts()) &&
           named.sameFile(fileFactsLedToAt(AT_FDCWD, sqlite3_db_filename(db, "main")));
}

// Copies every page of `from` into `to` with SQLite's online backup, in one
// write of `to` under its own locks and its own journal or log; another
// program's hold is waited for as every hold is.
void backup(sqlite3* from, sqlite3* to, const QString& target) {
    sqlite::clearRefusal();
    sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy)
        sqlite::fail(to, QStringLiteral("The database %1 cannot be written").arg(target));
    const Clock::time_point deadline = sqlite::busyDeadline();
    for (;;) {
        const int rc = sqlite3_backup_step(copy, -1);
        if (rc == SQLITE_DONE)
            break;
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && Clock::now() < deadline) {
            sqlite::pauseBeforeRetry();
            continue;
        }
        break;
    }
    if (sqlite3_backup_finish(copy) != SQLITE_OK)
        sqlite::fail(to, QStringLiteral("The database %1 cannot be written").arg(target), target);
}

// Writes the finished database `made` into the file of `target` where it
// is, through SQLite: the name keeps its file, so every handle another
// program has on it sees the change as a change, and a kill at any moment
// leaves what SQLite reads there as it was or as the copy makes it (its own
// journal or log sees to that, and undoes what a killed writer left first).
// `made` loses its name before the write, so a kill leaves no copy behind;
// it is the program's own until then. False, with nothing written, when the
// file cannot be read as a database.
bool writeInPlace(Temporary& made, const HeldName& target) {
    const Handle to(sqlite::openExisting(target, false));
    if (!opensTheCheckedFile(to.get(), target))
        return false;
    const QString cannotWrite =
        QStringLiteral("The database %1 cannot be written").arg(target.shown());
    sqlite::clearRefusal();
    if (sqlite3_exec(to.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        const int code = sqlite3_extended_errcode(to.get()) & 0xff;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            return false;
        sqlite::fail(to.get(), cannotWrite, target.shown());
    }
    if (sqlite3_db_readonly(to.get(), "main") != 0)
        return false;
    // A file in write-ahead-log mode takes pages of its own size only.
    const QString pageSize = to.exec(QStringLiteral("PRAGMA page_size"), cannotWrite);
    const bool log =
        to.exec(QStringLiteral("PRAGMA journal_mode"), cannotWrite) == QLatin1String("wal");

    QString detail;
    const HeldName& copy = made.name();
    const Handle from(sqlite::openGuarded(copy.sqliteName(), SQLITE_OPEN_READWRITE, &detail));
    const QString cannotRead = QStringLiteral("The database %1 cannot be read").arg(copy.shown());
    if (!from.get()) {
        sqlite::throwRefusal();
        throw Failure(cannotRead + QStringLiteral(": ") + detail);
    }
    if (log && from.exec(QStringLiteral("PRAGMA page_size"), cannotRead) != pageSize)
        from.exec(QStringLiteral("PRAGMA temp_store=MEMORY; PRAGMA page_size=%1; VACUUM")
                      .arg(pageSize.toInt()),
                  cannotRead);
    from.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"), cannotRead);
    if (::unlinkat(copy.folder(), copy.leaf().constData(), 0) != 0)
        throw Failure(QStringLiteral("The file %1 cannot be removed: %2")
                          .arg(copy.shown(), QString::fromLocal8Bit(std::strerror(errno))));
    made.release();
    from.exec(QStringLiteral("PRAGMA application_id=0"), cannotRead);
    backup(from.get(), to.get(), target.shown());
    return true;
}

// Takes the mark of the program's temporaries off a whole file that has
// its name, in one write of SQLite's.
void clearMark(const HeldName& file) {
    if (!isOurTemporary(file))
        return;
    QString detail;
    const Handle db(sqlite::openGuarded(file.sqliteName(), SQLITE_OPEN_READWRITE, &detail));
    const QString what = QStringLiteral("The database %1 cannot be written").arg(file.shown());
    if (!db.get()) {
        sqlite::throwRefusal();
        throw Failure(what + QStringLiteral(": ") + detail);
    }
    db.exec(QStringLiteral("PRAGMA application_id=0"), what);
}

} // namespace

void moveDatabaseFile(Temporary& made, const HeldName& target, bool replace) {
    if (!replace && target.facts().exists())
        throw Failure(QStringLiteral("The file %1 exists already").arg(target.shown()));
    sqlite::checkReplaceable(target);
    sqlite::checkSideFiles(target);
    sqlite::checkRemovable(target);
    if (replace && writableInPlace(target)) {
        { const sqlite::HeldFile held(target); }
        if (writeInPlace(made, target))
            return;
    }
    {
        // The name goes to the new file in one rename, once no other
        // program has the old one open and what SQLite reads there is one
        // file; what lies beside it goes first, so that no journal or log
        // of the old file is ever read with the new one.
        const sqlite::HeldFile held(target);
        const sqlite::Settled settled = sqlite::settle(target);
        sqlite::removeJournals(target);
        syncFolder(target);
        const sqlite::HeldFile fresh(made.name());
        sqlite::waitUntilClosedElsewhere(target);
        sqlite::expectStill(target, settled.file);
        const HeldName& from = made.name();
        if (::renameat2(from.folder(), from.leaf().constData(), target.folder(),
                        target.leaf().constData(), replace ? 0 : RENAME_NOREPLACE) != 0)
            throw Failure((replace ? QStringLiteral("The file %1 cannot be replaced: %2")
                                   : QStringLiteral("The file %1 cannot be made: %2"))
                              .arg(target.shown(), QString::fromLocal8Bit(std::strerror(errno))));
        made.release();
    }
    clearMark(target);
}

void moveDatabaseFile(const QString& made, const QString& target, bool replace) {
    // The file is the caller's, before and after.
    Temporary file(HeldName::resolve(made));
    try {
        moveDatabaseFile(file, HeldName::resolve(target), replace);
    } catch (...) {
        file.release();
        throw;
    }
    file.release();
}

} // namespace platform
