#include "app/data/filework.h"

#include "app/data/datafile.h"
#include "platform/db/database.h"
#include "platform/system/filefacts.h"
#include "platform/value/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace valdrix {

namespace {

// How long a temporary stays someone's work in progress after its last
// change: a copy that is being written is either locked or changed within
// this time.
constexpr qint64 TemporaryQuietSeconds = 10 * 60;

// The hidden temporaries made beside a file are ".<name>.<8 hex digits>.part"
// and the copy of a source made whole beside it (that name and "-source"),
// and SQLite may leave the journal, log or shared memory of either beside
// them. The whole name must match (no newline or anything else after it).
const QStringList& sideSuffixes() {
    static const QStringList suffixes = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                         QStringLiteral("-shm")};
    return suffixes;
}

QRegularExpression temporaryPattern(const QString& fileName) {
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.%1\\.[0-9a-f]{8}\\.part(-source)?(%2)?")
            .arg(QRegularExpression::escape(fileName), sideSuffixes().join(QLatin1Char('|')))));
}

// Every name a temporary of that name may use.
QStringList temporaryNames(const QString& temporary) {
    QStringList names;
    for (const QString& file : {temporary, temporary + QStringLiteral("-source")}) {
        names << file;
        for (const QString& suffix : sideSuffixes())
            names << file + suffix;
    }
    return names;
}

bool existsOrLinks(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Removes a temporary this run made, with what SQLite made beside it.
void removeQuietly(const QString& path) {
    for (const QString& name : temporaryNames(path)) {
        if (platform::fileFacts(name).singleName())
            QFile::remove(name);
    }
}

// The temporary a name of the pattern belongs to: the name without the
// suffix of a side file.
QString databaseOf(const QString& name) {
    for (const QString& suffix : sideSuffixes()) {
        if (name.endsWith(suffix))
            return name.chopped(int(suffix.size()));
    }
    return name;
}

// Whether a leftover temporary is ours and no run is still at work on it:
// it starts as a database carrying the mark the program writes into its
// temporaries until they are whole (its owner, on a drive that knows none,
// proves nothing), it is this user's, no side file of it changed lately,
// and no program locks it.
bool staleAndOurs(const QString& temporary) {
    if (!platform::isOurTemporary(temporary) || !platform::fileFacts(temporary).ownedByUs())
        return false;
    QStringList names{temporary};
    for (const QString& suffix : sideSuffixes())
        names << temporary + suffix;
    for (const QString& name : std::as_const(names)) {
        const QFileInfo file(name);
        if (file.exists() &&
            file.lastModified().secsTo(QDateTime::currentDateTime()) < TemporaryQuietSeconds)
            return false;
    }
    return !platform::databaseFileInUse(temporary);
}

// Removes what an interrupted create or copy left beside path: its hidden
// temporaries and their side files, when they are ours and no longer in use.
// Regular files of a single name alone: links (symbolic or hard), folders,
// named pipes and devices are never ours; nor is a side file whose
// temporary is not ours. Nothing is opened but such a file of a database,
// without waiting.
void clearStaleTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QRegularExpression own = temporaryPattern(info.fileName());
    const QFileInfoList found = info.dir().entryInfoList(
        {QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    QStringList stale;
    for (const QFileInfo& entry : found) {
        const QString database = databaseOf(entry.filePath());
        if (own.match(entry.fileName()).hasMatch() &&
            platform::fileFacts(entry.filePath()).singleName() &&
            (stale.contains(database) || staleAndOurs(database))) {
            stale << database;
        }
    }
    for (const QFileInfo& entry : found) {
        if (own.match(entry.fileName()).hasMatch() &&
            platform::fileFacts(entry.filePath()).singleName() &&
            stale.contains(databaseOf(entry.filePath())))
            QFile::remove(entry.filePath());
    }
}

} // namespace

void CreateDatabaseFileSafely(const QString& path) {
    if (existsOrLinks(path))
        throw platform::Failure(QStringLiteral("The file %1 exists already").arg(path));
    clearStaleTemporaries(path);
    const QString temporary = platform::temporaryBeside(path);
    try {
        // Ours by its mark until it has its name.
        platform::createDatabase(temporary, {{Tab1, Tab1Columns()}, {Tab2, Tab2Columns()}},
                                 platform::Mark::Keep);
        // The journal of a file of that name deleted earlier goes first: it
        // would bring that file's rows into the new one.
        platform::moveDatabaseFile(temporary, path, false);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

bool IsSameFile(const QString& a, const QString& b) {
    // By the file itself: a hard link is no other file, and a real path
    // that is no text cannot be compared as text.
    const platform::FileFacts first = platform::fileFactsLedTo(a);
    const platform::FileFacts second = platform::fileFactsLedTo(b);
    if (first.exists() && second.exists())
        return first.sameFile(second);
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

void CopyDatabaseReplacing(const QString& source, const QString& target) {
    if (IsSameFile(source, target))
        throw platform::Failure(QStringLiteral("A database cannot be copied onto itself"));
    clearStaleTemporaries(target);
    const QString temporary = platform::temporaryBeside(target);
    try {
        // Ours by its mark until it has the target's name, so that a kill
        // leaves nothing a later run cannot tell for its own.
        platform::compactDatabase(source, temporary, platform::Mark::Keep);
        platform::moveDatabaseFile(temporary, target, true);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

void DeleteDatabaseFile(const QString& path) {
    platform::checkDatabaseFile(path);
    if (platform::onReadOnlyMedium(path))
        throw platform::ReadOnlyMedium(path, QStringLiteral("deleted"));
    const QFileInfo info(path);
    if (!(info.permissions() & QFile::WriteOwner))
        throw platform::Failure(QStringLiteral("The file %1 is read-only").arg(path));
    platform::deleteDatabaseFile(path);
}

} // namespace valdrix
