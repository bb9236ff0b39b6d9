#pragma once

// What a name must be before a command replaces or deletes it, and the
// files SQLite keeps beside it, looked at in its held folder. Not part of
// the folder's interface.

#include "platform/db/heldfolder.h"

#include <QList>

namespace platform::sqlite {

// The name of a database as the program may replace it: none, a file (with
// one name or more), or a symbolic link that led to one or nowhere
// (replaced as a link); a named pipe, a folder, a device or a socket, or a
// link to one, is refused as checkDatabaseFile() refuses it.
void checkReplaceable(const HeldName& name);

// What SQLite keeps beside a file of that name (the name's own, never those
// of a file a link leads to) that is there, each admitted as the file's
// own: anything else there was refused before, or appeared since, and is
// not ours.
QList<HeldName> presentJournals(const HeldName& name);

// Fails, before anything changed, when a file SQLite keeps beside that
// name could not be removed with it: its folder may not be changed, or the
// file may not be (immutable, or append-only).
void checkRemovable(const HeldName& name);

// Removes what SQLite keeps beside a file of that name. Played into a new
// file of the same name, an old journal would bring the old rows back.
void removeJournals(const HeldName& name);

// Fails with ChangedMeanwhile unless the name shows `expected` (or, when
// that is none, still shows none): right before the step that acts on it.
void expectStill(const HeldName& name, const FileFacts& expected);

} // namespace platform::sqlite
