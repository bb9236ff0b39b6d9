/*
 * Checks a database name, resolved into a held folder and leaf, before it is opened, replaced or
 * deleted, and handles the files SQLite keeps beside it. Side files are listed and vetted, and
 * each is tested for removal before removeJournals unlinks any. expectStill compares fresh facts
 * with earlier ones just before acting.
 */
#include "platform/db/checks.h"

#include "platform/db/database.h"
#include "platform/db/descriptors.h"
#include "platform/db/failures.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

void checkDatabaseFile(const HeldName& name) {
    const auto missing = [&] {
        return Failure(QStringLiteral("The database file %1 does not exist").arg(name.shown()));
    };
    if (name.shown().isEmpty())
        throw missing();
    const sqlite::Kind kind = sqlite::kindOf(name.facts());
    switch (kind) {
    case sqlite::Kind::SingleName:
    case sqlite::Kind::HardLink:
        return;
    case sqlite::Kind::Missing:
        throw missing();
    // A link is judged by what it leads to; a refusal names both the link and the kind of its
    // target.
    case sqlite::Kind::SymbolicLink: {
        const sqlite::Kind target = sqlite::kindOf(name.ledTo().facts());
        if (target == sqlite::Kind::SingleName || target == sqlite::Kind::HardLink)
            return;
        if (target == sqlite::Kind::Missing)
            throw missing();
        throw NotAPlainFile(name.shown(),
                            QStringLiteral("a symbolic link to ") + sqlite::kindWords(target),
                            NotAPlainFile::Role::Database);
    }
    default:
        throw NotAPlainFile(name.shown(), sqlite::kindWords(kind), NotAPlainFile::Role::Database);
    }
}

void checkDatabaseFile(const QString& path) {
    checkDatabaseFile(HeldName::resolve(path));
}

bool onReadOnlyMedium(const HeldName& name) {
    struct statvfs medium {};
    // Returns false when the name has no held folder or the query fails, so an unknown medium
    // counts as writable.
    return name.held() && ::fstatvfs(name.folder(), &medium) == 0 &&
           (medium.f_flag & ST_RDONLY) != 0;
}

bool onReadOnlyMedium(const QString& path) {
    return onReadOnlyMedium(HeldName::resolve(path));
}

} // namespace platform

namespace platform::sqlite {

void checkReplaceable(const HeldName& name) {
    const Kind kind = kindOf(name.facts());
    // An absent name, or a link to nothing, can simply take a new file; checkDatabaseFile would
    // refuse both as missing.
    if (kind == Kind::Missing || (kind == Kind::SymbolicLink && !name.ledTo().facts().exists()))
        return;
    checkDatabaseFile(name);
}

QList<HeldName> presentJournals(const HeldName& name) {
    QList<HeldName> present;
    for (const char* suffix : SideSuffixes) {
        HeldName side = name.withSuffix(suffix);
        const Kind kind = sideFileKind(side.facts(), name.ledTo().facts());
        if (kind == Kind::Missing)
            continue;
        // Only a side file of kind SingleName is listed; any other kind that is present is
        // refused.
        if (kind != Kind::SingleName)
            throw NotAPlainFile(side.shown(), kindWords(kind));
        present << side;
    }
    return present;
}

void checkRemovable(const HeldName& name) {
    for (const HeldName& journal : presentJournals(name)) {
        int error = 0;
        // Removing a name needs write access to the folder itself, so that access is tested on the
        // held folder descriptor.
        if (::faccessat(name.folder(), ".", W_OK, 0) != 0) {
            error = errno;
        } else {
            Kind kind = Kind::Missing;
            const Descriptor fd(openSideForReading(journal, name.ledTo().facts(), &kind));
            int flags = 0;
            // An immutable or append-only side file would refuse unlinking, so it is reported as
            // EPERM before anything is removed.
            if (fd.get() >= 0 && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
                error = EPERM;
        }
        if (error != 0)
            throw Failure(QStringLiteral("The file %1 cannot be removed: %2 (the program leaves it "
                                         "and the database as they are)")
                              .arg(journal.shown(), QString::fromLocal8Bit(std::strerror(error))));
    }
}

void removeJournals(const HeldName& name) {
    for (const HeldName& journal : presentJournals(name)) {
        // Unlinked relative to the held folder; a journal that is already gone counts as removed.
        if (::unlinkat(journal.folder(), journal.leaf().constData(), 0) != 0 && errno != ENOENT)
            throw Failure(QStringLiteral("The file %1 cannot be removed: %2")
                              .arg(journal.shown(), QString::fromLocal8Bit(std::strerror(errno))));
    }
}

void expectStill(const HeldName& name, const FileFacts& expected) {
    const FileFacts now = name.factsNow();
    // An expected file must still be the same one, and an expected absence must still be absent.
    if (expected.exists() ? !now.sameFile(expected) : now.exists())
        throw ChangedMeanwhile(name.shown());
}

} // namespace platform::sqlite
