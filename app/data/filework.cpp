#include "app/data/filework.h"

#include "app/data/datafile.h"
#include "platform/db/database.h"
#include "platform/value/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

#include <unistd.h>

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

// A hidden name beside path that no file (nor journal of one) holds yet.
QString temporaryBeside(const QString& path) {
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            QStringLiteral(".%1.%2.part")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString candidate = info.dir().filePath(name);
        const QStringList names = temporaryNames(candidate);
        if (std::none_of(names.begin(), names.end(), existsOrLinks))
            return candidate;
    }
    throw platform::Failure(QStringLiteral("No temporary name free beside %1").arg(path));
}

// Removes a temporary this run made, with what SQLite made beside it.
void removeQuietly(const QString& path) {
    for (const QString& name : temporaryNames(path)) {
        if (platform::isPlainFile(name))
            QFile::remove(name);
    }
}

// Whether a temporary (or a side file of one) may still be someone's work:
// another user's, changed lately, or its database locked by a program (or
// no plain file, which the program never makes).
bool mayBeInUse(const QFileInfo& entry) {
    if (entry.ownerId() != uint(::geteuid()))
        return true;
    QString database = entry.filePath();
    for (const QString& suffix : sideSuffixes()) {
        if (database.endsWith(suffix)) {
            database.chop(int(suffix.size()));
            break;
        }
    }
    for (const QString& file : {entry.filePath(), database}) {
        const QFileInfo info(file);
        if (info.exists() &&
            info.lastModified().secsTo(QDateTime::currentDateTime()) < TemporaryQuietSeconds)
            return true;
    }
    return platform::databaseFileInUse(database);
}

// Removes what an interrupted create or copy left beside path: its hidden
// temporaries and their side files, when they are ours and no longer in use.
// Plain files alone: links (symbolic or hard), folders, named pipes and
// devices are never ours. Nothing is opened but a database's own plain file,
// without waiting.
void clearStaleTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QRegularExpression own = temporaryPattern(info.fileName());
    const QFileInfoList found = info.dir().entryInfoList(
        {QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : found) {
        if (own.match(entry.fileName()).hasMatch() && platform::isPlainFile(entry.filePath()) &&
            !mayBeInUse(entry))
            QFile::remove(entry.filePath());
    }
}

} // namespace

void CreateDatabaseFileSafely(const QString& path) {
    if (existsOrLinks(path))
        throw platform::Failure(QStringLiteral("The file %1 exists already").arg(path));
    clearStaleTemporaries(path);
    const QString temporary = temporaryBeside(path);
    try {
        CreateBalanceSheetDatabase(temporary);
        // The journal of a file of that name deleted earlier goes first: it
        // would bring that file's rows into the new one.
        platform::moveDatabaseFile(temporary, path, false);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

bool IsSameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

void CopyDatabaseReplacing(const QString& source, const QString& target) {
    if (IsSameFile(source, target))
        throw platform::Failure(QStringLiteral("A database cannot be copied onto itself"));
    clearStaleTemporaries(target);
    const QString temporary = temporaryBeside(target);
    try {
        platform::compactDatabase(source, temporary);
        platform::moveDatabaseFile(temporary, target, true);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

void DeleteDatabaseFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw platform::Failure(QStringLiteral("File not found: %1").arg(path));
    if (!(info.permissions() & QFile::WriteOwner))
        throw platform::Failure(QStringLiteral("The file %1 is read-only").arg(path));
    platform::deleteDatabaseFile(path);
}

} // namespace valdrix
