#pragma once

// The files a command makes beside its target while it works: a new
// database or a copy under a hidden name of its own, and the private copy
// of a file made whole ("-source"). Each is the program's by what it holds
// (the mark below) and held by the run that made it for as long as it
// lives: a lock of its own open file description, which ends with the
// process. So the next run of any command in that folder tells a killed
// run's leftover from a live run's at once, and removes it.

#include "platform/db/heldfolder.h"

#include <QString>
#include <QtGlobal>

#include <functional>

#include <sys/types.h>

namespace platform {

// The mark (SQLite's application id) in the header of every file the
// program makes beside a database until the file is whole: so a later run
// knows a leftover of a killed one for its own by what it holds, not by its
// name. Whole files carry none.
constexpr quint32 TemporaryMark = 0x76647874;

// A file of the program's own under a name in a held folder, made whole
// before it has the name; removed, with what SQLite made beside it, when
// the object ends unless it took a database's name meanwhile.
class Temporary {
public:
    // A hidden name beside `target`, ".<name>.<8 hex digits>.part", that no
    // file has, nor "-source" after it, nor any file SQLite would keep
    // beside either.
    static HeldName nameBeside(const HeldName& target);

    // The file of that name, not made yet.
    explicit Temporary(HeldName name);
    ~Temporary();
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    const HeldName& name() const { return m_name; }
    bool made() const { return m_made; }

    // Makes the file, never one that is there already, with what `fill`
    // writes into the descriptor it is given: written unnamed in its folder
    // and held, then given its name once whole (see sqlite::makeWhole()).
    // False, errno set, when it cannot be made; what `fill` throws passes.
    bool make(mode_t mode, const std::function<void(int)>& fill);
    // A file of that name made by the caller, the program's until released.
    void adopt();
    // The file has a database's name now, or is gone: it is not removed.
    void release();
    // Removes the file and what SQLite made beside it, now: its journal,
    // log and shared memory, but none that lay there before it was made.
    void remove();

private:
    HeldName m_name;
    bool m_made = false;
    int m_hold = -1;            // the descriptor whose lock shows the run alive
    unsigned m_sidesBefore = 0; // the side files there before it was made, a bit each
};

// Whether the name is a regular file of a single name that starts as a
// database carrying TemporaryMark; read without waiting on a pipe or
// following a link.
bool isOurTemporary(const QString& path);
bool isOurTemporary(const HeldName& name);

// Removes what killed runs left in the held folder of `beside`: every
// hidden temporary of the program's form (".<name>.<8 hex digits>.part",
// and that name with "-source"), with the journal, log and shared memory
// SQLite left beside it, once it is a regular file of a single name, this
// user's, ours by what it holds, held by no live run and neither locked
// nor open in another process. Nothing else is opened, and nothing but a
// regular file is.
void clearStaleTemporaries(const HeldName& beside);

} // namespace platform

namespace platform::sqlite {

// Where a database header keeps the application's mark.
constexpr off_t MarkOffset = 68;

// Writes all of `bytes` at `offset`; false, errno set, when it cannot.
bool writeAll(int fd, const char* bytes, qint64 count, qint64 offset);

// Gives a copy of a database, open as `fd`, the mark of the program's
// temporaries.
void markTemporary(int fd);

// Makes the file `name`, never one that is there already, with what `fill`
// writes into the descriptor it is given: so that the file never shows
// under its name without it (a kill leaves it whole or leaves nothing), it
// is written unnamed in its folder and given the name once whole. A file
// system without unnamed files gets it under its name, written at once.
// With `hold`, the file is held for a live run (see Temporary) from before
// it has its name, and the descriptor is handed over in `*hold`. False,
// errno set, when it cannot be made; what `fill` throws passes.
bool makeWhole(const HeldName& name, mode_t mode, const std::function<void(int)>& fill,
               int* hold = nullptr);

} // namespace platform::sqlite
