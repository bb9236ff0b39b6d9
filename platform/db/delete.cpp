// A database file deleted with what lies beside it.

#include "platform/db/checks.h"
#include "platform/db/database.h"
#include "platform/db/filelock.h"
#include "platform/db/settle.h"
#include "platform/db/sidefiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void deleteDatabaseFile(const HeldName& name) {
    checkDatabaseFile(name);
    if (onReadOnlyMedium(name))
        throw ReadOnlyMedium(name.shown(), QStringLiteral("deleted"));
    sqlite::checkSideFiles(name);
    sqlite::checkRemovable(name);
    const sqlite::HeldFile held(name);
    // What lies beside the file goes before it, so that nothing is ever
    // left at the name that SQLite would play into the next file put there
    // (a backup copied back, say). Where the journal or log still holds
    // changes, the file is made whole first, as for a replace by rename:
    // the name then reads the same with or without them. Removing them
    // straight away would leave half-written pages, or a file a checkpoint
    // had half filled, read as the database until the file goes.
    const sqlite::Settled settled = sqlite::settle(name);
    sqlite::removeJournals(name);
    syncFolder(name);
    sqlite::waitUntilClosedElsewhere(name);
    sqlite::expectStill(name, settled.file);
    if (::unlinkat(name.folder(), name.leaf().constData(), 0) != 0)
        throw Failure(QStringLiteral("The file %1 cannot be deleted: %2")
                          .arg(name.shown(), QString::fromLocal8Bit(std::strerror(errno))));
    syncFolder(name);
}

void deleteDatabaseFile(const QString& path) {
    deleteDatabaseFile(HeldName::resolve(path));
}

} // namespace platform
