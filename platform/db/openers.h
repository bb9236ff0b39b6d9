#pragma once

// Whether another process has a file open, whatever it did with it yet: a
// program connected to a database but idle holds no lock, and only its
// descriptor shows it. Not part of the folder's interface.

#include <sys/types.h>

namespace platform::sqlite {

// Whether a process other than this one has a descriptor open on the file
// (device and inode). Looked up in /proc/<pid>/fd of every process this
// user may look into (all of them for root); the processes of other users
// cannot make a log beside a file in this user's folder, and this
// process's own handles are its own to count.
bool openInAnotherProcess(dev_t device, ino_t inode);

} // namespace platform::sqlite
