#pragma once

// What lies beside a database file (its journal, its write-ahead log and
// the log's shared memory) is read as hostile: checked for its kind and, for
// a journal, for what its end names, before SQLite may open any of it. Not
// part of the folder's interface; the tests use it.

#include "platform/db/filekinds.h"
#include "platform/db/formats.h"
#include "platform/db/heldfolder.h"

#include <QByteArray>
#include <QList>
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

// The files SQLite keeps beside a database, in their held folders: beside
// the file a last link leads to (as SQLite names them), and beside the
// name itself when that differs.
QList<HeldName> sideFilesOf(const HeldName& database);

// Checks what lies beside a database before a handle opens it or the file
// is replaced or deleted: every side file present must be one that
// sideFileKind() admits (NotAPlainFile naming it otherwise), and no journal
// may name a super-journal (OtherProgramsChanges) or hold more than one of
// the database could (OversizedSideFile). Reads only the journal's end and
// headers.
void checkSideFiles(const HeldName& database);
// The same for a name resolved now.
void checkSideFiles(const QString& database);

} // namespace platform::sqlite
