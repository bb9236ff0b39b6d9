#pragma once

#include "platform/db/failures.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace platform {

// A table to create: its name and its columns in order. Every column is
// text with default "0", without index or key.
struct TableDefinition {
    QString name;
    QStringList columns;
};

// Makes a new database file with the given empty tables. Fails with Failure
// when the file already exists or cannot be written; a half-made file is
// removed.
void createDatabase(const QString& path, const std::vector<TableDefinition>& tables);

// Copies a database into a new, compacted file, keeping every table, its
// rows and their order (the rows numbered afresh). Each table is made again
// in our own form (text columns, default "0") with its ordinary columns
// alone: generated columns, indexes, triggers and views stay behind, and
// nothing kept in the source runs. The source is only read: changes that a
// program left unfinished in it (a journal beside it) and rows that only
// its write-ahead log holds are taken in on a copy of it and that file,
// made beside the destination as `destination` + "-source" and removed at
// the end (UnfinishedChanges when that cannot be done). A source that
// another program holds fails with FileInUse; one with a side file that is
// no plain file, or a journal tied to other files, fails as checked before
// any handle opens a database (NotAPlainFile, OtherProgramsChanges). The
// destination must not exist.
void compactDatabase(const QString& source, const QString& destination);

// Gives the finished database file `made` the name `target` in one rename.
// The journals of an earlier file of that name go, so that SQLite never
// plays one into the new file; a side file there that is no plain file, or
// a journal tied to other files, fails first and nothing changes. An
// existing target is replaced only when `replace` is set, and only once no
// other program holds it, in rollback or write-ahead-log mode: its live
// journal is undone and its lock taken with the usual wait (FileInUse when
// the hold outlasts it). Without `replace`, an existing target fails.
void moveDatabaseFile(const QString& made, const QString& target, bool replace);

// Deletes a database file with its journals, once no other program holds
// it (the usual wait; FileInUse), and only when what lies beside it is
// plain (as moveDatabaseFile()).
void deleteDatabaseFile(const QString& path);

// Whether another process holds a lock on the database file now (no wait).
// A name that is no regular file (a link, a named pipe, ...) counts as
// held: it is not the program's to judge.
bool databaseFileInUse(const QString& path);

// Whether the name is a plain file: a regular file with one name, not a
// link. The only kind the program opens or removes beside a database.
bool isPlainFile(const QString& path);

} // namespace platform
