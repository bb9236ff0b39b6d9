#include "platform/db/sidefiles.h"

#include "platform/db/descriptors.h"
#include "platform/db/failures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::sqlite {

namespace {

ReadAt readAt(int fd) {
    return [fd](char* buffer, int count, qint64 offset) {
        return ::pread(fd, buffer, size_t(count), off_t(offset)) == count;
    };
}

} // namespace

std::optional<QByteArray> superJournalNamed(int fd) {
    const FileFacts facts = fileFacts(fd);
    if (!facts.exists())
        return std::nullopt;
    return superJournalNamed(facts.size, readAt(fd));
}

qint64 journalExtent(int fd, const QString& name, qint64 databaseSize) {
    const FileFacts facts = fileFacts(fd);
    if (!facts.exists())
        return 0;
    const std::optional<qint64> extent = journalExtent(facts.size, readAt(fd), databaseSize);
    if (!extent)
        throw OversizedSideFile(name);
    return *extent;
}

std::optional<qint64> logExtent(int fd, qint64 room) {
    const FileFacts facts = fileFacts(fd);
    if (!facts.exists())
        return 0;
    return logExtent(facts.size, readAt(fd), room);
}

QString pathLedTo(const QString& name) {
    const QByteArray bytes = QFile::encodeName(name);
    char* real = ::realpath(bytes.constData(), nullptr);
    if (!real)
        return QString();
    const QByteArray found(real);
    std::free(real);
    const QString text = QFile::decodeName(found);
    if (QFile::encodeName(text) == found)
        return text;
    // Never cleaned: ".." after a folder's link is the real folder's parent.
    QString path =
        QDir::isAbsolutePath(name) ? name : QDir::currentPath() + QLatin1Char('/') + name;
    for (int hop = 0; hop < 40; ++hop) { // as many as the system follows
        char target[PATH_MAX];
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
        if (n < 0)
            return errno == EINVAL ? path : QString(); // EINVAL: no link
        const QByteArray to(target, n);
        const QString step = QFile::decodeName(to);
        if (QFile::encodeName(step) != to)
            return QString();
        path = QDir::isAbsolutePath(step)
                   ? step
                   : path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + step;
    }
    return QString();
}

QStringList sideFilesOf(const QString& database) {
    const QFileInfo info(database);
    QStringList bases;
    const QString resolved = pathLedTo(database);
    if (!resolved.isEmpty())
        bases << resolved;
    const QString literal = QDir::cleanPath(info.absoluteFilePath());
    if (literal != resolved)
        bases << literal;
    QStringList out;
    for (const QString& name : std::as_const(bases))
        for (const char* suffix : SideSuffixes)
            out << name + QLatin1String(suffix);
    return out;
}

void checkSideFiles(const QString& database) {
    for (const QString& side : sideFilesOf(database)) {
        Kind kind = sideFileKind(side, database);
        if (kind == Kind::Missing)
            continue;
        if (kind != Kind::SingleName)
            throw NotAPlainFile(side, kindWords(kind));
        if (!side.endsWith(QLatin1String("-journal")))
            continue;
        const int fd = openSideForReading(side, database, &kind);
        if (fd < 0) {
            if (kind != Kind::Missing)
                throw NotAPlainFile(side, kindWords(kind));
            if (errno == ENOENT)
                continue; // gone meanwhile
            // What it holds cannot be told, nor undone.
            throw UnfinishedChanges(database,
                                    QStringLiteral("%1 cannot be read: %2")
                                        .arg(side, QString::fromLocal8Bit(std::strerror(errno))));
        }
        const bool namesOther = superJournalNamed(fd).has_value();
        // A journal beside no database is undone by nobody.
        const qint64 databaseSize = fileFactsLedTo(database).size; // 0 when none
        try {
            if (!namesOther && databaseSize > 0)
                journalExtent(fd, side, databaseSize);
        } catch (...) {
            letGo(fd);
            throw;
        }
        letGo(fd);
        if (namesOther)
            throw OtherProgramsChanges(side);
    }
}

} // namespace platform::sqlite
