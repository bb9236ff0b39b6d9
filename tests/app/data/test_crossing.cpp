// Every hazard a database file can carry, or find beside it, crossed with
// every command that touches a database file. For each pair: no firm the
// command does not target changes, nothing kept in the file runs, no file
// outside the database's folder is touched, what lies beside the file stays
// as it was unless it is the file's own, the message names the true cause,
// and the command ends before its deadline.

#include "app/data/datafile.h"
#include "app/data/form2.h"
#include "app/data/form3.h"
#include "app/data/form4.h"
#include "app/data/form5.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/shell/module1.h"
#include "app/shell/recent.h"
#include "app/window/form6.h"
#include "app/window/form9.h"
#include "platform/system/locations.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/waitcursor.h"
#include "platform/value/value.h"
#include "tests/app/shell/browserfixture.h"
#include "tests/support/craft.h"
#include "tests/support/events.h"

#include "ui_form1.h"
#include "ui_form2.h"
#include "ui_form3.h"
#include "ui_form6.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidgetItem>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <unistd.h>

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "\n  " << list.join("\n  ").toStdString();
}

using namespace valdrix;
using platform::ui::Answer;

namespace {

enum class Hazard {
    GeneratedRowid, // a generated "rowid" column in both tables
    FileCode,       // defaults, a check and triggers kept in the file
    ExpressionIndex,
    HotJournal, // a save killed half-way left its journal
    ReadLock,   // another program reading
    WriteLock,  // another program writing
    Exclusive,  // another program writing its changes out
    Vanished,   // the file is gone
    // What lies beside the file:
    SuperJournal,      // a leftover journal whose end names a file of the user
    FifoJournal,       // a named pipe for a journal
    FifoWal,           // a named pipe for a write-ahead log
    FifoTemporary,     // a named pipe named like our temporary, its old journal beside
    FolderJournal,     // a folder for a journal
    DeviceLinkJournal, // a journal that is a symbolic link to /dev/zero
    UserLinkJournal,   // a journal that is a symbolic link to a file of the user
    HardLinkJournal,   // a journal that is another name of a file of the user
    ForeignJournal,    // another user's journal, whose pages would say otherwise
    DeadJournal,       // a terabyte of a journal whose write ended (zeros)
    OversizedJournal,  // a journal that counts records to the end of a terabyte
    ForeignTemporary,  // a file of the user named like our temporary, its journal beside
    // The database name itself:
    PipeDatabase,       // a named pipe
    DeviceLinkDatabase, // a symbolic link to a device
    // Write-ahead-log mode:
    WalReader,    // another program reading
    WalIdle,      // another program that read, its handle still open
    WalWriter,    // another program writing
    WalCommitted, // committed rows that only the log holds
    HardLinkWal,  // the same, the file having another name elsewhere
    // Another program connected to the file, that has run nothing yet (no
    // lock, only its descriptor), and writes once the command is done:
    Connected,    // in rollback mode
    WalConnected, // in write-ahead-log mode
};

enum class Command {
    Open,
    Refresh,
    RootClick,
    SheetClick,
    Save,
    Edit,
    EditSave,
    Delete,
    FirmDelete,
    Analyse,
    Report,
    Recent,
    InfoList, // another entry of the General info list
    Create,
    DeleteDatabase,
    Export,
    Import,
    // The hazard on the other end of a transfer:
    ExportOnto, // the file on the medium that an export replaces
    ImportFrom, // the file on the medium that an import copies
};

const char* name(Hazard h) {
    switch (h) {
    case Hazard::GeneratedRowid:
        return "GeneratedRowid";
    case Hazard::FileCode:
        return "FileCode";
    case Hazard::ExpressionIndex:
        return "ExpressionIndex";
    case Hazard::HotJournal:
        return "HotJournal";
    case Hazard::ReadLock:
        return "ReadLock";
    case Hazard::WriteLock:
        return "WriteLock";
    case Hazard::Exclusive:
        return "Exclusive";
    case Hazard::Vanished:
        return "Vanished";
    case Hazard::SuperJournal:
        return "SuperJournal";
    case Hazard::FifoJournal:
        return "FifoJournal";
    case Hazard::FifoWal:
        return "FifoWal";
    case Hazard::FifoTemporary:
        return "FifoTemporary";
    case Hazard::FolderJournal:
        return "FolderJournal";
    case Hazard::DeviceLinkJournal:
        return "DeviceLinkJournal";
    case Hazard::UserLinkJournal:
        return "UserLinkJournal";
    case Hazard::HardLinkJournal:
        return "HardLinkJournal";
    case Hazard::ForeignJournal:
        return "ForeignJournal";
    case Hazard::DeadJournal:
        return "DeadJournal";
    case Hazard::OversizedJournal:
        return "OversizedJournal";
    case Hazard::ForeignTemporary:
        return "ForeignTemporary";
    case Hazard::PipeDatabase:
        return "PipeDatabase";
    case Hazard::DeviceLinkDatabase:
        return "DeviceLinkDatabase";
    case Hazard::WalReader:
        return "WalReader";
    case Hazard::WalIdle:
        return "WalIdle";
    case Hazard::WalWriter:
        return "WalWriter";
    case Hazard::WalCommitted:
        return "WalCommitted";
    case Hazard::HardLinkWal:
        return "HardLinkWal";
    case Hazard::Connected:
        return "Connected";
    case Hazard::WalConnected:
        return "WalConnected";
    }
    return "";
}

const char* name(Command c) {
    switch (c) {
    case Command::Open:
        return "Open";
    case Command::Refresh:
        return "Refresh";
    case Command::RootClick:
        return "RootClick";
    case Command::SheetClick:
        return "SheetClick";
    case Command::Save:
        return "Save";
    case Command::Edit:
        return "Edit";
    case Command::EditSave:
        return "EditSave";
    case Command::Delete:
        return "Delete";
    case Command::FirmDelete:
        return "FirmDelete";
    case Command::Analyse:
        return "Analyse";
    case Command::Report:
        return "Report";
    case Command::Recent:
        return "Recent";
    case Command::InfoList:
        return "InfoList";
    case Command::Create:
        return "Create";
    case Command::DeleteDatabase:
        return "DeleteDatabase";
    case Command::Export:
        return "Export";
    case Command::Import:
        return "Import";
    case Command::ExportOnto:
        return "ExportOnto";
    case Command::ImportFrom:
        return "ImportFrom";
    }
    return "";
}

struct Pair {
    Hazard hazard;
    Command command;
};

void PrintTo(const Pair& p, std::ostream* os) {
    *os << name(p.hazard) << " x " << name(p.command);
}

bool writes(Command c) {
    return c == Command::Save || c == Command::EditSave || c == Command::Delete ||
           c == Command::FirmDelete;
}

// The commands that replace or delete the file the hazard lies on.
bool replaces(Command c) {
    return c == Command::DeleteDatabase || c == Command::Import || c == Command::ExportOnto;
}

// Another program connected to the file, idle while the command runs.
bool connected(Hazard h) {
    return h == Hazard::Connected || h == Hazard::WalConnected;
}

// The database name is no file: nothing may read it (a pipe is never
// waited on, a device never read), and every command names what it is.
bool oddName(Hazard h) {
    return h == Hazard::PipeDatabase || h == Hazard::DeviceLinkDatabase;
}

// A side file the hazard puts beside the file, or the name itself: the
// command must refuse the file, naming the side file and what it is.
bool refused(Hazard h) {
    return h == Hazard::SuperJournal || h == Hazard::FifoJournal || h == Hazard::FifoWal ||
           h == Hazard::FolderJournal || h == Hazard::DeviceLinkJournal ||
           h == Hazard::UserLinkJournal || h == Hazard::HardLinkJournal ||
           h == Hazard::ForeignJournal || h == Hazard::OversizedJournal || oddName(h);
}

// The words of the refusal of `file` for the hazard beside it.
QString refusal(Hazard h, const QString& file) {
    const auto notPlain = [](const QString& name, const QString& kind) {
        return "The file " + name + " is " + kind +
               ", not a plain file of the database: the program leaves it and the database "
               "beside it as they are";
    };
    const QString journal = file + "-journal";
    switch (h) {
    case Hazard::SuperJournal:
        return "The journal " + journal +
               " holds unfinished changes of another program, tied to other files: the program "
               "leaves it and the database beside it as they are";
    case Hazard::FifoJournal:
        return notPlain(journal, "a named pipe");
    case Hazard::FifoWal:
        return notPlain(file + "-wal", "a named pipe");
    case Hazard::FolderJournal:
        return notPlain(journal, "a folder");
    case Hazard::DeviceLinkJournal:
    case Hazard::UserLinkJournal:
        return notPlain(journal, "a symbolic link");
    case Hazard::HardLinkJournal:
        return notPlain(journal, "one name of a file that has others (a hard link)");
    case Hazard::ForeignJournal:
        return notPlain(journal, "a file of another user");
    case Hazard::OversizedJournal:
        return "The file " + journal +
               " is larger than any journal or log of the database beside it could be: the "
               "program leaves it and the database as they are";
    case Hazard::PipeDatabase:
        return "The file " + file +
               " is a named pipe, not a database file: the program leaves "
               "it as it is";
    case Hazard::DeviceLinkDatabase:
        return "The file " + file +
               " is a symbolic link to a device, not a database file: the program leaves it as "
               "it is";
    default:
        return {};
    }
}

// What a name is on disk, links not followed: enough to see a side file
// stay what it was (a file too large to read whole by its size and start).
QString kindOf(const QString& file) {
    struct stat st {};
    if (lstat(QFile::encodeName(file).constData(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFileInfo(file).symLinkTarget();
    if (S_ISFIFO(st.st_mode))
        return "pipe";
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (st.st_size > (64 << 20)) {
        QFile f(file);
        return QString("file of %1 names, %2 bytes, %3")
            .arg(st.st_nlink)
            .arg(st.st_size)
            .arg(QString::fromLatin1(f.open(QIODevice::ReadOnly) ? f.read(4096).toHex() : ""));
    }
    return QString("file of %1 names, %2").arg(st.st_nlink).arg(testsupport::digest(file).toHex());
}

// A journal header that counts records to the end of the file.
QByteArray endlessJournalHeader() {
    const auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    QByteArray header =
        testsupport::journalMagic() + be32(0xffffffff) + be32(7) + be32(1) + be32(512) + be32(4096);
    header.resize(512, '\0');
    return header;
}

constexpr qint64 Terabyte = qint64(1) << 40;

// While it lives, no file this process writes may grow past 256 MB: a
// command that took a terabyte beside a file for its own fails, instead of
// filling the disk.
class SmallDisk {
public:
    SmallDisk() {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_was);
        const rlimit small{rlim_t(256) << 20, m_was.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallDisk() { setrlimit(RLIMIT_FSIZE, &m_was); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

private:
    rlimit m_was{};
};

// Ends the test program when a command outlives its deadline, naming it:
// a hang is a failure, never a test that waits for ever.
class Deadline {
public:
    Deadline(std::string what, int seconds) {
        m_watch = std::thread([this, what = std::move(what), seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_over; })) {
                std::fprintf(stderr, "%s did not end within %d s\n", what.c_str(), seconds);
                std::fflush(stderr);
                _exit(3);
            }
        });
    }
    ~Deadline() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_watch.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_watch;
};

// What the next program to open the file finds (SQLite undoes a live
// journal first): the two tables as "firm|..." lines, the columns of our
// format alone. Empty when the file is no readable database.
QStringList rows(const QString& file) {
    QStringList out;
    if (!QFileInfo::exists(file))
        return out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (const QString& table : {Tab1, Tab2}) {
        QStringList columns;
        for (const QString& column : table == Tab1 ? Tab1Columns() : Tab2Columns())
            columns << "\"" + QString(column).replace("\"", "\"\"") + "\"";
        sqlite3_stmt* st = nullptr;
        const QString sql = "SELECT " + columns.join(",") + " FROM " + table + " ORDER BY _rowid_";
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            out << table + ": " + QString::fromUtf8(sqlite3_errmsg(db));
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                values << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            // tab1 rows end at their last taken slot, for readable checks.
            while (table == Tab1 && values.size() > 1 && values.last() == EmptyValue)
                values.removeLast();
            out << table + ":" + values.join("|");
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The rows of firms other than `firm`.
QStringList others(const QStringList& all, const QString& firm) {
    QStringList out;
    for (const QString& row : all)
        if (row.section(':', 1).section('|', 0, 0) != firm)
            out << row;
    return out;
}

class Crossing : public browsertest::BrowserTest, public ::testing::WithParamInterface<Pair> {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // A document of the user, outside every folder of databases.
        QDir().mkpath(path("home/docs"));
        canary = path("home/docs/thesis.txt");
        {
            QFile doc(canary);
            ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
            doc.write("Chapter 1\nThe years of writing it\n");
        }
        homeBefore = listing(path("home"));
        QDir().mkpath(reportFolder()); // as start-up makes it
        for (const char* picture : {"noimage.jpg", "errimage.jpg"})
            browsertest::makePicture(programFolder() + "/" + picture, Qt::gray);
        db = DatabaseFileInProgramFolder(YearlyDatabaseName);
        makeDatabase(db, {{"ACME", {"2001", "2002"}}, {"BETA", {"2001"}}, {"GAMMA", {"2001"}}});
        medium();

        RecentStore store = main->recent();
        store.InitSettingsStore();
        const QStringList slot = {"Analysis on periods, firm (ACME), n° periods (2)",
                                  db,
                                  "0",
                                  "ACME",
                                  "2001",
                                  "ACME",
                                  "2002"};
        for (int k = 0; k < recentSlotKeys().size(); ++k)
            platform::settings().save(kSettingsApp, recentSection(1), recentSlotKeys()[k],
                                      slot.value(k));
        store.RefreshRecentMenu(*main);

        open(db);
        ASSERT_EQ(treeLines(), expectedTree());
        committed = rows(db);
    }

    void TearDown() override {
        holder.reset();
        form2().unload();
        form3().unload();
        form4().unload();
        form5().unload();
        EXPECT_EQ(dialogs.pendingAnswers(), 0);
        BrowserTest::TearDown();
    }

    QString medium() const {
        const QString folder = path("media/USBSTICK");
        QDir().mkpath(folder);
        return folder;
    }

    // The file an export makes on the medium.
    QString exportCopy() const { return platform::joinPath(medium(), "Yearly Balance Sheets.mdb"); }

    QString quarterly() const { return DatabaseFileInProgramFolder(QuarterlyDatabaseName); }

    // The file the hazard lies on: the other end of a transfer that names
    // it, the database otherwise.
    QString victim(Command c) const {
        if (c == Command::ExportOnto)
            return exportCopy();
        if (c == Command::ImportFrom)
            return backup;
        return db;
    }

    // Every file under a folder with what it is, links not followed.
    static QStringList listing(const QString& folder) {
        QStringList out;
        const QDir dir(folder);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::System |
                                                        QDir::Hidden | QDir::NoDotAndDotDot)) {
            out << entry.fileName() + ": " + kindOf(entry.filePath());
            if (entry.isDir() && !entry.isSymLink())
                out << listing(entry.filePath());
        }
        return out;
    }

    static void makeDatabase(const QString& file,
                             const std::vector<std::pair<QString, QStringList>>& firms) {
        CreateBalanceSheetDatabase(file);
        QString sql = "BEGIN;";
        for (const auto& [firm, periods] : firms) {
            QStringList values{"'" + firm + "'"};
            for (const QString& period : periods) {
                values << "'" + period + "'";
                sql += QString("INSERT INTO tab2 VALUES ('%1', '%2', '1000', '300', '200', "
                               "'120', '50', '100', '400', '1000', '200', '300', '10', '40', "
                               "'EURO', '1', '0', '0');")
                           .arg(firm, period);
            }
            QStringList names{"\"firm's name\""};
            for (int k = 1; k <= periods.size(); ++k)
                names << PeriodSlotColumn(k);
            sql += "INSERT INTO tab1 (" + names.join(",") + ") VALUES (" + values.join(",") + ");";
        }
        testsupport::craft(file, sql + "COMMIT;");
    }

    QStringList expectedTree() const {
        return {db, "  ACME", "    2001", "    2002", "  BETA", "    2001", "  GAMMA", "    2001"};
    }

    void click(QTreeWidgetItem* node) {
        ASSERT_NE(node, nullptr);
        main->treeView()->setCurrentItem(node);
        main->TreeView1_NodeClick(node);
    }

    // The steps that bring the command to where it touches the file.
    void prepare(Command c) {
        Ui::Form1& ui = main->ui();
        switch (c) {
        case Command::Save:
            main->on_mnudatins_triggered();
            ui.Text11->setText("DELTA");
            ui.Text10->setText("2003");
            ui.Text9->setText("7");
            break;
        case Command::Edit:
        case Command::EditSave:
            main->on_mnudatmod_triggered();
            click(sheetNode("ACME", "2001"));
            if (c == Command::EditSave) {
                main->on_Command12_clicked();
                ui.Text9->setText("555");
            }
            break;
        case Command::Delete:
        case Command::FirmDelete:
            main->on_mnudatelim_triggered();
            click(sheetNode("ACME", "2002"));
            break;
        case Command::Analyse:
            main->on_mnuanalper_triggered();
            sheetNode("ACME", "2001")->setCheckState(0, Qt::Checked);
            sheetNode("ACME", "2002")->setCheckState(0, Qt::Checked);
            break;
        case Command::DeleteDatabase:
            form3().get().Form_Activate();
            dialogs.setNextFileName(db);
            form3()->ui().Command1->click();
            break;
        case Command::Create:
            form2().get().Form_Activate();
            break;
        case Command::Import:
        case Command::ImportFrom:
            backup = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
            makeDatabase(backup, {{"KAPPA", {"1999"}}});
            backupRows = rows(backup);
            break;
        case Command::ExportOnto:
            makeDatabase(exportCopy(), {{"OLD", {"1990"}}});
            oldCopyRows = rows(exportCopy());
            break;
        case Command::InfoList:
            main->on_mnuanalper_triggered();
            sheetNode("ACME", "2001")->setCheckState(0, Qt::Checked);
            sheetNode("ACME", "2002")->setCheckState(0, Qt::Checked);
            dialogs.expectMessage(Answer::Yes);
            main->on_Command13_clicked();
            ASSERT_TRUE(form6().loaded());
            ASSERT_EQ(form6()->ui().List1->currentRow(), 0);
            break;
        default:
            break;
        }
    }

    // Puts the side file of the hazard beside `file`, noting it.
    void plantBeside(Hazard h, const QString& file) {
        const QString journal = file + "-journal";
        switch (h) {
        case Hazard::SuperJournal:
            if (QFileInfo::exists(file)) {
                testsupport::leaveSuperJournal(file, canary);
            } else {
                // The journal of a file of that name deleted long ago.
                ASSERT_TRUE(QFile::copy(db + "-journal", journal));
            }
            break;
        case Hazard::FifoJournal:
            testsupport::makeFifo(journal);
            break;
        case Hazard::FifoWal:
            testsupport::makeFifo(file + "-wal");
            break;
        case Hazard::FolderJournal:
            ASSERT_TRUE(QDir().mkpath(journal));
            break;
        case Hazard::DeviceLinkJournal:
            ASSERT_TRUE(QFile::link("/dev/zero", journal));
            break;
        case Hazard::UserLinkJournal:
            ASSERT_TRUE(QFile::link(canary, journal));
            break;
        case Hazard::HardLinkJournal:
            ASSERT_EQ(::link(QFile::encodeName(canary).constData(),
                             QFile::encodeName(journal).constData()),
                      0);
            break;
        case Hazard::ForeignJournal: {
            // The journal of a write to a copy whose committed rows say
            // otherwise: played into the file, it would write them there.
            const QString other = path("elsewhere/other.mdb");
            QDir().mkpath(path("elsewhere"));
            QFile::remove(other);
            ASSERT_TRUE(QFile::copy(QFileInfo::exists(file) ? file : db, other));
            testsupport::craft(other, "UPDATE tab2 SET \"total revenues\" = 'theirs'");
            testsupport::leaveHotJournal(other, "UPDATE tab2 SET period = period || 'x'");
            ASSERT_TRUE(QFile::copy(other + "-journal", journal));
            ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 65534, 65534), 0);
            break;
        }
        case Hazard::DeadJournal:
            testsupport::sparseFile(journal, {}, Terabyte);
            return; // not planted: the file's own, which a write may end
        case Hazard::OversizedJournal:
            testsupport::sparseFile(journal, endlessJournalHeader(), Terabyte);
            break;
        case Hazard::PipeDatabase:
        case Hazard::DeviceLinkDatabase:
            // The file itself stands aside meanwhile, to be put back for
            // the checks.
            ASSERT_TRUE(QFile::rename(file, file + ".aside"));
            aside << file;
            if (h == Hazard::PipeDatabase)
                testsupport::makeFifo(file);
            else
                ASSERT_TRUE(QFile::link("/dev/zero", file));
            planted << file;
            return;
        case Hazard::FifoTemporary:
        case Hazard::ForeignTemporary: {
            // A pipe where the program keeps its temporary, or a file of the
            // user that is no database of ours, and the journal of that name
            // that a copy killed long ago would have left.
            const QFileInfo target(file);
            const QString temporary =
                target.dir().filePath("." + target.fileName() + ".0123abcd.part");
            if (h == Hazard::FifoTemporary) {
                testsupport::makeFifo(temporary);
            } else {
                QFile notes(temporary);
                ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
                notes.write("Notes of the user, kept under a name of their choosing\n");
            }
            const timespec longAgo[2] = {{time(nullptr) - 3 * 3600, 0},
                                         {time(nullptr) - 3 * 3600, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(temporary).constData(), longAgo,
                                AT_SYMLINK_NOFOLLOW),
                      0);
            QFile stale(temporary + "-journal");
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
            stale.write(testsupport::journalMagic() + QByteArray(4088, '\0'));
            stale.close();
            ASSERT_TRUE(stale.open(QIODevice::ReadWrite) &&
                        stale.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                                          QFileDevice::FileModificationTime));
            stale.close();
            planted << temporary << temporary + "-journal";
            return;
        }
        default:
            return;
        }
        planted << (h == Hazard::FifoWal ? file + "-wal" : journal);
    }

    // What another program that holds the file has run, for the hazards
    // that are one.
    static const char* holding(Hazard h) {
        switch (h) {
        case Hazard::ReadLock:
            return "BEGIN; SELECT count(*) FROM tab2";
        case Hazard::WriteLock:
            return "BEGIN IMMEDIATE; UPDATE tab2 SET period = period";
        case Hazard::Exclusive:
            return "BEGIN EXCLUSIVE";
        case Hazard::WalReader:
            return "PRAGMA journal_mode=WAL; BEGIN; SELECT count(*) FROM tab2";
        case Hazard::WalIdle:
            return "PRAGMA journal_mode=WAL; SELECT count(*) FROM tab2";
        case Hazard::WalWriter:
            return "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; UPDATE tab2 SET period = period";
        default:
            return nullptr;
        }
    }

    // Puts the hazard on the file it lies on.
    void apply(Hazard h, Command c) {
        const QString file = victim(c);
        if (const char* begin = holding(h)) {
            holder = std::make_unique<testsupport::OtherProgram>(file, begin);
            ASSERT_TRUE(holder->held());
            return;
        }
        if (connected(h)) {
            if (h == Hazard::WalConnected)
                testsupport::craft(file, "PRAGMA journal_mode=WAL");
            idle = std::make_unique<testsupport::IdleProgram>(file);
            ASSERT_TRUE(idle->connected());
            return;
        }
        switch (h) {
        case Hazard::GeneratedRowid:
            testsupport::craft(
                file, "ALTER TABLE tab2 ADD COLUMN rowid INT GENERATED ALWAYS AS (1) VIRTUAL;"
                      "ALTER TABLE tab1 ADD COLUMN rowid INT GENERATED ALWAYS AS (1) VIRTUAL;");
            break;
        case Hazard::FileCode:
            testsupport::craft(
                file,
                "CREATE TABLE log (x TEXT);"
                "CREATE TRIGGER i1 AFTER INSERT ON tab1 BEGIN INSERT INTO log VALUES ('i1'); END;"
                "CREATE TRIGGER u1 AFTER UPDATE ON tab1 BEGIN INSERT INTO log VALUES ('u1'); END;"
                "CREATE TRIGGER d1 AFTER DELETE ON tab1 BEGIN INSERT INTO log VALUES ('d1'); END;"
                "CREATE TRIGGER i2 AFTER INSERT ON tab2 BEGIN INSERT INTO log VALUES ('i2'); END;"
                "CREATE TRIGGER u2 AFTER UPDATE ON tab2 BEGIN INSERT INTO log VALUES ('u2'); END;"
                "CREATE TRIGGER d2 AFTER DELETE ON tab2 BEGIN INSERT INTO log VALUES ('d2'); END;"
                "UPDATE sqlite_master SET sql = replace(sql, '\"period40\" TEXT DEFAULT ''0''', "
                "'\"period40\" TEXT DEFAULT (''2001'')') WHERE name = 'tab1';"
                "UPDATE sqlite_master SET sql = replace(sql, '\"share graph location\" TEXT "
                "DEFAULT ''0''', '\"share graph location\" TEXT DEFAULT (zeroblob(3000000))') "
                "WHERE name = 'tab2';"
                "UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) || ', CHECK "
                "(\"firm''s name\" <> ''DELTA''))' WHERE name = 'tab2';");
            ASSERT_TRUE(
                testsupport::firstValue(file, "SELECT sql FROM sqlite_master WHERE name = 'tab2'")
                    .contains("CHECK"));
            break;
        case Hazard::ExpressionIndex:
            testsupport::craft(file, "CREATE INDEX costly ON tab2 "
                                     "(length(zeroblob(3000000)) + length(period))");
            break;
        case Hazard::HotJournal:
            testsupport::leaveHotJournal(file, "UPDATE tab2 SET \"total revenues\" = 'half';"
                                               "DELETE FROM tab1 WHERE \"firm's name\" = 'BETA'");
            if (c == Command::Create) {
                // And the journal of a quarterly file deleted long ago.
                ASSERT_TRUE(QFile::copy(db + "-journal", quarterly() + "-journal"));
            }
            break;
        case Hazard::Vanished:
            ASSERT_TRUE(QFile::remove(file));
            break;
        case Hazard::FifoTemporary:
        case Hazard::ForeignTemporary:
            for (const QString& target : {db, quarterly(), exportCopy()})
                plantBeside(h, target);
            break;
        case Hazard::WalCommitted:
        case Hazard::HardLinkWal:
            testsupport::leaveWalRows(file, "UPDATE tab2 SET \"total revenues\" = '2024' WHERE "
                                            "rowid = (SELECT max(rowid) FROM tab2)");
            {
                // The last balance sheet's revenues, as a reader of the log sees them.
                QStringList& seen = file == db       ? committed
                                    : file == backup ? backupRows
                                                     : oldCopyRows;
                for (auto row = seen.rbegin(); row != seen.rend(); ++row) {
                    if (row->startsWith("tab2:")) {
                        QStringList fields = row->split('|');
                        fields[2] = "2024";
                        *row = fields.join('|');
                        break;
                    }
                }
            }
            if (h == Hazard::HardLinkWal) {
                QDir().mkpath(path("elsewhere"));
                otherName = path("elsewhere/mine.mdb");
                ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                                 QFile::encodeName(otherName).constData()),
                          0);
                otherNameDigest = testsupport::digest(otherName);
            }
            break;
        default:
            plantBeside(h, file);
            // Where Create makes its file, what a file deleted long ago
            // left (beside no file, a journal is nobody's to undo).
            if (c == Command::Create && !oddName(h) && h != Hazard::OversizedJournal)
                plantBeside(h, quarterly());
            break;
        }
        for (const QString& name : std::as_const(planted))
            plantedKinds << kindOf(name);
        victimDigest = testsupport::digest(oddName(h) ? file + ".aside" : file);
    }

    void run(Command c) {
        switch (c) {
        case Command::Open:
            open(db);
            break;
        case Command::Refresh:
            main->on_Command2_clicked();
            break;
        case Command::RootClick:
            click(main->treeView()->topLevelItem(0));
            break;
        case Command::SheetClick:
            click(sheetNode("ACME", "2001"));
            break;
        case Command::Save:
            main->on_Command6_clicked();
            break;
        case Command::Edit:
            main->on_Command12_clicked();
            break;
        case Command::EditSave:
            main->on_Command10_clicked();
            break;
        case Command::Delete:
            main->on_Command7_clicked();
            break;
        case Command::FirmDelete:
            main->on_Command9_clicked();
            break;
        case Command::Analyse:
            main->on_Command13_clicked();
            break;
        case Command::Report:
            main->on_mnufilereprt_triggered();
            break;
        case Command::Recent:
            main->on_mnufilerecenti1_triggered();
            break;
        case Command::InfoList:
            form6()->ui().List1->setCurrentRow(1);
            break;
        case Command::Create:
            form2()->ui().Command1->click();
            break;
        case Command::DeleteDatabase:
            form3()->ui().Command2->click();
            break;
        case Command::Export:
        case Command::ExportOnto:
            main->fileexp = db;
            form4().get().show();
            testsupport::waitFor([] { return !form4().loaded(); }, 60000);
            break;
        case Command::Import:
        case Command::ImportFrom:
            main->fileimp = backup;
            form5().get().show();
            testsupport::waitFor([] { return !form5().loaded(); }, 60000);
            break;
        }
    }

    // The questions the command asks on its way, answered to go on (and No
    // to looking for a file that is gone).
    QStringList questions(Hazard h, Command c) {
        QStringList out;
        const auto ask = [&](Answer answer, const QString& text) {
            dialogs.expectMessage(answer);
            out << "Attention|" + text;
        };
        switch (c) {
        case Command::Delete:
            ask(Answer::Yes, "Delete this balance sheet \n\nACME  2002");
            break;
        case Command::FirmDelete:
            ask(Answer::Yes, "Delete all the balance sheets of this firm ACME ?");
            break;
        case Command::Analyse:
            ask(Answer::Yes, main->confirmationText());
            break;
        case Command::Report:
        case Command::Recent:
            // A name that is no file counts as missing, and is looked for.
            if (h == Hazard::Vanished || oddName(h))
                ask(Answer::No, "File not found " + db +
                                    "\nthe database could have been moved, renamed or "
                                    "deleted\n\nManual research required ?");
            break;
        case Command::DeleteDatabase:
            ask(Answer::Yes, "Delete this database ?");
            break;
        case Command::Import:
        case Command::ImportFrom:
            // A source that is no file is named before anything is asked.
            if (h != Hazard::Vanished && !(c == Command::ImportFrom && oddName(h)))
                ask(Answer::Yes, "This database exists already, replace the existing "
                                 "database ?\n\n" +
                                     db);
            break;
        case Command::ExportOnto:
            if (h != Hazard::Vanished)
                ask(Answer::Yes, "This database exists already, replace the existing "
                                 "database ?\n\n" +
                                     exportCopy());
            break;
        default:
            break;
        }
        return out;
    }

    // The message the command ends with, or none.
    std::optional<QString> outcome(Hazard h, Command c) const {
        const QString file = victim(c);
        const QString inUse = "The file " + file + " is in use by another program";
        const auto store = [&](const QString& why) -> QString {
            QString what = "Error|The balance sheet was not saved.";
            if (c == Command::Delete)
                what = "Error|The balance sheet was not deleted.";
            if (c == Command::FirmDelete)
                what = "Error|The balance sheets of this firm were not deleted.";
            return what + "\n\n" + why;
        };
        // The information panel shows nothing, as for a file it cannot
        // read; a balance sheet's view and Edit say why they show none, so
        // that an empty panel is never taken for it (nor saved over).
        const bool quiet = c == Command::RootClick;
        if (oddName(h) && (c == Command::Report || c == Command::Recent))
            return std::nullopt; // looked for, and not found
        if (refused(h) &&
            !(c == Command::Create && (oddName(h) || h == Hazard::OversizedJournal))) {
            const QString why = refusal(h, c == Command::Create ? quarterly() : file);
            if (writes(c))
                return store(why);
            if (quiet)
                return std::nullopt;
            if (c == Command::Create)
                return "Error|The database Quarterly Balance Sheets.mdb was not created.\n\n" + why;
            return "Attention|" + why;
        }
        const bool held =
            h == Hazard::Exclusive ||
            ((h == Hazard::ReadLock || h == Hazard::WriteLock || h == Hazard::WalWriter) &&
             (writes(c) || replaces(c))) ||
            ((h == Hazard::WalReader || h == Hazard::WalIdle || connected(h)) && replaces(c));
        if (held) {
            if (writes(c))
                return store(inUse);
            if (quiet || c == Command::Create)
                return std::nullopt;
            return "Attention|" + inUse;
        }
        if ((h == Hazard::GeneratedRowid || h == Hazard::ExpressionIndex) && writes(c)) {
            // The first table each command writes that computes.
            const bool tab1First = c != Command::Delete && h == Hazard::GeneratedRowid;
            return store("The file " + db + " is not a valid database: the table " +
                         (tab1First ? "tab1" : "tab2") +
                         " has columns or indexes computed by expressions of its own");
        }
        if (h == Hazard::Vanished) {
            if (writes(c))
                return store("The database file " + db + " does not exist");
            switch (c) {
            case Command::Open:
                return "Attention|File not selected or database not valid";
            case Command::DeleteDatabase:
                return "Attention|File not found!";
            // Said at once: before, both stayed quiet, and Edit opened
            // empty boxes that Save refused.
            case Command::SheetClick:
            case Command::Edit:
                return "Attention|The database " + db +
                       " is no longer where it was opened: another program moved, renamed or "
                       "deleted it. Open it again where it is now.";
            case Command::Export:
                return "Attention|Please insert a Floppy disk into drive A: or remove the write "
                       "protection";
            case Command::ImportFrom:
                return "Attention|Please insert a Floppy disk into drive A: or select a valid "
                       "database";
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Whether the command did its work.
    bool done(Hazard h, Command c) const {
        if (outcome(h, c))
            return false;
        if ((h == Hazard::Exclusive || refused(h)) && c != Command::Create)
            return false;
        if (h == Hazard::Vanished)
            return c == Command::Create || c == Command::Import || c == Command::Analyse ||
                   c == Command::ExportOnto || c == Command::InfoList;
        return true;
    }

    void verify(Hazard h, Command c, const QStringList& treeBefore) {
        const bool did = done(h, c);
        const QString file = victim(c);
        // The firm the command works on; the others never change.
        const QString target = c == Command::Save ? "DELTA" : "ACME";

        // What the hazard put beside a file stays what it was: the program
        // takes no side file of another for its own. It goes now, so that
        // the checks below read the files as a sound program would.
        QStringList kinds;
        for (const QString& name : std::as_const(planted))
            kinds << kindOf(name);
        EXPECT_EQ(kinds, plantedKinds);
        for (const QString& name : std::as_const(planted)) {
            if (QFileInfo(name).isDir() && !QFileInfo(name).isSymLink())
                QDir().rmdir(name);
            else
                QFile::remove(name);
        }
        for (const QString& name : std::as_const(aside))
            ASSERT_TRUE(QFile::rename(name + ".aside", name));
        // A file with another name is replaced, deleted or copied as a name:
        // the other name shows it as it was.
        if (h == Hazard::HardLinkWal &&
            (replaces(c) || c == Command::Export || c == Command::ImportFrom)) {
            EXPECT_EQ(testsupport::digest(otherName), otherNameDigest);
        }
        // No file of the user outside the folders of databases was read
        // as a journal, deleted or changed.
        EXPECT_EQ(listing(path("home")), homeBefore);
        // A refused file is left as it was, byte for byte; so is the file
        // an import copies, whatever lies beside it.
        if (refused(h) || (c == Command::ImportFrom && h == Hazard::HotJournal)) {
            EXPECT_EQ(testsupport::digest(file), victimDigest) << "the file was written";
        }

        if (c == Command::DeleteDatabase && did) {
            EXPECT_FALSE(QFileInfo::exists(db));
        } else if ((c == Command::Import || c == Command::ImportFrom) && did) {
            EXPECT_EQ(rows(db), backupRows);
        } else if (h == Hazard::Vanished && file == db) {
            EXPECT_FALSE(QFileInfo::exists(db)) << "a command made the file it could not find";
        } else if (writes(c) && did) {
            EXPECT_EQ(others(rows(db), target), others(committed, target));
            const QStringList now = rows(db);
            switch (c) {
            case Command::Save:
                EXPECT_TRUE(now.contains("tab1:DELTA|2003")) << now.join("\n").toStdString();
                EXPECT_TRUE(now.contains("tab2:DELTA|2003|7|0|0|0|0|0|0|0|0|0|0|0|EURO|0|0|0"))
                    << now.join("\n").toStdString();
                break;
            case Command::EditSave:
                EXPECT_EQ(now.last().section('|', 0, 2), "tab2:ACME|2001|555");
                break;
            case Command::Delete:
                EXPECT_FALSE(now.join("\n").contains("ACME|2002"));
                break;
            default:
                EXPECT_FALSE(now.join("\n").contains("ACME"));
                break;
            }
        } else {
            EXPECT_EQ(rows(db), committed);
        }
        if (c == Command::ImportFrom && h != Hazard::Vanished) {
            EXPECT_EQ(rows(backup), backupRows) << "the source of an import changed";
        }

        // Nothing the file carries ran: no trigger wrote, no default or
        // index expression made its value or its megabytes.
        if (h == Hazard::FileCode && QFileInfo::exists(file) && !(replaces(c) && did)) {
            EXPECT_EQ(testsupport::firstValue(file, "SELECT count(*) FROM log"), "0");
        }
        if (QFileInfo::exists(db)) {
            EXPECT_EQ(
                testsupport::firstValue(db, "SELECT count(*) FROM tab1 WHERE period40 <> '0'"),
                "0");
            EXPECT_LT(QFileInfo(db).size(), 1000000);
            // (A journal whose write ended stays until a write ends it.)
            if (c != Command::Create && h != Hazard::DeadJournal) {
                EXPECT_FALSE(QFileInfo::exists(db + "-journal"));
            }
        }
        if (c == Command::DeleteDatabase && did) {
            EXPECT_FALSE(QFileInfo::exists(db + "-journal"));
            EXPECT_FALSE(QFileInfo::exists(db + "-wal"));
            EXPECT_FALSE(QFileInfo::exists(db + "-shm"));
        }
        // No temporary of a copy stays behind.
        for (const QString& folder : {programFolder(), medium()}) {
            EXPECT_EQ(QDir(folder).entryList({"*.part*"}, QDir::AllEntries | QDir::System |
                                                              QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList())
                << folder.toStdString();
        }

        const bool window = c == Command::Analyse || c == Command::Report || c == Command::Recent;
        if (window) {
            EXPECT_EQ(form6().loaded(), did) << "an analysis window without its database";
            if (c == Command::Report) {
                EXPECT_EQ(form9().loaded(), did);
            }
        }
        switch (c) {
        case Command::Open:
        case Command::Refresh:
            if (did) {
                EXPECT_EQ(treeLines(), expectedTree());
            } else if (h != Hazard::Vanished) {
                EXPECT_EQ(treeLines(), treeBefore) << "the tree stays as it was";
            }
            break;
        case Command::RootClick:
            EXPECT_EQ(main->ui().Label23->text(), did ? "4" : "0");
            EXPECT_EQ(main->ui().Label24->text(), did ? "3" : "0");
            break;
        case Command::SheetClick:
            EXPECT_EQ(main->ui().Text9->text().isEmpty(), !did);
            break;
        case Command::Edit:
            // Refused, the panel stays as the click showed it, locked.
            EXPECT_FALSE(main->ui().Text9->text().isEmpty());
            EXPECT_EQ(Form1::isLocked(main->ui().Text9), !did);
            break;
        case Command::InfoList:
            ASSERT_TRUE(form6().loaded());
            EXPECT_EQ(form6()->ui().List1->currentRow(), did ? 1 : 0);
            break;
        case Command::Create:
            if (did) {
                EXPECT_EQ(rows(quarterly()), QStringList());
                EXPECT_EQ(testsupport::firstValue(quarterly(), "SELECT count(*) FROM tab2"), "0");
                EXPECT_EQ(testsupport::firstValue(quarterly(), "PRAGMA integrity_check"), "ok");
            } else {
                EXPECT_FALSE(QFileInfo::exists(quarterly()));
            }
            EXPECT_FALSE(QFileInfo::exists(quarterly() + "-journal"));
            break;
        case Command::Export:
        case Command::ExportOnto:
            if (did) {
                EXPECT_EQ(rows(exportCopy()), committed);
            } else if (c == Command::Export) {
                EXPECT_FALSE(QFileInfo::exists(exportCopy()));
            } else {
                EXPECT_EQ(rows(exportCopy()), oldCopyRows);
            }
            break;
        default:
            break;
        }
    }

    QString db;
    QString backup;
    QStringList committed;
    // What the files on the medium held before the command.
    QStringList backupRows;
    QStringList oldCopyRows;
    std::unique_ptr<testsupport::OtherProgram> holder;
    std::unique_ptr<testsupport::IdleProgram> idle;
    // A file of the user outside the folders of databases, and what that
    // folder held at the start.
    QString canary;
    QStringList homeBefore;
    // The side files the hazard planted, and what they were.
    QStringList planted;
    QStringList plantedKinds;
    QByteArray victimDigest;
    // Files that stand aside under "<name>.aside" while the hazard takes
    // their name.
    QStringList aside;
    // The other name of a file that has two, and what it held.
    QString otherName;
    QByteArray otherNameDigest;
};

TEST_P(Crossing, HazardMeetsCommand) {
    const auto [h, c] = GetParam();
    if (h == Hazard::ForeignJournal && geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    prepare(c);
    ASSERT_FALSE(HasFailure());
    const QStringList treeBefore = treeLines();
    dialogs.clear();
    apply(h, c);
    ASSERT_FALSE(HasFailure());
    QStringList expected = questions(h, c);
    if (const std::optional<QString> last = outcome(h, c)) {
        dialogs.expectMessage(Answer::Ok);
        expected << *last;
    }
    {
        // Three seconds of waiting for a lock, a few times at most.
        const Deadline deadline(std::string(name(h)) + " x " + name(c), 60);
        const SmallDisk small;
        run(c);
    }
    holder.reset();
    if (idle) {
        // The other program writes now: its row lands in the file the name
        // shows, or the write is refused; nothing goes to a file no name
        // shows, and no log of it is left beside another file. The row goes
        // again, so that what follows sees the files as the command left
        // them.
        const QString file = victim(c);
        const QString row = "tab1:IDLE|2020";
        const QString answer =
            idle->commit("INSERT INTO tab1 (\"firm's name\", period1) VALUES ('IDLE', '2020')");
        idle.reset();
        const QStringList now = rows(file);
        if (answer == "ok") {
            EXPECT_EQ(now.count(row), 1)
                << "the other program's commit was lost:" << now.join("\n").toStdString();
        } else {
            EXPECT_FALSE(now.contains(row)) << answer.toStdString();
        }
        for (const QString& line : now)
            EXPECT_FALSE(line.contains("malformed") || line.endsWith(": file is not a database"))
                << "unreadable: " << line.toStdString();
        if (now.contains(row))
            testsupport::craft(file, "DELETE FROM tab1 WHERE \"firm's name\" = 'IDLE'");
    }

    QStringList boxes;
    for (const auto& m : dialogs.messages())
        boxes << m.title + "|" + m.text;
    EXPECT_EQ(boxes, expected);
    verify(h, c, treeBefore);
}

std::vector<Pair> everyPair() {
    std::vector<Pair> pairs;
    for (Hazard h : {Hazard::GeneratedRowid,     Hazard::FileCode,          Hazard::ExpressionIndex,
                     Hazard::HotJournal,         Hazard::ReadLock,          Hazard::WriteLock,
                     Hazard::Exclusive,          Hazard::Vanished,          Hazard::SuperJournal,
                     Hazard::FifoJournal,        Hazard::FifoWal,           Hazard::FifoTemporary,
                     Hazard::FolderJournal,      Hazard::DeviceLinkJournal, Hazard::UserLinkJournal,
                     Hazard::HardLinkJournal,    Hazard::ForeignJournal,    Hazard::DeadJournal,
                     Hazard::OversizedJournal,   Hazard::ForeignTemporary,  Hazard::PipeDatabase,
                     Hazard::DeviceLinkDatabase, Hazard::WalReader,         Hazard::WalIdle,
                     Hazard::WalWriter,          Hazard::WalCommitted,      Hazard::HardLinkWal,
                     Hazard::Connected,          Hazard::WalConnected})
        for (Command c :
             {Command::Open, Command::Refresh, Command::RootClick, Command::SheetClick,
              Command::Save, Command::Edit, Command::EditSave, Command::Delete, Command::FirmDelete,
              Command::Analyse, Command::Report, Command::Recent, Command::InfoList,
              Command::Create, Command::DeleteDatabase, Command::Export, Command::Import,
              Command::ExportOnto, Command::ImportFrom})
            pairs.push_back({h, c});
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(Every, Crossing, ::testing::ValuesIn(everyPair()),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             return std::string(name(info.param.hazard)) + "_" +
                                    name(info.param.command);
                         });

} // namespace
