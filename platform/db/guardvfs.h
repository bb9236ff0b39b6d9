#pragma once

// The VFS through which every SQLite handle of the program opens its files,
// and what it refused. Not part of the folder's interface.

namespace platform::sqlite {

// The name of the VFS through which every handle of the program opens its
// files, registered on first use. Beside the checks of checkSideFiles(),
// and whatever appears between a check and an open, it refuses: to open a
// super-journal; to delete any file but the journal or log of a database it
// opened; to open, in this process, anything SQLite asks for that is not a
// regular file (links not followed, named pipes never waited on), or a
// journal, log or shared memory that sideFileKind() does not admit, or a
// journal naming a super-journal or larger than one of its database could
// be.
const char* guardedVfs();

// Throws the failure for the last file the guard refused on this thread,
// if there is one, and forgets it; clearRefusal() only forgets it.
void throwRefusal();
void clearRefusal();

} // namespace platform::sqlite
