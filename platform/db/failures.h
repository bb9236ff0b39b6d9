#pragma once

#include "platform/value/failure.h"

namespace platform {

// The failures of a database file whose cause is neither its content nor
// the medium it lies on, so that a caller can name the true cause.

// Another program held the file past the busy wait.
class FileInUse : public Failure {
public:
    explicit FileInUse(const QString& path)
        : Failure(QStringLiteral("The file %1 is in use by another program").arg(path)) {}
};

// The file carries changes that a program left half made (a journal of a
// write that never ended), and they cannot be undone here.
class UnfinishedChanges : public Failure {
public:
    UnfinishedChanges(const QString& path, const QString& detail)
        : Failure(QStringLiteral("The file %1 holds changes that a program left unfinished, and "
                                 "they cannot be undone here (%2)")
                      .arg(path, detail)) {}
};

} // namespace platform
