/*
 * Helpers for the database fault sweeps: they lay a named file in a journal or log state, run a
 * file command on it in a forked child with a hook armed, and read back what the next program to
 * open it would see. makeState builds a filled balance-sheet database and leaves rows in a
 * write-ahead log or a hot journal. run maps each Command onto a data-file operation. reads dumps
 * every table from a scratch copy, and runArmed reports how the child ended and how many calls it
 * counted.
 */
#include "tests/app/data/afterfault.h"

#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "tests/support/craft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/value/failure.h"
#include "tests/app/data/killhook.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace killhook {

const char* name(State s) {
    switch (s) {
    case State::Missing:
        return "Missing";
    case State::Rollback:
        return "Rollback";
    case State::Log:
        return "Log";
    case State::HotJournal:
        return "HotJournal";
    case State::HardLinkLog:
        return "HardLinkLog";
    case State::HardLinkJournal:
        return "HardLinkJournal";
    case State::Orphans:
        return "Orphans";
    }
    return "";
}

bool hardLink(State s) {
    return s == State::HardLinkLog || s == State::HardLinkJournal;
}

const char* name(Command c) {
    switch (c) {
    case Command::Create:
        return "Create";
    case Command::Delete:
        return "Delete";
    case Command::Import:
        return "Import";
    case Command::Export:
        return "Export";
    }
    return "";
}

// Import and Export both fall to the default branch, and each copies source over target.
void run(Command command, const QString& source, const QString& target) {
    switch (command) {
    case Command::Create:
        valdrix::CreateDatabaseFileSafely(target);
        break;
    case Command::Delete:
        valdrix::DeleteDatabaseFile(target);
        break;
    default:
        valdrix::CopyDatabaseReplacing(source, target);
        break;
    }
}

void makeState(State state, const QString& file) {
    if (state == State::Missing)
        return;
    // The journal of a killed write is set aside while a second database in log mode is built and
    // deleted at the same name. The name then has no file, only that build's log files and the
    // first build's -journal put back.
    if (state == State::Orphans) {
        makeState(State::HotJournal, file);
        ASSERT_TRUE(QFile::rename(file + "-journal", file + ".journal"));
        ASSERT_TRUE(QFile::remove(file));
        makeState(State::Log, file);
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::rename(file + ".journal", file + "-journal"));
        return;
    }
    valdrix::CreateBalanceSheetDatabase(file);
    QString sql = "BEGIN;";
    // Thirty firms, each with one tab1 row and tab2 rows for 2001 and 2002, in one transaction: 90
    // rows, enough to span pages.
    for (int firm = 0; firm < 30; ++firm) {
        sql += QString("INSERT INTO tab1 (\"firm's name\", period1, period2) VALUES "
                       "('FIRM%1', '2001', '2002');")
                   .arg(firm);
        for (const char* period : {"2001", "2002"})
            sql += QString("INSERT INTO tab2 VALUES ('FIRM%1', '%2', '1000', '300', '200', "
                           "'120', '50', '100', '400', '1000', '200', '300', '10', '40', "
                           "'EURO', '1', '0', '0');")
                       .arg(firm)
                       .arg(period);
    }
    testsupport::craft(file, sql + "COMMIT;");
    // What sets this file apart from every other one.
    testsupport::craft(file, "UPDATE tab2 SET \"share graph location\" = '" +
                                 QFileInfo(file).baseName() + "'");
    // Rollback takes the default branch and stays a plain committed file; Missing and Orphans have
    // already returned above.
    switch (state) {
    case State::Log:
    case State::HardLinkLog:
        testsupport::leaveWalRows(
            file, "INSERT INTO tab1 (\"firm's name\", period1) VALUES ('LOGGED', '2024');"
                  "UPDATE tab2 SET \"total revenues\" = '2024' WHERE \"firm's name\" = "
                  "'FIRM7'");
        break;
    case State::HotJournal:
    case State::HardLinkJournal:
        testsupport::leaveHotJournal(file, "UPDATE tab2 SET \"total revenues\" = 'DEAD';"
                                           "DELETE FROM tab1 WHERE \"firm's name\" = 'FIRM3'");
        break;
    default:
        break;
    }
}

QStringList reads(const QString& file, const QString& scratch) {
    if (!QFileInfo::exists(file))
        return {"<no file>"};
    // The scratch folder is wiped first, so a -journal or -wal left by an earlier read cannot be
    // played into this copy.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    const QString copy = scratch + "/copy.db";
    // Each file beside the database is copied under the copy's name with the same suffix, so
    // SQLite finds it as the copy's own journal or log.
    for (const char* suffix : Suffixes) {
        if (QFileInfo::exists(file + suffix))
            QFile::copy(file + suffix, copy + suffix);
    }
    QStringList out;
    const QString check = testsupport::firstValue(copy, "PRAGMA integrity_check");
    if (check != "ok")
        out << "<not whole: " + check + ">";
    sqlite3* db = nullptr;
    // The copy is opened read-write, since undoing a hot journal writes to the database.
    sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                       &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const QString table =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
        out << "table " + table;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").toUtf8(), -1, &st,
                           nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                values << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out << table + ":" + values.join("|");
        }
        sqlite3_finalize(st);
    }
    // A failed step shows up when the statement is finalized. An empty dump (no tables and a
    // passing check) is reported as unreadable too.
    if (sqlite3_finalize(tables) != SQLITE_OK || out.isEmpty())
        out << "<unreadable: " + QString::fromUtf8(sqlite3_errmsg(db)) + ">";
    sqlite3_close(db);
    return out;
}

} // namespace killhook

namespace killhook {

Ending runArmed(const std::function<void()>& arm, const std::function<void()>& command) {
    int up[2];
    if (pipe(up) != 0)
        return {};
    // Output is flushed before fork, so text still buffered in the parent is not written a second
    // time by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(up[0]);
        // The hook is armed in the child only. counted is read before disarm and sent as "calls
        // message", and _exit skips the exit handlers the test process would otherwise run twice.
        arm();
        int status = 0;
        std::string message;
        try {
            command();
        } catch (const platform::Failure& failure) {
            status = 1;
            message = failure.message().toStdString();
        } catch (...) {
            status = 2;
        }
        const long calls = counted();
        disarm();
        const std::string report = std::to_string(calls) + " " + message;
        (void)!write(up[1], report.data(), report.size());
        _exit(status);
    }
    // The parent closes its write end, so read sees end of file once the child exits or is killed.
    close(up[1]);
    Ending run;
    std::string report;
    char buffer[512];
    // Bounded: a child that hangs is a failure, not a test that waits.
    for (pollfd ready{up[0], POLLIN, 0}; poll(&ready, 1, 60000) == 1;) {
        const ssize_t got = read(up[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        report.append(buffer, size_t(got));
    }
    close(up[0]);
    int status = 0;
    pid_t ended = 0;
    // Polls every 5 ms; waited counts milliseconds, so the wait ends after about a minute.
    for (int waited = 0; (ended = waitpid(pid, &status, WNOHANG)) == 0 && waited < 60000;
         waited += 5)
        usleep(5000);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the command did not end within a minute";
        return run;
    }
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Example: a report of "12 disk full" gives 12 calls and the message "disk full". A child
    // killed before writing leaves an empty report, so 0 calls and no message.
    run.calls = std::atol(report.c_str());
    const size_t space = report.find(' ');
    run.message = space == std::string::npos ? "" : report.substr(space + 1);
    return run;
}

} // namespace killhook
