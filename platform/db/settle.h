#pragma once

// What SQLite reads at a name, made one file before the name goes to
// another file or goes. Not part of the folder's interface.

#include "platform/db/filelock.h"
#include "platform/db/heldfolder.h"

#include <memory>

namespace platform::sqlite {

// A name made one file: the file it shows now (as checked, or the copy
// made whole that took the name), and the hold on that copy, kept until it
// is replaced or deleted in turn.
struct Settled {
    FileFacts file;
    std::unique_ptr<HeldFile> held;
};

// Before a held name is given to another file, what SQLite reads there is
// made one file: where its journal or log still holds changes, the file
// and what SQLite reads of them are copied and made whole beside it, and
// that copy takes the name. The copy holds what the old file and its
// journal or log held, and read with them it still does (the log's frames
// and the journal's pages are what the copy holds already), so at every
// moment the name reads as it did; what lies beside it can then go. A name
// of a file that has others leaves that file as its other names show it.
// The name must still show the file checked (ChangedMeanwhile otherwise).
Settled settle(const HeldName& name);

} // namespace platform::sqlite
