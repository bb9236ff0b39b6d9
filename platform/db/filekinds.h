#pragma once

// What a name is on disk, in the words of the database's messages, and the
// one rule by which a file beside a database (its journal, its write-ahead
// log, the log's shared memory) is taken for the database's own. The facts
// themselves come from platform/system/filefacts.h. Not part of the
// folder's interface.

#include "platform/system/filefacts.h"

#include <QString>

namespace platform::sqlite {

// What a name is on disk, its last component not followed.
enum class Kind {
    Missing,
    SingleName,   // a regular file with one name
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

// What the facts of a file say it is (owners not judged).
Kind kindOf(const FileFacts& facts);

// What the name is, a last link not followed.
Kind kindOf(const QString& path);
// What the name leads to, links followed: never SymbolicLink (Missing for a
// link that leads nowhere).
Kind kindLedTo(const QString& path);

// The one rule for a file beside `database`: it is the database's own only
// as Kind::SingleName, a regular file with one name, no link, owned by this
// user or by the owner of the database file (the file a link leads to).
// Anything else is what the facts say, and a file of one name of another
// owner Foreign.
Kind sideFileKind(const FileFacts& facts, const QString& database);
// The same for a database named by its bytes, as SQLite names it: such a
// name need not be text, and only its bytes reach the file.
Kind sideFileKind(const FileFacts& facts, const QByteArray& database);
// The same for a name beside `database` (Missing when there is none).
Kind sideFileKind(const QString& side, const QString& database);
// The same, given the facts of the database file (the file a link leads
// to) as they were taken.
Kind sideFileKind(const FileFacts& facts, const FileFacts& database);

// The kind as a message names it: "a named pipe", "a folder", ...
QString kindWords(Kind kind);

// The suffixes SQLite gives the files beside a database.
constexpr const char* SideSuffixes[] = {"-journal", "-wal", "-shm"};
// The database a file SQLite keeps beside one belongs to: its name without
// the suffix, byte for byte. Only for a file known to be such by how SQLite
// opens it: a name alone tells nothing (a database may be named "x-wal").
QByteArray databaseOfSideFile(const char* side);

} // namespace platform::sqlite
