#pragma once

#include "platform/db/heldfolder.h"

#include <QString>

namespace valdrix {

// The file work of the database-file windows (create, delete, export,
// import), free of any window. Each step fails with platform::Failure.
// Each command resolves the folders of its names once and holds them
// (platform::HeldName): every later step is made in the folder it checked,
// whatever a link on the way or the folder's own name shows meanwhile.
// Each first removes what killed runs of any command left in the folder it
// writes (platform::clearStaleTemporaries).

// Makes a balance-sheet database at path under a temporary name in the same
// folder and gives it its name only once it is complete, so a half-made
// file never carries the name; what an earlier, interrupted run left beside
// it goes first (its own stale temporaries, and the journals of a file of
// that name deleted earlier). Fails when a file of that name exists.
void CreateDatabaseFileSafely(const QString& path);

// Whether two paths lead to the same file (links and "." resolved); for
// resolved names, the files they led to then.
bool IsSameFile(const QString& a, const QString& b);
bool IsSameFile(const platform::HeldName& a, const platform::HeldName& b);

// Writes a compacted copy of source to target. The copy is made under a
// temporary name beside the target and, when complete, written into the
// target or renamed over it (platform::moveDatabaseFile), so an existing
// target survives a failed copy, and a kill at any moment leaves it reading
// as it was or as the copy; what an earlier, interrupted run left beside it
// goes first. An existing target is replaced only once no other program
// holds it or has it open (platform::FileInUse after the usual wait), and
// its journals go with it.
void CopyDatabaseReplacing(const QString& source, const QString& target);
void CopyDatabaseReplacing(const platform::HeldName& source, const platform::HeldName& target);

// Deletes a database file as the delete-database window does: a missing
// file, a folder, or a file without write permission (read-only) fails, so
// does one that another program holds (platform::FileInUse). Its journals
// go with it.
void DeleteDatabaseFile(const QString& path);

} // namespace valdrix
