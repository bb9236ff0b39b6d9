#pragma once

// Making hostile database files for tests: straight SQL through SQLite, with
// the schema writable; and seeing that a file stayed as it was. A target
// that includes this links SQLite.

#include "platform/db/database.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline void craft(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, ("PRAGMA writable_schema=ON;" + sql).toUtf8().constData(),
                                nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// SQL that appends text to the schema text of a table: SQLite reads only the
// statement that makes the table and passes over the rest, so the file still
// passes its integrity check.
inline QString schemaTail(const QString& table, const QString& tail) {
    QString quotedTail = tail;
    quotedTail.replace("'", "''");
    return QString("UPDATE sqlite_master SET sql = sql || '%1' WHERE name = '%2';")
        .arg(quotedTail, table);
}

// The first value the query gives, straight from SQLite: "<error>" when it
// fails, "<none>" without a row, "<null>" for NULL. Opened for writing (the
// default), the file is seen as the next program to open it sees it: a
// journal left beside it is played first.
inline QString firstValue(const QString& file, const QString& sql,
                          int flags = SQLITE_OPEN_READWRITE) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
    sqlite3_stmt* st = nullptr;
    QString result = "<error>";
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        result = "<none>";
        if (sqlite3_step(st) == SQLITE_ROW)
            result =
                sqlite3_column_type(st, 0) == SQLITE_NULL
                    ? "<null>"
                    : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

// The SHA-256 of a file's bytes; empty when it cannot be read.
inline QByteArray digest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Leaves the file as a program killed in the middle of a write leaves it:
// the changes of `sql` half made in the file, and beside it the live
// journal that takes them back. The next handle that may write the file
// undoes them; one that plays the journal into another file damages it.
inline void leaveHotJournal(const QString& file, const QString& sql) {
    const QString copy = file + ".crash";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc =
        sqlite3_exec(db, ("BEGIN;" + sql).toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    // The changed pages go into the file, the old ones into the journal.
    EXPECT_EQ(sqlite3_db_cacheflush(db), SQLITE_OK);
    QFile::remove(copy);
    QFile::remove(copy + "-journal");
    EXPECT_TRUE(QFile::copy(file, copy));
    EXPECT_TRUE(QFile::copy(file + "-journal", copy + "-journal"));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The two files as they stood in the middle of the write, nobody's lock
    // on them.
    EXPECT_TRUE(QFile::remove(file));
    EXPECT_TRUE(QFile::rename(copy, file));
    EXPECT_TRUE(QFile::rename(copy + "-journal", file + "-journal"));
}

// The eight bytes that open a rollback journal and close the record with
// which a journal names a super-journal.
inline QByteArray journalMagic() {
    return QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
}

// The record with which a rollback journal names a super-journal (the
// journal of a write over several databases): SQLite reads it from the end
// of a journal it rolls back, then opens the file it names, reads it as a
// list of journals and deletes it. `checksum` false spoils its checksum.
inline QByteArray superJournalRecord(const QByteArray& name, bool checksum = true) {
    const auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    quint32 sum = 0;
    for (const char c : name)
        sum += quint32(qint32(c)); // as SQLite sums them: signed bytes
    return be32(0) + name + be32(quint32(name.size())) + be32(checksum ? sum : sum + 1) +
           journalMagic();
}

// Leaves a sound database with the live journal of a write that changed
// nothing in the end, whose end names `named` as its super-journal: the next
// plain SQLite handle that may write the file rolls it back and deletes
// `named`. The write changes `column` of `table` and back.
inline void leaveSuperJournal(const QString& file, const QString& named,
                              const QString& table = "tab2", const QString& column = "period") {
    leaveHotJournal(file, QString("UPDATE %1 SET %2 = %2 || 'x';"
                                  "UPDATE %1 SET %2 = substr(%2, 1, length(%2) - 1)")
                              .arg(table, column));
    QFile journal(file + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::Append));
    journal.write(superJournalRecord(QFile::encodeName(named)));
}

// A named pipe at path; opening it for reading waits for a writer for ever.
inline void makeFifo(const QString& path) {
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
}

// Commits `sql` in write-ahead-log mode and leaves the committed change in
// the "-wal" beside the file alone, as a program that ended without
// copying it back leaves it: only a reader that plays the log sees it.
inline void leaveWalRows(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, ("PRAGMA journal_mode=WAL;" + sql).toUtf8().constData(),
                                nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    EXPECT_GT(QFileInfo(file + "-wal").size(), 0);
}

// A leftover of the program's own, as a run killed while it made or copied
// a database leaves it: a database carrying the mark of its temporaries.
inline void leaveTemporary(const QString& file) {
    craft(file, QString("PRAGMA application_id=%1; CREATE TABLE tab1 (x TEXT)")
                    .arg(platform::TemporaryMark));
}

// A file of `size` bytes that holds `head` at its start and nothing (a
// hole, no space on the disk) after it; an existing file keeps its bytes.
inline void sparseFile(const QString& file, const QByteArray& head, qint64 size) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    if (!head.isEmpty())
        f.write(head);
    ASSERT_TRUE(f.resize(size)) << file.toStdString();
}

// A file system of its own at `where` (a small tmpfs), gone at the end.
// Only root may make one: ok() says whether it was made.
class Medium {
public:
    Medium(const QString& where, const char* size) : m_where(QFile::encodeName(where)) {
        QDir().mkpath(where);
        m_ok = geteuid() == 0 && ::mount("tmpfs", m_where.constData(), "tmpfs", 0,
                                         (QByteArray("size=") + size).constData()) == 0;
    }
    ~Medium() {
        if (m_ok)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

    bool ok() const { return m_ok; }
    // Mounts it again for reading only, as a write-protected stick.
    bool makeReadOnly() {
        return ::mount("tmpfs", m_where.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_where;
    bool m_ok = false;
};

// A child process that takes a hold on something (`take` says whether it
// could) and keeps it until release() or the end of the object; `end`
// runs in the child once it is released. Derived classes call start() from
// their constructor, so that what the two share may live on its stack.
class HoldingChild {
public:
    HoldingChild() = default;
    ~HoldingChild() { release(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    bool held() const { return m_held; }

    // Ends its hold and waits for it to be gone.
    void release() {
        if (m_pid <= 0)
            return;
        close(m_release); // its read ends
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_held = false;
    }

protected:
    void start(const std::function<bool()>& take, const std::function<void()>& end = {}) {
        int up[2];
        int down[2];
        if (pipe(up) != 0 || pipe(down) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            // Another program shares none of this one's open files.
            for (int inherited = 3; inherited < 1024; ++inherited)
                if (inherited != up[1] && inherited != down[0])
                    close(inherited);
            const char ok = take() ? '1' : '0';
            (void)!write(up[1], &ok, 1);
            char ended = 0;
            (void)!read(down[0], &ended, 1); // ends when the pipe closes
            if (end)
                end();
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        m_release = down[1];
        // Bounded: a child that cannot even start counts as not holding.
        pollfd ready{up[0], POLLIN, 0};
        char ok = '0';
        if (poll(&ready, 1, 30000) == 1)
            (void)!read(up[0], &ok, 1);
        close(up[0]);
        m_held = ok == '1';
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

// Another process that holds a lock on bytes of a file (F_RDLCK or
// F_WRLCK), as SQLite's locks are taken, until release() or the end of the
// object: a program copying a log back into its database, say.
class HeldBytes : public HoldingChild {
public:
    HeldBytes(const QString& file, short type, off_t start, off_t length) {
        const QByteArray name = QFile::encodeName(file);
        HoldingChild::start([&] {
            const int fd = open(name.constData(), type == F_WRLCK ? O_RDWR : O_RDONLY);
            struct flock lock {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            lock.l_start = start;
            lock.l_len = length;
            return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
        });
        EXPECT_TRUE(held()) << "the other process could not lock " << file.toStdString();
    }
};

// Another program that holds a database file: a child process with an
// SQLite handle of its own that has run `begin` (say "BEGIN EXCLUSIVE") and
// keeps what it took until release() or the end of the object. Make it
// while this process has no handle open on the file.
class OtherProgram : public HoldingChild {
public:
    OtherProgram(const QString& file, const QString& begin) {
        sqlite3* db = nullptr;
        start(
            [&] {
                return sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK &&
                       sqlite3_exec(db, begin.toUtf8().constData(), nullptr, nullptr, nullptr) ==
                           SQLITE_OK;
            },
            [&] {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            });
        EXPECT_TRUE(held()) << "the other program could not run " << begin.toStdString();
    }
};

// Another program connected to a database file but idle, as a database
// browser left open is: a child process with an SQLite handle of its own
// (busy wait five seconds) that has run nothing yet, so it holds no lock,
// only its descriptor. commit() has it run its next statements and gives
// SQLite's answer: "ok", or the error. It ends with release() or the end of
// the object.
class IdleProgram {
public:
    explicit IdleProgram(const QString& file) {
        int down[2];
        int up[2];
        if (pipe(down) != 0 || pipe(up) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        const QByteArray name = QFile::encodeName(file);
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            // Another program shares none of this one's open files (a
            // temporary a command holds, say).
            for (int inherited = 3; inherited < 1024; ++inherited)
                if (inherited != down[0] && inherited != up[1])
                    close(inherited);
            sqlite3* db = nullptr;
            const bool ok =
                sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
            sqlite3_busy_timeout(db, 5000);
            send(up[1], ok ? "connected" : sqlite3_errmsg(db));
            QByteArray sql;
            while (receive(down[0], &sql)) {
                char* error = nullptr;
                const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
                send(up[1], rc == SQLITE_OK ? QByteArray("ok") : QByteArray(error ? error : "?"));
                sqlite3_free(error);
            }
            sqlite3_close(db);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        m_to = down[1];
        m_from = up[0];
        QByteArray answer;
        m_connected = receive(m_from, &answer, 30000) && answer == "connected";
        EXPECT_TRUE(m_connected) << "the other program could not connect: " << answer.toStdString();
    }
    ~IdleProgram() { release(); }
    IdleProgram(const IdleProgram&) = delete;
    IdleProgram& operator=(const IdleProgram&) = delete;

    bool connected() const { return m_connected; }

    QString commit(const QString& sql) {
        QByteArray answer = "no answer";
        if (m_pid > 0 && send(m_to, sql.toUtf8()))
            receive(m_from, &answer, 30000);
        return QString::fromUtf8(answer);
    }

    void release() {
        if (m_pid <= 0)
            return;
        close(m_to);
        close(m_from);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    static bool send(int fd, const QByteArray& bytes) {
        const quint32 size = quint32(bytes.size());
        return write(fd, &size, sizeof size) == ssize_t(sizeof size) &&
               write(fd, bytes.constData(), size) == ssize_t(size);
    }
    // Waits `ms` at most for the first byte (-1: for ever).
    static bool receive(int fd, QByteArray* bytes, int ms = -1) {
        pollfd ready{fd, POLLIN, 0};
        quint32 size = 0;
        if (poll(&ready, 1, ms) != 1 || read(fd, &size, sizeof size) != ssize_t(sizeof size))
            return false;
        bytes->resize(int(size));
        for (quint32 got = 0; got < size;) {
            const ssize_t n = read(fd, bytes->data() + got, size - got);
            if (n <= 0)
                return false;
            got += quint32(n);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
    bool m_connected = false;
};

} // namespace testsupport
