// Delete database killed before each call that changes a file, over a
// database whose log holds a committed row or whose journal a killed writer
// left. Whatever the kill left under the name, a database the user then
// puts there (a backup copied back by the file manager) opens as itself:
// nothing of the deleted file's log or journal is played into it. And the
// next command on the folder leaves no copy of the database behind.

#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "tests/app/data/afterfault.h"
#include "tests/app/data/killhook.h"
#include "tests/support/craft.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <string>

namespace {

using killhook::reads;
using killhook::Suffixes;

enum class Beside { Log, HotJournal };

class KilledDelete : public testsupport::SandboxTest, public ::testing::WithParamInterface<Beside> {
protected:
    QString target() const { return programFolder() + "/Yearly Balance Sheets.mdb"; }

    // A database of the program's form with enough rows to fill pages.
    static void makeDatabase(const QString& file, const QString& tag) {
        valdrix::CreateBalanceSheetDatabase(file);
        QString sql = "BEGIN;";
        for (int firm = 0; firm < 30; ++firm) {
            sql += QString("INSERT INTO tab1 (\"firm's name\", period1, period2) VALUES "
                           "('%1%2', '2001', '2002');")
                       .arg(tag)
                       .arg(firm);
            sql += QString("INSERT INTO tab2 VALUES ('%1%2', '2001', '1000', '300', '200', "
                           "'120', '50', '100', '400', '1000', '200', '300', '10', '40', "
                           "'EURO', '1', '0', '0');")
                       .arg(tag)
                       .arg(firm);
        }
        testsupport::craft(file, sql + "COMMIT;");
    }

    void lay() {
        QDir(programFolder()).removeRecursively();
        QDir().mkpath(programFolder());
        for (const char* suffix : Suffixes)
            QFile::copy(path("templates/target.mdb") + suffix, target() + suffix);
    }

    // Delete database in a child, killed at call `at` (-1: never); the
    // calls it counted when it ended of itself.
    long runKilled(long at) {
        return killhook::runArmed([at] { killhook::arm(killhook::Fault::Kill, at); },
                                  [this] { valdrix::DeleteDatabaseFile(target()); })
            .calls;
    }
};

TEST_P(KilledDelete, ADatabasePutAtTheNameAfterwardsOpensAsItself) {
    QDir().mkpath(path("templates"));
    makeDatabase(path("templates/target.mdb"), "DELETED");
    if (GetParam() == Beside::Log)
        testsupport::leaveWalRows(path("templates/target.mdb"),
                                  "INSERT INTO tab1 (\"firm's name\", period1) VALUES "
                                  "('LOGGED', '2024');"
                                  "UPDATE tab2 SET \"total revenues\" = 'LOGGED'");
    else
        testsupport::leaveHotJournal(path("templates/target.mdb"),
                                     "UPDATE tab2 SET \"total revenues\" = 'DEAD';"
                                     "DELETE FROM tab1 WHERE \"firm's name\" = 'DELETED3'");
    // The user's backup of another database, of the same form.
    makeDatabase(path("templates/backup.mdb"), "BACKUP");
    const QStringList backup = reads(path("templates/backup.mdb"), path("scratch"));

    lay();
    const long whole = runKilled(-1);
    ASSERT_GT(whole, 0);
    ASSERT_FALSE(QFileInfo::exists(target()));

    for (long at = 1; at <= whole; ++at) {
        lay();
        runKilled(at);
        if (QFileInfo::exists(target()))
            continue; // the kill came before the file went: it is as it was
        // The user copies the backup to the name, and opens it.
        ASSERT_TRUE(QFile::copy(path("templates/backup.mdb"), target()));
        QStringList left;
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (QFileInfo::exists(target() + suffix))
                left << QString(suffix);
        const QStringList now = reads(target(), path("scratch"));
        EXPECT_TRUE(now == backup)
            << "killed at call " << at << " of " << whole << ": the deleted file's "
            << left.join(", ").toStdString()
            << " stayed under the name and was played into the backup ("
            << (now.isEmpty() ? std::string("nothing") : now.first().left(80).toStdString()) << ")";
    }
}

// Wherever the kill came, the next run of any command on the folder (the
// making of another database there, then Delete again) removes every file
// the killed run made, the whole copy it makes of a file it deletes
// included: nothing the user deleted stays on disk.
TEST_P(KilledDelete, TheNextRunOnTheFolderLeavesNoCopyOfTheDatabase) {
    QDir().mkpath(path("templates"));
    makeDatabase(path("templates/target.mdb"), "DELETED");
    if (GetParam() == Beside::Log)
        testsupport::leaveWalRows(path("templates/target.mdb"),
                                  "INSERT INTO tab1 (\"firm's name\", period1) VALUES "
                                  "('LOGGED', '2024')");
    else
        testsupport::leaveHotJournal(path("templates/target.mdb"),
                                     "UPDATE tab2 SET \"total revenues\" = 'DEAD'");
    lay();
    const long whole = runKilled(-1);
    ASSERT_GT(whole, 0);

    int left = 0;
    for (long at = 1; at <= whole; ++at) {
        lay();
        runKilled(at);
        const QString other = programFolder() + "/Quarterly Balance Sheets.mdb";
        valdrix::CreateDatabaseFileSafely(other);
        QStringList found = QDir(programFolder()).entryList({".*"}, QDir::Files | QDir::Hidden);
        if (QFileInfo::exists(target()))
            valdrix::DeleteDatabaseFile(target());
        found += QDir(programFolder()).entryList({".*"}, QDir::Files | QDir::Hidden);
        const QStringList now =
            QDir(programFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!found.isEmpty() || now != QStringList{"Quarterly Balance Sheets.mdb"}) {
            ++left;
            ADD_FAILURE() << "killed at call " << at << " of " << whole << ": after the next runs "
                          << (found.isEmpty() ? now : found).join(", ").toStdString() << " stayed";
        }
        QFile::remove(other);
        if (left >= 3)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Every, KilledDelete, ::testing::Values(Beside::Log, Beside::HotJournal),
                         [](const ::testing::TestParamInfo<Beside>& info) {
                             return std::string(info.param == Beside::Log ? "Log" : "HotJournal");
                         });

} // namespace
