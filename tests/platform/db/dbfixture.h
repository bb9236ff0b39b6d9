#pragma once

#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "tests/support/craft.h"
#include "tests/support/sandbox.h"

#include <QFile>
#include <QStringList>

#include <functional>
#include <string>

#include <sqlite3.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// The message of the failure `step` throws; "no failure" when none.
inline std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const platform::Failure& failure) {
        return failure.message().toStdString();
    }
    return "no failure";
}

// A sandbox with a small database: "t" ("name", "n") and a table whose
// name and columns carry quotes.
class DbTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        file = path("test.mdb");
        platform::createDatabase(file,
                                 {{"t", {"name", "n"}}, {"it's \"x\"", {"firm's name", "a\"b"}}});
        cn.setConnectionString(platform::Connection::prefix() + file);
    }

    void TearDown() override {
        releaseLock();
        // The sandbox's own cleanup cannot name what is in such a folder.
        if (!otherBytes.isEmpty()) {
            if (DIR* d = ::opendir(otherBytes.constData())) {
                while (const dirent* e = ::readdir(d))
                    ::unlinkat(::dirfd(d), e->d_name, 0);
                ::closedir(d);
            }
            ::rmdir(otherBytes.constData());
        }
        SandboxTest::TearDown();
    }

    // A folder whose name is in other bytes than UTF-8 (a disk from an older
    // system, say), reached through the link "books" that names it as text:
    // the link's path. SQLite names the files in it by the folder's bytes.
    QString folderNamedInOtherBytes() {
        otherBytes = QFile::encodeName(sandbox()) + "/Gesch\xe4"
                                                    "ft";
        EXPECT_EQ(::mkdir(otherBytes.constData(), 0700), 0);
        const QString books = path("books");
        EXPECT_EQ(::symlink(otherBytes.constData(), QFile::encodeName(books).constData()), 0);
        return books;
    }

    // Another program's hold on the file: a handle of its own that has run
    // `begin` ("BEGIN IMMEDIATE" to write, "BEGIN EXCLUSIVE" to write it out).
    sqlite3* holdLock(const char* begin) {
        releaseLock();
        EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &holder), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(holder, begin, nullptr, nullptr, nullptr), SQLITE_OK) << begin;
        return holder;
    }
    void releaseLock() {
        if (!holder)
            return;
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        holder = nullptr;
    }

    // Appends rows through a recordset, committing each (opening the
    // connection for it when it is closed).
    void addRows(const QStringList& names) {
        const bool wasOpen = cn.isOpen();
        if (!wasOpen)
            cn.open();
        platform::Recordset rs;
        rs.open("t", cn);
        for (const QString& name : names) {
            rs.addNew();
            rs.setValue("name", name);
            rs.update();
        }
        rs.close();
        if (!wasOpen)
            cn.close();
    }

    // Every "name" of "t", in scan order.
    QStringList scanNames(const QString& table = "t", const QString& column = "name") {
        const bool wasOpen = cn.isOpen();
        if (!wasOpen)
            cn.open();
        QStringList names;
        platform::Recordset rs;
        rs.open(table, cn, platform::LockMode::Read);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            names << rs.value(column);
        rs.close();
        if (!wasOpen)
            cn.close();
        return names;
    }

    static QByteArray digest(const QString& name) { return testsupport::digest(name); }

    // One value straight from SQLite, to check what the file holds.
    static QString rawValue(const QString& file, const QString& sql) {
        return testsupport::firstValue(file, sql, SQLITE_OPEN_READONLY);
    }

    QString file;
    platform::Connection cn;
    sqlite3* holder = nullptr;
    QByteArray otherBytes;
};
