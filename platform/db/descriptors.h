#pragma once

// The descriptors this process has open on database files and the files
// beside them. On Linux, closing any descriptor of a file ends every record
// lock the process holds on it, SQLite's included: SQLite's own opens and
// closes are counted here per file, and the program's own looks at a file
// are kept open while SQLite has that file open. Not part of the folder's
// interface.

#include "platform/db/filekinds.h"
#include "platform/db/heldfolder.h"

#include <QString>

struct stat;

namespace platform::sqlite {

// Opens a file for reading through openRegularFile() (never waiting on a
// named pipe or a device, nothing but a regular file opened) and, unless
// `followLink`, without following a last symbolic link. Gives the
// descriptor when the name is a regular file (with one name only when
// `oneName`), -1 otherwise; `kind` says what it was (Missing when it could
// not be opened at all).
int openForReading(const QString& path, bool followLink, bool oneName, Kind* kind);
// The same for a name in its held folder.
int openForReading(const HeldName& name, bool followLink, bool oneName, Kind* kind);
// The same for a side file of `database`, admitted by sideFileKind() alone
// (else -1, `kind` what it is).
int openSideForReading(const QString& side, const QString& database, Kind* kind);
// The same for a side file in a held folder, judged against the facts of
// the database file (the file a link leads to) as they were taken.
int openSideForReading(const HeldName& side, const FileFacts& database, Kind* kind);
// Ends a descriptor that openForReading() gave. While an SQLite handle of
// this process has the file open, the descriptor is kept instead, for the
// next look at that file, until SQLite closes its last one.
void letGo(int fd);
// Whether an SQLite handle of this process has the file of `fd` open.
bool openedBySqlite(int fd);

// A descriptor let go on every way out (letGo(): never closed from under a
// lock of this process's handles).
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { letGo(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// SQLite's side of the ledger, for the system calls the guard gives its
// file layer (guardvfs.cpp).
namespace ledger {
using CloseCall = int (*)(int);
// The close() that SQLite's file layer had, used for every close here.
void setSystemClose(CloseCall close);
// Notes a descriptor SQLite opened, of the file `st` describes.
void noteSqliteOpen(int fd, const struct stat& st);
// SQLite's close: once its last descriptor of a file goes, the program's
// kept ones go too.
int sqliteClose(int fd);
} // namespace ledger

} // namespace platform::sqlite
