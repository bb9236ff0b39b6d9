#pragma once

#include "platform/db/failures.h"
#include "platform/db/heldfolder.h"
#include "platform/db/temporaries.h"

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

// What a file the program makes beside a database carries once it is
// whole: no mark, or still the mark of the program's temporaries
// (TemporaryMark), for a file that moveDatabaseFile() moves on.
enum class Mark { Clear, Keep };

// Makes a new database file with the given empty tables. Fails with Failure
// when the file already exists or cannot be written; a half-made file is
// removed. From the moment it has its name until it is whole (and after
// that too with Mark::Keep) it carries the mark of the program's
// temporaries.
void createDatabase(const QString& path, const std::vector<TableDefinition>& tables,
                    Mark mark = Mark::Clear);
// The same as a temporary of the program's, beside its target.
void createDatabase(Temporary& made, const std::vector<TableDefinition>& tables,
                    Mark mark = Mark::Clear);

// Checks that a database name is a regular file, or a symbolic link to one:
// Failure when there is none of that name (or the link leads nowhere),
// NotAPlainFile (naming what it is) for a named pipe, a folder, a device, a
// socket, or a link to one of those. Nothing is opened. The name is looked
// at as it was resolved.
void checkDatabaseFile(const QString& path);
void checkDatabaseFile(const HeldName& name);

// Copies a database into a new, compacted file, keeping every table, its
// rows and their order (the rows numbered afresh). Each table is made again
// in our own form (text columns, default "0") with its ordinary columns
// alone: generated columns, indexes, triggers and views stay behind, and
// nothing kept in the source runs. The source is only read: changes that a
// program left unfinished in it (a journal beside it) and rows that only
// its write-ahead log holds are taken in on a copy of it and of what SQLite
// would read of that file (never more: a journal or log larger than any of
// the source could be fails with OversizedSideFile), made beside the
// destination as `destination` + "-source" and removed at the end
// (UnfinishedChanges when that cannot be done). A source that another
// program holds fails with FileInUse, and so does one whose log another
// program keeps changing while it is copied; one with a side file that is
// not the database's own, or a journal tied to other files, fails as
// checked before any handle opens a database (NotAPlainFile,
// OtherProgramsChanges). The
// destination must not exist. Whatever this makes carries the mark of the
// program's temporaries (TemporaryMark) until it is whole, and after that
// too with Mark::Keep.
void compactDatabase(const QString& source, const QString& destination, Mark mark = Mark::Clear);
// The same into a temporary of the program's, beside its target; the
// private copy is one too. The source is read in the folder it was
// resolved in, the file a link there led to then.
void compactDatabase(const HeldName& source, Temporary& destination, Mark mark = Mark::Clear);

// Gives the finished database `made` (the program's own file, beside the
// target, with or without the mark of its temporaries) the name `target`;
// the target never keeps the mark. Without `replace`, an existing target
// fails, and what lies beside a name no file has goes first.
//
// An existing target is replaced only when `replace` is set, and only once
// no other program holds it or has it open, in rollback or write-ahead-log
// mode, connected or reading (FileInUse when that outlasts the usual wait).
// At every moment what SQLite reads at the name is the old file as it was
// or the new one:
// - a regular file of a single name that this user may write and that reads
//   as a database is written where it is, through SQLite's online backup under its own lock
//   and journal or log: the name keeps its file, and a handle another
//   program opens meanwhile sees the change as a change. `made` loses its
//   name before the write (the write failing, it is gone all the same);
// - any other name (a symbolic link, a name of a file that has others, a
//   file this user may not write, one that is no database) is given to the
//   new file in one rename. Where the old file's journal or log still holds
//   changes, the file made whole from them takes the name first, so that
//   they can go; what lies beside the name goes before the rename. A
//   symbolic link is replaced as a link, and a file with other names stays
//   as they show it.
// What lies beside the target must be its own (a regular file of a single
// name, owned as the database), and must be removable (its folder
// writable, no file immutable): otherwise nothing changes. A target
// that is a named pipe, a folder, a device or a socket fails with
// NotAPlainFile. Each step is made in the target's held folder; where the
// name no longer shows the file checked when the step comes, nothing more
// is done (ChangedMeanwhile). `made` is the program's no more once it has
// the name.
void moveDatabaseFile(Temporary& made, const HeldName& target, bool replace);
// The same for a file the caller made and keeps, whatever happens.
void moveDatabaseFile(const QString& made, const QString& target, bool replace);

// Deletes a database file with its journals, once no other program holds
// it or has it open (the usual wait; FileInUse), and only when what lies
// beside it is its own and removable (as moveDatabaseFile(), names and links
// alike). The file goes first, then what lay beside it: at every moment
// SQLite reads the file as it was or none. When the file cannot go,
// nothing changed. The name must be one checkDatabaseFile() passes; on a
// read-only medium it fails with ReadOnlyMedium. Every step is made in the
// name's held folder, and the file goes only while the name shows the
// file checked (or the copy made whole of it): ChangedMeanwhile otherwise.
void deleteDatabaseFile(const QString& path);
void deleteDatabaseFile(const HeldName& name);

// Whether the folder of the name lies on a medium mounted read-only.
bool onReadOnlyMedium(const QString& path);
bool onReadOnlyMedium(const HeldName& name);

// Whether another process holds a lock on the database file, or on its
// log's shared memory, or has the file open, now (no wait). A name that is
// no regular file of a single name (a link, a named pipe, ...) counts as
// held: it is not the program's to judge.
bool databaseFileInUse(const QString& path);
bool databaseFileInUse(const HeldName& name);

} // namespace platform
