#pragma once

#include "platform/value/failure.h"

namespace platform {

// The failures of a database file whose cause is neither its content nor
// the medium it lies on, but what another program did to it or left beside
// it, so that a caller can name the true cause.
class FileStateFailure : public Failure {
public:
    explicit FileStateFailure(const QString& message) : Failure(message) {}
};

// Another program held the file past the busy wait.
class FileInUse : public FileStateFailure {
public:
    explicit FileInUse(const QString& path)
        : FileStateFailure(QStringLiteral("The file %1 is in use by another program").arg(path)) {}
};

// The file carries changes that a program left half made (a journal of a
// write that never ended), and they cannot be undone here.
class UnfinishedChanges : public FileStateFailure {
public:
    UnfinishedChanges(const QString& path, const QString& detail)
        : FileStateFailure(QStringLiteral("The file %1 holds changes that a program left "
                                          "unfinished, and they cannot be undone here (%2)")
                               .arg(path, detail)) {}
};

// A journal that ties its changes to further files (the write of another
// program over several databases at once; this program never makes one):
// undoing it would open and delete the files it names, so neither it nor
// its database is read, copied, replaced or deleted.
class OtherProgramsChanges : public FileStateFailure {
public:
    explicit OtherProgramsChanges(const QString& journal)
        : FileStateFailure(QStringLiteral("The journal %1 holds unfinished changes of another "
                                          "program, tied to other files: the program leaves it "
                                          "and the database beside it as they are")
                               .arg(journal)) {}
};

// A name where the program keeps or expects a database's own file, regular
// and of a single name (its journal, say, or the database itself) is
// something else: a named pipe, a folder, a device, a link, a file of
// another user. It is not opened, and
// the database beside it is left alone.
class NotAPlainFile : public FileStateFailure {
public:
    // What the name stands for: a file beside a database, or the database.
    enum class Role { SideFile, Database };
    // `kind` in words: "a named pipe", "a folder", ...
    NotAPlainFile(const QString& path, const QString& kind, Role role = Role::SideFile)
        : FileStateFailure(
              role == Role::SideFile
                  ? QStringLiteral("The file %1 is %2, not a plain file of the database: the "
                                   "program leaves it and the database beside it as they are")
                        .arg(path, kind)
                  : QStringLiteral("The file %1 is %2, not a database file: the program leaves "
                                   "it as it is")
                        .arg(path, kind)) {}
};

// A journal or log beside a database that holds (or says it holds) far more
// than any journal or log of that database could: not the database's own,
// and neither read, copied, replaced nor deleted.
class OversizedSideFile : public FileStateFailure {
public:
    explicit OversizedSideFile(const QString& path)
        : FileStateFailure(QStringLiteral("The file %1 is larger than any journal or log of the "
                                          "database beside it could be: the program leaves it "
                                          "and the database as they are")
                               .arg(path)) {}
};

// The name shows another file than the command checked: another program
// replaced or removed it while the command worked. Nothing more is done to
// it.
class ChangedMeanwhile : public FileStateFailure {
public:
    explicit ChangedMeanwhile(const QString& path)
        : FileStateFailure(QStringLiteral("The file %1 was changed by another program while the "
                                          "command worked: the program leaves it as it is")
                               .arg(path)) {}
};

// The file lies on a medium mounted read-only, so what the command would
// change there cannot be done.
class ReadOnlyMedium : public FileStateFailure {
public:
    // `what` says what cannot be done: "deleted", ...
    ReadOnlyMedium(const QString& path, const QString& what)
        : FileStateFailure(
              QStringLiteral("The file %1 lies on a read-only medium and cannot be %2 there")
                  .arg(path, what)) {}
};

} // namespace platform
