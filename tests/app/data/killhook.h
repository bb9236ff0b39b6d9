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

namespace killhook {

enum class Fault { None, Kill, DiskFull };

// Counts from 0 again; call `at` (from 1) meets `fault`.
void arm(Fault fault, long at);
void disarm();
// The calls counted since arm().
long counted();

} // namespace killhook
