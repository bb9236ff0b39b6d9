// The database-file windows on files that other programs hold or left half
// written: a live journal never reaches a new file of the same name, a
// file is not replaced or deleted under another program's write, and the
// message names the true cause.

#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "app/data/form2.h"
#include "app/data/form3.h"
#include "platform/db/database.h"
#include "platform/system/locations.h"
#include "tests/app/data/test_dbwindows_fixture.h"
#include "tests/support/craft.h"

#include "ui_form2.h"
#include "ui_form3.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>

#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join("] [").toStdString() << ']';
}

using namespace valdrix;
using platform::ui::Answer;
using testsupport::leaveHotJournal;
using testsupport::OtherProgram;

namespace {

// One value as the next program to open the file sees it (it plays a
// journal left beside it).
QString raw(const QString& file, const QString& sql) {
    return testsupport::firstValue(file, sql);
}

// A database whose tab2 holds `rows` balance sheets of one firm, each with
// its revenues, and tab1 their slots.
void makeDatabase(const QString& file, int rows, const QString& firm = "ACME") {
    CreateBalanceSheetDatabase(file);
    QString sql = "BEGIN;";
    for (int i = 0; i < rows; ++i) {
        sql += QString("INSERT INTO tab2 (\"firm's name\", period, \"total revenues\") "
                       "VALUES ('%1', '%2', '%3');")
                   .arg(firm)
                   .arg(2000 + i)
                   .arg(100 * (i + 1));
        if (i % 40 == 0)
            sql += QString("INSERT INTO tab1 (\"firm's name\") VALUES ('%1');").arg(firm);
        sql += QString("UPDATE tab1 SET period%1 = '%2' WHERE rowid = (SELECT max(rowid) FROM "
                       "tab1);")
                   .arg(i % 40 + 1)
                   .arg(2000 + i);
    }
    testsupport::craft(file, sql + "COMMIT;");
}

// The balance sheets as "firm/period=revenues", in table order.
QString sheets(const QString& file) {
    return raw(file, "SELECT group_concat(\"firm's name\" || '/' || period || '=' || "
                     "\"total revenues\", ',') FROM (SELECT * FROM tab2 ORDER BY rowid)");
}

class JournalTest : public dbwindowstest::DbWindowsTest {
protected:
    QStringList texts() const {
        QStringList out;
        for (const auto& m : script.messages())
            out << m.title + "|" + m.text;
        return out;
    }
    static QStringList besides(const QString& file) {
        QStringList out;
        for (const char* end : {"-journal", "-wal", "-shm"})
            if (QFileInfo::exists(file + end))
                out << end;
        return out;
    }
    QString inUse(const QString& file) const {
        return "Attention|The file " + file + " is in use by another program";
    }
};

// Killed in the middle of a save, the program left a journal beside the
// database; the backup imported over it must open as the backup, not as
// the backup with the old journal played into it.
TEST_F(JournalTest, ImportOverAFileAKilledSaveLeftHalfWritten) {
    const QString target = inProgram(YearlyDatabaseName);
    makeDatabase(target, 40, "OLD");
    leaveHotJournal(target, "UPDATE tab2 SET \"total revenues\" = '0'; DELETE FROM tab1");
    ASSERT_EQ(besides(target), QStringList{"-journal"});
    const QString backup = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
    makeDatabase(backup, 150);
    const QString rows = sheets(backup);

    script.expectMessage(Answer::Yes);
    importFile(backup);
    EXPECT_EQ(script.messages().size(), 1) << texts().join("\n").toStdString();
    EXPECT_TRUE(besides(target).isEmpty()) << besides(target).join(",").toStdString();
    EXPECT_EQ(raw(target, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sheets(target), rows);
}

// The same with the journal of a file on the medium that an export
// replaces.
TEST_F(JournalTest, ExportOntoAFileWithAStaleJournal) {
    const QString source = inProgram(YearlyDatabaseName);
    makeDatabase(source, 150);
    const QString target = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
    makeDatabase(target, 53, "OLD");
    leaveHotJournal(target, "DELETE FROM tab2");
    script.expectMessage(Answer::Yes);
    exportFile(source);
    EXPECT_EQ(script.messages().size(), 1) << texts().join("\n").toStdString();
    EXPECT_TRUE(besides(target).isEmpty());
    EXPECT_EQ(raw(target, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sheets(target), sheets(source));
}

// A file whose last write never ended is exported as it was committed (the
// half-made write undone), not refused as a missing floppy disk.
TEST_F(JournalTest, ExportOfAFileAKilledSaveLeftHalfWritten) {
    const QString source = inProgram(YearlyDatabaseName);
    makeDatabase(source, 60);
    const QString committed = sheets(source);
    leaveHotJournal(source, "UPDATE tab2 SET \"total revenues\" = 'half'");
    medium();
    exportFile(source);
    EXPECT_TRUE(script.messages().isEmpty()) << texts().join("\n").toStdString();
    const QString target = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
    EXPECT_EQ(sheets(target), committed);
    EXPECT_EQ(sheets(source), committed);
}

// Deleting a database takes its journal along: a database made later under
// the same name starts empty.
TEST_F(JournalTest, ADeletedFileLeavesNoJournalForTheNextOneOfItsName) {
    const QString victim = inProgram(YearlyDatabaseName);
    makeDatabase(victim, 15);
    leaveHotJournal(victim, "DELETE FROM tab2");
    Form3& w = form3().get();
    w.Form_Activate();
    script.setNextFileName(victim);
    w.ui().Command1->click();
    script.expectMessage(Answer::Yes);
    w.ui().Command2->click();
    EXPECT_EQ(script.messages().size(), 1) << texts().join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_TRUE(besides(victim).isEmpty());

    // A journal left by some other deleted file of the name goes as well.
    QFile stale(victim + "-journal");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(4096, '\x01'));
    stale.close();
    form3().unload();
    Form2& create = form2().get();
    create.Form_Activate();
    create.ui().Command2->click();
    EXPECT_EQ(raw(victim, "SELECT count(*) FROM tab2"), "0");
    EXPECT_EQ(raw(victim, "PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(besides(victim).isEmpty());
}

// Another program writing the file: replacing or deleting it waits for its
// lock, then says the file is in use and leaves it (and the other
// program's work) as it was.
TEST_F(JournalTest, AFileAnotherProgramWritesIsNeitherReplacedNorDeleted) {
    const QString target = inProgram(YearlyDatabaseName);
    makeDatabase(target, 5);
    const QString rows = sheets(target);
    const QString backup = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
    makeDatabase(backup, 9, "NEW");
    {
        OtherProgram writer(target, "BEGIN IMMEDIATE; UPDATE tab2 SET period = 'theirs'");
        ASSERT_TRUE(writer.held());
        script.expectMessage(Answer::Yes);
        script.expectMessage(Answer::Ok);
        importFile(backup);
        EXPECT_EQ(texts(), (QStringList{"Attention|This database exists already, replace the "
                                        "existing database ?\n\n" +
                                            target,
                                        inUse(target)}));

        script.clear();
        Form3& w = form3().get();
        w.Form_Activate();
        script.setNextFileName(target);
        w.ui().Command1->click();
        script.expectMessage(Answer::Yes);
        script.expectMessage(Answer::Ok);
        w.ui().Command2->click();
        EXPECT_EQ(texts(), (QStringList{"Attention|Delete this database ?", inUse(target)}));
        EXPECT_TRUE(QFileInfo::exists(target));
    }
    EXPECT_EQ(sheets(target), rows);
    EXPECT_EQ(QDir(programFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Yearly Balance Sheets.mdb"});
}

// A source that another program holds while writing it out cannot even be
// read: the export says so.
TEST_F(JournalTest, ExportOfAFileAnotherProgramHoldsSaysItIsInUse) {
    const QString source = inProgram(YearlyDatabaseName);
    makeDatabase(source, 5);
    OtherProgram holder(source, "BEGIN EXCLUSIVE");
    ASSERT_TRUE(holder.held());
    medium();
    script.expectMessage(Answer::Ok);
    exportFile(source);
    EXPECT_EQ(texts(), QStringList{inUse(source)});
    EXPECT_TRUE(QDir(medium()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Another run of the program at work: a child process that made the
// temporary `name` as every run makes its own (held by it while it lives)
// and keeps it until release() or the end of the object.
class LiveRun : public testsupport::HoldingChild {
public:
    explicit LiveRun(const QString& name) {
        const QString scratch = name + ".template";
        testsupport::leaveTemporary(scratch);
        QFile source(scratch);
        const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
        QFile::remove(scratch);
        start([&] {
            // Left to the end of the process, as a run that is killed leaves it.
            auto* made = new platform::Temporary(platform::HeldName::resolve(name));
            return made->make(
                0600, [&](int fd) { (void)!::write(fd, bytes.constData(), size_t(bytes.size())); });
        });
        EXPECT_TRUE(held()) << "the other run could not make " << name.toStdString();
    }
};

// Only the program's own leftovers of a killed run go, whatever target they
// were made for: the name must match exactly, the file be ours (by what it
// holds and by its owner), and neither a live run's nor locked by another
// program. Fresh or old, a leftover goes at once; a live run's stays until
// the run ends, and goes with the next command on the folder then.
TEST_F(JournalTest, StaleTemporariesThatMayBeInUseStay) {
    const QString where = path("target");
    QDir().mkpath(where);
    const QString target = where + "/Yearly Balance Sheets.mdb";
    const QString old = ".Yearly Balance Sheets.mdb.0123abcd.part";
    const QString newline = ".Yearly Balance Sheets.mdb.0123abce.part\n";
    const QString fresh = ".Yearly Balance Sheets.mdb.0123abcf.part";
    const QString otherTarget = ".Quarterly Balance Sheets.mdb.0123abcf.part-source";
    const QString locked = ".Yearly Balance Sheets.mdb.01234567.part";
    const QString foreign = ".Yearly Balance Sheets.mdb.89abcdef.part";
    const QString live = ".Yearly Balance Sheets.mdb.76543210.part";
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3 * 3600);
    // Each is ours by what it holds: only its name, owner, lock or live
    // run keeps it.
    for (const QString& name : {old, newline, fresh, otherTarget, foreign}) {
        testsupport::leaveTemporary(where + "/" + name);
        QFile f(where + "/" + name);
        if (name != fresh) {
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) &&
                        f.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }
    // Another program's copy in progress: a database it keeps locked.
    testsupport::leaveTemporary(where + "/" + locked);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(QFile::encodeName(where + "/" + foreign).constData(), 65534, 65534), 0);
    }
    OtherProgram copying(where + "/" + locked, "BEGIN IMMEDIATE");
    ASSERT_TRUE(copying.held());
    LiveRun running(where + "/" + live);

    CreateDatabaseFileSafely(target);

    QStringList left = QDir(where).entryList(QDir::Files | QDir::Hidden);
    QStringList expected = {newline, live, locked, "Yearly Balance Sheets.mdb"};
    if (root)
        expected << foreign;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);

    // The run ends (as a killed one does): the next command takes its
    // leftover.
    running.release();
    DeleteDatabaseFile(target);
    left = QDir(where).entryList(QDir::Files | QDir::Hidden);
    expected.removeAll(live);
    expected.removeAll("Yearly Balance Sheets.mdb");
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

// A named pipe or a device named like a temporary, a plain "-journal" of
// its name beside it: the clear-up of stale temporaries never opens it (a
// device's open may act, a pipe's writer sees a reader come).
TEST_F(JournalTest, NoPipeOrDeviceNamedLikeATemporaryIsOpened) {
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "a device" : "a named pipe");
        if (device && ::geteuid() != 0)
            continue;
        const QString target = path(device ? "Device.mdb" : "Yearly.mdb");
        const QString odd =
            path(device ? ".Device.mdb.0123abcd.part" : ".Yearly.mdb.0123abcd.part");
        const QByteArray name = QFile::encodeName(odd);
        ASSERT_EQ(device ? ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3))
                         : ::mkfifo(name.constData(), 0600),
                  0);
        {
            QFile journal(odd + "-journal");
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
            journal.write("old");
        }
        const int watch = ::inotify_init1(IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, name.constData(), IN_OPEN), 0);
        CreateDatabaseFileSafely(target);
        char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        ::close(watch);
        EXPECT_LE(got, 0) << "it was opened";
        EXPECT_TRUE(QFileInfo::exists(target));
        EXPECT_TRUE(QFileInfo::exists(odd));
    }
}

// A temporary is named after its target whatever the target's name holds
// ("%2" too), so that a leftover of a killed run is found and cleared.
TEST_F(JournalTest, ATemporaryIsNamedAfterItsTargetWhateverItsName) {
    const QString source = path("source.mdb");
    platform::createDatabase(source, {{"t", {"name", "n"}}});
    testsupport::leaveWalRows(source, "INSERT INTO t VALUES ('a', '1')");
    const QString target = path("growth 10%2 more.mdb");
    // Every name made in the folder while the copy runs.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(path("")).constData(),
                                  IN_CREATE | IN_MOVED_TO),
              0);
    CopyDatabaseReplacing(source, target);
    QStringList seen;
    alignas(inotify_event) char events[1 << 16];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (const char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const QString name = QFile::decodeName(event->len ? event->name : "");
            if (name.contains(".part"))
                seen << name;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    ASSERT_FALSE(seen.isEmpty());
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        "\\." + QRegularExpression::escape("growth 10%2 more.mdb") + "\\.[0-9a-f]{8}\\.part.*"));
    for (const QString& name : std::as_const(seen))
        EXPECT_TRUE(expected.match(name).hasMatch()) << name.toStdString();
}

} // namespace
