#pragma once

#include <QString>
#include <QStringList>

namespace killhook {

// A database file and the files SQLite keeps beside it.
inline constexpr const char* Suffixes[] = {"", "-journal", "-wal", "-shm"};

// What the next program to open `file` reads there: every table's rows in
// order (row numbers aside, which a copy gives afresh), after SQLite undid a
// journal or played a log. Read from a copy of the file and what lies
// beside it, made in `scratch`, so that the file stays as the fault left it.
QStringList reads(const QString& file, const QString& scratch);

} // namespace killhook
