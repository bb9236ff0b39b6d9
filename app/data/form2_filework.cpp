/*
 * Does the file work behind creating, replacing and deleting database files, so that a file
 * appears at its path only once it is complete. The database is first built in a hidden temporary
 * beside the target and then renamed into place, and the temporary is removed whenever a step
 * throws. Before each build, temporaries that an interrupted run left for the same target are
 * cleared. Each failure here is thrown as platform::Failure with the path in its words.
 */
#include "app/data/form2_filework.h"

#include "app/data/datafile.h"
#include "platform/db/database.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace valdrix {

namespace {

// The hidden temporaries made beside a file are ".<name>.<8 hex digits>.part",
// and SQLite may leave their "-journal" beside them.
QRegularExpression temporaryPattern(const QString& fileName) {
    // The file name is escaped, so its dots match only dots; for a target named q.db this accepts
    // .q.db.0a1b2c3d.part and .q.db.0a1b2c3d.part-journal.
    return QRegularExpression(QStringLiteral("^\\.%1\\.[0-9a-f]{8}\\.part(-journal)?$")
                                  .arg(QRegularExpression::escape(fileName)));
}

// A hidden name beside path that no file holds yet.
QString temporaryBeside(const QString& path) {
    const QFileInfo info(path);
    // A random 32-bit number padded to eight lowercase hex digits, so the name fits
    // temporaryPattern; once 100 tries all hit existing files it gives up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            QStringLiteral(".%1.%2.part")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString candidate = info.dir().filePath(name);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    throw platform::Failure(QStringLiteral("No temporary name free beside %1").arg(path));
}

void removeQuietly(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Removes what an interrupted create or copy left beside path: its hidden
// temporaries and their journals.
void clearStaleTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QRegularExpression own = temporaryPattern(info.fileName());
    // Regular files alone: links, folders and special files are left out.
    const QFileInfoList found = info.dir().entryInfoList(
        {QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : found) {
        if (own.match(entry.fileName()).hasMatch())
            QFile::remove(entry.filePath());
    }
}

} // namespace

void CreateDatabaseFileSafely(const QString& path) {
    if (QFileInfo::exists(path))
        throw platform::Failure(QStringLiteral("The file %1 exists already").arg(path));
    clearStaleTemporaries(path);
    const QString temporary = temporaryBeside(path);
    try {
        CreateBalanceSheetDatabase(temporary);
        // QFile::rename never replaces a file that appeared meanwhile.
        QFile made(temporary);
        if (!made.rename(path))
            throw platform::Failure(
                QStringLiteral("The file %1 cannot be made: %2").arg(path, made.errorString()));
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

bool IsSameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    // Canonical paths resolve links, so two names for one file compare equal; a missing file has
    // no canonical path, so cleaned absolute paths are compared instead.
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
        // std::rename is used here because QFile::rename refuses a target that exists, and this
        // step must replace it; errno is read right after the failing call.
        if (std::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(target).constData()) != 0)
            throw platform::Failure(QStringLiteral("The file %1 cannot be replaced: %2")
                                        .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

void DeleteDatabaseFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw platform::Failure(QStringLiteral("File not found: %1").arg(path));
    // Only the owner's write bit is checked, and a file without it is refused before any removal
    // is tried.
    if (!(info.permissions() & QFile::WriteOwner))
        throw platform::Failure(QStringLiteral("The file %1 is read-only").arg(path));
    QFile file(path);
    if (!file.remove())
        throw platform::Failure(
            QStringLiteral("The file %1 cannot be deleted: %2").arg(path, file.errorString()));
}

} // namespace valdrix
