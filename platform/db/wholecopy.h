#pragma once

// A database read as a whole: where a write left a journal or a log beside
// it, a private copy of it and of what SQLite would read of that file, made
// whole. Not part of the folder's interface.

#include "platform/db/heldfolder.h"
#include "platform/db/temporaries.h"

#include <QString>

namespace platform::sqlite {

// The bytes this user may still write in the held folder of `name` (as good
// as no limit when the medium does not say).
qint64 roomIn(const HeldName& name);

// A database to be read as a whole. Where a write left a journal or a log
// beside it (or its header asks for one), it and what SQLite would read of
// that file are copied together under its shared lock, and made whole in
// the copy: a reader never writes a file or anything beside it (a file on a
// medium of another may be read-only, or theirs, and what a journal names
// is never to be opened). The copy, a temporary beside the new file, goes
// at the end unless its maker takes it on.
class WholeCopy {
public:
    // Whose the source's shared lock is: taken here, or held by the caller
    // already (a lock at least as strong, or no other program's on it).
    enum class Lock { Take, HeldByCaller };

    // `source` as the user named it (the file a link led to is read);
    // `copy` the name the copy takes when one is needed.
    WholeCopy(const HeldName& source, HeldName copy, Lock lock = Lock::Take);
    WholeCopy(const WholeCopy&) = delete;
    WholeCopy& operator=(const WholeCopy&) = delete;

    // The file to read: the copy when one was made, else the source.
    const HeldName& file() const;
    // Whether a copy was made, and the copy itself (carrying the mark of
    // the program's temporaries): released by a maker that gives it a
    // database's name.
    bool copied() const { return m_copy.made(); }
    Temporary& copy() { return m_copy; }

private:
    void make();
    bool take(int database);
    int openSide(const HeldName& name) const;
    void undoInCopy();

    HeldName m_source;
    Temporary m_copy;
    Lock m_lock;
};

} // namespace platform::sqlite
