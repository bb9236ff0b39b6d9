#pragma once

// Faults at a chosen file operation of this process: the calls that change
// a file (create, write, truncate, rename, link, remove; a write or
// truncation only of a regular file) are counted while the hook is armed,
// and the chosen one kills the process before it is made (SIGKILL), or
// finds the disk full from then on (every call that would take room fails
// with ENOSPC; removals and renames still work). The calls are those of
// every library in the process, SQLite's and Qt's included: the test
// program defines them, so theirs lead here. A fault is a kill of the
// process, not of the machine: what it wrote stays written, so fsync() and
// fdatasync() return at once in this program.
//
// In place of a fault, an action (armAction): run before the chosen call,
// counting every file operation by name, the looks included (open of any
// kind, stat, lstat, fstatat, statx, access, readlink, realpath, opendir,
// statvfs), beside the calls that change a file. So a test repoints a link
// or swaps a folder at each step of a command. Looks into /proc's own
// files (the search for other programs' open files) are not counted; a
// name that reaches a folder through /proc/self/fd is.

#include <functional>

namespace killhook {

enum class Fault { None, Kill, DiskFull };

// Counts from 0 again; call `at` (from 1) meets `fault`.
void arm(Fault fault, long at);
// Counts every file operation from 0 again; `action` runs before call `at`
// (from 1), its own calls neither counted nor acted on.
void armAction(long at, std::function<void()> action);
void disarm();
// The calls counted since arm().
long counted();

} // namespace killhook
