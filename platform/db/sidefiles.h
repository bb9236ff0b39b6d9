#pragma once

// What lies beside a database file (its journal, its write-ahead log and
// the log's shared memory) is read as hostile: checked for its kind and, for
// a journal, for what its end names, before SQLite may open any of it. Not
// part of the folder's interface; the tests use it.

#include "platform/db/filekinds.h"
#include "platform/db/formats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::sqlite {

// The readers of formats.h for the file open as `fd`, its size read once
// now; the journal's throws OversizedSideFile naming `name` where the pure
// reader gives nothing.
std::optional<QByteArray> superJournalNamed(int fd);
qint64 journalExtent(int fd, const QString& name, qint64 databaseSize);
std::optional<qint64> logExtent(int fd, qint64 room);

// A path, as text, that reaches the file a name leads to, no link left at
// its end, so that its side files are those SQLite names: the canonical
// path when that is text; else, in a folder whose real name is other bytes,
// the name with its last links followed (the folders' links left as they
// are, which reach the same folders). Empty when there is no such file, or
// no text reaches it.
QString pathLedTo(const QString& name);

// The files SQLite keeps beside a database: beside the file the name leads
// to (as SQLite names them), and beside the name itself when that differs.
QStringList sideFilesOf(const QString& database);

// Checks what lies beside a database before a handle opens it or the file
// is replaced or deleted: every side file present must be one that
// sideFileKind() admits (NotAPlainFile naming it otherwise), and no journal
// may name a super-journal (OtherProgramsChanges) or hold more than one of
// the database could (OversizedSideFile). Reads only the journal's end and
// headers.
void checkSideFiles(const QString& database);

} // namespace platform::sqlite
