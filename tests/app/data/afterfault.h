#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace killhook {

// What lies at a name before a command, as the fault and race sweeps lay it.
enum class State {
    Missing,
    Rollback,        // a database, nothing beside it
    Log,             // in write-ahead-log mode, a committed row only in its log
    HotJournal,      // a write killed half-way: its pages in the file, the old ones in the journal
    HardLinkLog,     // Log, the file having another name elsewhere
    HardLinkJournal, // HotJournal, the same
    // No file, but the journal and log of one deleted by a killed run:
    // played into the next file of the name, they would bring its rows.
    Orphans,
};

const char* name(State s);
bool hardLink(State s);

// The commands the sweeps run, as the database-file windows run them.
enum class Command {
    Create, // Create new database
    Delete, // Delete database
    Import, // a copy from the stick into the program folder
    Export, // a copy from the program folder onto the stick
};

const char* name(Command c);
// Runs the command on `target` (from `source` for a copy).
void run(Command command, const QString& source, const QString& target);

// Makes `file` a database of the program's form with enough rows to fill
// pages, in the state asked for (the other name of a hard link aside). Its
// rows carry the file's base name, so that every file laid so reads apart.
void makeState(State state, const QString& file);

// A database file and the files SQLite keeps beside it.
inline constexpr const char* Suffixes[] = {"", "-journal", "-wal", "-shm"};

// What the next program to open `file` reads there: every table's rows in
// order (row numbers aside, which a copy gives afresh), after SQLite undid a
// journal or played a log. Read from a copy of the file and what lies
// beside it, made in `scratch`, so that the file stays as the fault left it.
QStringList reads(const QString& file, const QString& scratch);

} // namespace killhook

namespace killhook {

// How a run of a command in a child ended.
struct Ending {
    bool killed = false;
    int status = -1; // 0 done, 1 a Failure, 2 anything else
    long calls = 0;  // the calls it counted, when it ended of itself
    std::string message;
};

// Runs `command` in a child process, the hook armed there by `arm` first;
// the test fails when the child does not end within a minute.
Ending runArmed(const std::function<void()>& arm, const std::function<void()>& command);

} // namespace killhook
