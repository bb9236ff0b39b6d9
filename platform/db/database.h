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
// rows and their order (the rows numbered afresh). Each table is made again in our own form (text
// columns, default "0") with its ordinary columns alone: generated columns,
// indexes, triggers and views stay behind, and nothing kept in the source
// runs. Changes that a program left unfinished in the source are undone
// first (UnfinishedChanges when they cannot be); a source that another
// program holds fails with FileInUse. The destination must not exist.
void compactDatabase(const QString& source, const QString& destination);

// Gives the finished database file `made` the name `target` in one rename.
// The journals of an earlier file of that name go, so that SQLite never
// plays one into the new file. An existing target is replaced only when
// `replace` is set, and only once no other program holds it: its live
// journal is undone and its lock taken with the usual wait (FileInUse when
// the lock outlasts it). Without `replace`, an existing target fails.
void moveDatabaseFile(const QString& made, const QString& target, bool replace);

// Deletes a database file with its journals, once no other program holds
// it (the usual wait; FileInUse).
void deleteDatabaseFile(const QString& path);

// Whether another process holds a lock on the database file now (no wait).
bool databaseFileInUse(const QString& path);

} // namespace platform
