/*
 * Makes what SQLite reads at a name one file before the name goes to another file. holdsChanges()
 * looks at the journal and the log beside the file, and settle() acts only when either holds
 * something. It then copies the file whole beside it, holds that copy, waits until no other
 * program has the name open, checks that the name still shows the checked file, and renames the
 * copy over it. The returned Settled gives the facts of the file that now has the name, and the
 * hold on the copy, which the caller keeps.
 */
#include "platform/db/settle.h"

#include "platform/db/checks.h"
#include "platform/db/descriptors.h"
#include "platform/db/sidefiles.h"
#include "platform/db/temporaries.h"
#include "platform/db/wholecopy.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <stdio.h>

namespace platform::sqlite {

namespace {

// Whether SQLite would read anything of what lies beside the file: a
// journal it would undo, or a log holding a commit. Held, so no program
// is writing either.
bool holdsChanges(const HeldName& name) {
    // The file a link leads to, whose journal and log SQLite reads; its size bounds how far the
    // journal may reach.
    const FileFacts database = name.ledTo().facts();
    Kind kind = Kind::Missing;
    const HeldName journalName = name.withSuffix("-journal");
    const Descriptor journal(openSideForReading(journalName, database, &kind));
    if (journal.get() >= 0 && database.exists() &&
        journalExtent(journal.get(), journalName.shown(), database.size) > 0)
        return true;
    const Descriptor log(openSideForReading(name.withSuffix("-wal"), database, &kind));
    // Any frame counts, since the room is unbounded; a log whose extent cannot be read gives no
    // value, which does not compare greater than 0.
    return log.get() >= 0 && logExtent(log.get(), std::numeric_limits<qint64>::max()) > 0;
}

} // namespace

Settled settle(const HeldName& name) {
    Settled settled;
    settled.file = name.facts();
    expectStill(name, settled.file);
    const Kind kind = kindOf(settled.file);
    // A missing name or a link is left as it is, with no copy made.
    if (kind == Kind::Missing || kind == Kind::SymbolicLink || !holdsChanges(name))
        return settled;
    WholeCopy whole(name, Temporary::nameBeside(name).withSuffix("-source"),
                    WholeCopy::Lock::HeldByCaller);
    // No copy made: the name keeps its checked file and no hold is returned.
    if (!whole.copied())
        return settled;
    const HeldName& copy = whole.copy().name();
    settled.held = std::make_unique<HeldFile>(copy);
    // The copy is held before the wait, and the name is checked again after it, so the rename
    // replaces exactly the file that was checked.
    waitUntilClosedElsewhere(name);
    expectStill(name, settled.file);
    // Read while the copy still has its own name; these facts become what the name shows once it
    // is renamed.
    const FileFacts made = copy.factsNow();
    if (::renameat(copy.folder(), copy.leaf().constData(), name.folder(),
                   name.leaf().constData()) != 0)
        throw Failure(QStringLiteral("The file %1 cannot be replaced: %2")
                          .arg(name.shown(), QString::fromLocal8Bit(std::strerror(errno))));
    // The copy now has the name, so the temporary gives it up rather than keeping it as its own.
    whole.copy().release();
    settled.file = made;
    syncFolder(name);
    return settled;
}

} // namespace platform::sqlite
