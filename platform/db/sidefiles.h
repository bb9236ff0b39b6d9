#pragma once

// What lies beside a database file (its journal, its write-ahead log and
// the log's shared memory) is read as hostile: checked for its kind and, for
// a journal, for what its end names, before SQLite may open any of it. Not
// part of the folder's interface; the tests use it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/types.h>

struct sqlite3_vfs;

namespace platform::sqlite {

// What a name is on disk, its last component not followed.
enum class Kind {
    Missing,
    Plain,        // a regular file with one name
    HardLink,     // a regular file with more names than this one
    SymbolicLink, // whatever it leads to
    Folder,
    Pipe,
    Device,
    Socket,
    Unknown,
    // A regular file with one name whose owner is neither this user nor
    // the database file's: a journal of another user's making would write
    // their pages into the database.
    Foreign,
};

// What the name is; `owner` receives its owner when given.
Kind kindOf(const QString& path, uid_t* owner = nullptr);
// What the name leads to, links followed: never SymbolicLink (Missing for a
// link that leads nowhere).
Kind kindLedTo(const QString& path);

// Whether a side file of that owner may be the database's: this user's, or
// that of the database file (the file a link leads to).
bool ownedAsDatabase(uid_t owner, const QString& database);

// The kind as a message names it: "a named pipe", "a folder", ...
QString kindWords(Kind kind);

// Opens a file for reading without waiting on a named pipe or a device
// (O_NONBLOCK, left set) and, unless `followLink`, without following a last
// symbolic link. Gives the descriptor when the name is a regular file
// (with one name only when `oneName`), -1 otherwise; `kind` says what it
// was (Missing when it could not be opened at all).
int openForReading(const QString& path, bool followLink, bool oneName, Kind* kind);
// Ends a descriptor that openForReading() gave. Closing any descriptor of
// a file ends every lock this process holds on it: while an SQLite handle
// of this process has the file open, the descriptor is kept instead, for
// the next look at that file, until SQLite closes its last one.
void letGo(int fd);
// Whether an SQLite handle of this process has the file of `fd` open.
bool openedBySqlite(int fd);
// The same for a side file of `database`: a plain file owned as the
// database (else -1, `kind` Foreign).
int openSideForReading(const QString& side, const QString& database, Kind* kind);

// What the end of a rollback journal says of a super-journal (the journal
// of one write over several databases, which undoing this journal would
// open, read and delete): the name it gives, or nothing when it names
// none. `size` is the journal's size; `readAt` reads bytes at an offset,
// false when it cannot. Stricter than SQLite: a record whose checksum does
// not add up still counts as naming one.
std::optional<QByteArray> superJournalNamed(qint64 size,
                                            const std::function<bool(char*, int, qint64)>& readAt);
// The same for the journal open as `fd`.
std::optional<QByteArray> superJournalNamed(int fd);

// How much of a rollback journal undoing it reads, as SQLite reads it: its
// headers and the records each of them counts. 0 when SQLite would undo
// nothing (no journal header at its start: a journal whose write ended, or
// zeros). Nothing (std::nullopt) when those bytes, or the size its header
// gives the database before the write, pass what any journal of a database
// file of `databaseSize` bytes can hold (twice the file, with a margin).
// `size` is the journal's size, `readAt` as for superJournalNamed().
std::optional<qint64> journalExtent(qint64 size,
                                    const std::function<bool(char*, int, qint64)>& readAt,
                                    qint64 databaseSize);
// The same for a write-ahead log: its header and its frames up to the last
// commit, as long as they carry the header's salt. 0 when SQLite would
// take the log for empty (no valid header, no commit). A log grows without
// bound while no program copies it back: nothing (std::nullopt) only when
// those frames pass `room`, the bytes a copy of it may take.
std::optional<qint64> logExtent(qint64 size, const std::function<bool(char*, int, qint64)>& readAt,
                                qint64 room);
// The same for the file open as `fd`, its size read once now; the
// journal's throws OversizedSideFile naming `name` where the above gives
// nothing.
qint64 journalExtent(int fd, const QString& name, qint64 databaseSize);
std::optional<qint64> logExtent(int fd, qint64 room);

// The files SQLite keeps beside a database: beside the file the name leads
// to (as SQLite names them), and beside the name itself when that differs.
QStringList sideFilesOf(const QString& database);

// Checks what lies beside a database before a handle opens it or the file
// is replaced or deleted: every side file present must be a plain file
// owned as the database (NotAPlainFile naming it otherwise), and no journal
// may name a super-journal (OtherProgramsChanges) or hold more than one of
// the database could (OversizedSideFile). Reads only the journal's end and
// headers.
void checkSideFiles(const QString& database);

// The name of the VFS through which every handle of the program opens its
// files, registered on first use. Beside the checks above, and whatever
// appears between a check and an open, it refuses: to open a super-journal;
// to delete any file but the journal or log of a database it opened; to
// open, in this process, anything SQLite asks for that is not a regular file
// (links not followed, named pipes never waited on), or a journal, log or
// shared memory with more than one name or not owned as the database, or a
// journal naming a super-journal or larger than one of its database could be.
const char* guardedVfs();

// Throws the failure for the last file the guard refused on this thread,
// if there is one, and forgets it; clearRefusal() only forgets it.
void throwRefusal();
void clearRefusal();

} // namespace platform::sqlite
