#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace cabtools {

// Writes a cabinet holding the files under their bare names, in order, with
// MSZIP compression (or none). Each file must be a regular file itself (no
// link, no named pipe: see fileops::openToRead). An executable file is
// marked so, and the mark comes back on extraction. The cabinet appears only
// when complete: it is written into a fresh temporary ".NAME-XXXXXX" beside
// it, which is renamed onto it; what lies at any other name is never
// opened. Throws std::runtime_error.
void makeCabinet(const QString& cabinetPath, const QStringList& files, bool compress);

// The destination folder could not be written: `noRoom` when its disk (or
// the user's quota there) is full.
class WriteError : public std::runtime_error {
public:
    WriteError(const std::string& what, bool noRoom) : std::runtime_error(what), noRoom(noRoom) {}
    bool noRoom;
};

// Extracts the files of a cabinet whose names match the pattern ("*" for
// all) flat into a folder, under their bare names: a stored folder part or
// ".." never leads out of the folder. A file appears under its name only
// when it came out whole (every block it spans passed its checksum, and it
// has the size the cabinet gives it); one that did not is never left there,
// and is named in `failed` with the reason ("name: why"). So is a member
// without a name of its own (".", "..", "", "dir/"), and every member of a
// name stored more than once: none of them is written. Returns the names
// written. Throws WriteError when the folder cannot be written, and
// std::runtime_error when the cabinet cannot be read at all, or is not a
// regular file itself (no link is followed, and a named pipe is refused
// before it can block).
QStringList extractCabinet(const QString& cabinetPath, const QString& pattern,
                           const QString& folder, QStringList* failed = nullptr);

} // namespace cabtools
