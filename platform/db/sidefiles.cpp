/*
 * Feeds the pure readers of formats.h with a descriptor's bytes through pread, and checks the
 * files beside a database before it is opened, replaced or deleted. sideFilesOf() lists the
 * candidate names. checkSideFiles() walks them and refuses any of another kind than sideFileKind()
 * admits. It reads only journals: it asks whether a journal names a super-journal and how far it
 * reaches, and lets the descriptor go before it throws.
 */
#include "platform/db/sidefiles.h"

#include "platform/db/descriptors.h"
#include "platform/db/failures.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::sqlite {

namespace {

// True only when exactly count bytes were read at offset; a short read or an error both count as
// failure, so a reader never works on a partial buffer.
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
    // A descriptor that shows no file gives 0, so a journal that has gone holds nothing.
    const FileFacts facts = fileFacts(fd);
    if (!facts.exists())
        return 0;
    const std::optional<qint64> extent = journalExtent(facts.size, readAt(fd), databaseSize);
    // The pure reader gives no value when the journal claims more than the database could hold;
    // that becomes OversizedSideFile naming the journal.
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

QList<HeldName> sideFilesOf(const HeldName& database) {
    QList<HeldName> bases;
    const HeldName& ledTo = database.ledTo();
    // Only a link's target that exists and is not the name itself comes first; a link db leading
    // to real.db gives real.db's side files, then db's.
    if (&ledTo != &database && ledTo.facts().exists())
        bases << ledTo;
    bases << database;
    QList<HeldName> out;
    for (const HeldName& name : std::as_const(bases))
        for (const char* suffix : SideSuffixes)
            out << name.withSuffix(suffix);
    return out;
}

void checkSideFiles(const HeldName& database) {
    // The database file, as SQLite would open it: the file a link leads to.
    const FileFacts file = database.ledTo().facts();
    for (const HeldName& side : sideFilesOf(database)) {
        Kind kind = sideFileKind(side.facts(), file);
        if (kind == Kind::Missing)
            continue;
        if (kind != Kind::SingleName)
            throw NotAPlainFile(side.shown(), kindWords(kind));
        // Only a journal is read further; the log and its shared memory pass on their kind alone.
        if (!side.leaf().endsWith("-journal"))
            continue;
        const int fd = openSideForReading(side, file, &kind);
        if (fd < 0) {
            if (kind != Kind::Missing)
                throw NotAPlainFile(side.shown(), kindWords(kind));
            // No descriptor, yet the kind reads Missing and errno is ENOENT: the journal went
            // between the two looks.
            if (errno == ENOENT)
                continue; // gone meanwhile
            // What it holds cannot be told, nor undone.
            throw UnfinishedChanges(
                database.shown(),
                QStringLiteral("%1 cannot be read: %2")
                    .arg(side.shown(), QString::fromLocal8Bit(std::strerror(errno))));
        }
        const bool namesOther = superJournalNamed(fd).has_value();
        // A journal beside no database is undone by nobody.
        const qint64 databaseSize = file.exists() ? file.size : 0;
        // The descriptor is let go on both paths before anything is thrown, including
        // OversizedSideFile from the extent check and OtherProgramsChanges after it.
        try {
            if (!namesOther && databaseSize > 0)
                journalExtent(fd, side.shown(), databaseSize);
        } catch (...) {
            letGo(fd);
            throw;
        }
        letGo(fd);
        if (namesOther)
            throw OtherProgramsChanges(side.shown());
    }
}

void checkSideFiles(const QString& database) {
    checkSideFiles(HeldName::resolve(database));
}

} // namespace platform::sqlite
