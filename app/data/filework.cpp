#include "app/data/filework.h"

#include "app/data/datafile.h"
#include "platform/db/database.h"
#include "platform/system/filefacts.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace valdrix {

void CreateDatabaseFileSafely(const QString& path) {
    const platform::HeldName target = platform::HeldName::resolve(path);
    platform::clearStaleTemporaries(target);
    if (target.facts().exists())
        throw platform::Failure(QStringLiteral("The file %1 exists already").arg(path));
    // Ours by its mark until it has its name, and held by this run.
    platform::Temporary temporary(platform::Temporary::nameBeside(target));
    platform::createDatabase(temporary, {{Tab1, Tab1Columns()}, {Tab2, Tab2Columns()}},
                             platform::Mark::Keep);
    // The journal of a file of that name deleted earlier goes first: it
    // would bring that file's rows into the new one.
    platform::moveDatabaseFile(temporary, target, false);
}

bool IsSameFile(const platform::HeldName& a, const platform::HeldName& b) {
    // By the file itself: a hard link is no other file, and a real path
    // that is no text cannot be compared as text.
    const platform::FileFacts first = a.ledTo().facts();
    const platform::FileFacts second = b.ledTo().facts();
    if (first.exists() && second.exists())
        return first.sameFile(second);
    return QDir::cleanPath(QFileInfo(a.shown()).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b.shown()).absoluteFilePath());
}

bool IsSameFile(const QString& a, const QString& b) {
    return IsSameFile(platform::HeldName::resolve(a), platform::HeldName::resolve(b));
}

void CopyDatabaseReplacing(const platform::HeldName& source, const platform::HeldName& target) {
    platform::clearStaleTemporaries(target);
    if (IsSameFile(source, target))
        throw platform::Failure(QStringLiteral("A database cannot be copied onto itself"));
    // Ours by its mark until it has the target's name, so that a kill
    // leaves nothing a later run cannot tell for its own.
    platform::Temporary temporary(platform::Temporary::nameBeside(target));
    platform::compactDatabase(source, temporary, platform::Mark::Keep);
    platform::moveDatabaseFile(temporary, target, true);
}

void CopyDatabaseReplacing(const QString& source, const QString& target) {
    CopyDatabaseReplacing(platform::HeldName::resolve(source), platform::HeldName::resolve(target));
}

void DeleteDatabaseFile(const QString& path) {
    const platform::HeldName name = platform::HeldName::resolve(path);
    platform::clearStaleTemporaries(name);
    platform::checkDatabaseFile(name);
    if (platform::onReadOnlyMedium(name))
        throw platform::ReadOnlyMedium(path, QStringLiteral("deleted"));
    if (!(name.ledTo().facts().mode & S_IWUSR))
        throw platform::Failure(QStringLiteral("The file %1 is read-only").arg(path));
    platform::deleteDatabaseFile(name);
}

} // namespace valdrix
