// Every hazard a database file can carry, crossed with every command that
// touches a database file. For each pair: no firm the command does not
// target changes, nothing kept in the file runs, the message names the true
// cause, and the command ends before its deadline.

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

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidgetItem>

#include <sqlite3.h>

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
    Create,
    DeleteDatabase,
    Export,
    Import,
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
    case Command::Create:
        return "Create";
    case Command::DeleteDatabase:
        return "DeleteDatabase";
    case Command::Export:
        return "Export";
    case Command::Import:
        return "Import";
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

bool replaces(Command c) {
    return c == Command::DeleteDatabase || c == Command::Import;
}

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

    QString medium() {
        const QString folder = path("media/USBSTICK");
        QDir().mkpath(folder);
        return folder;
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
            backup = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
            makeDatabase(backup, {{"KAPPA", {"1999"}}});
            break;
        default:
            break;
        }
    }

    // Puts the hazard on the database.
    void apply(Hazard h, Command c) {
        switch (h) {
        case Hazard::GeneratedRowid:
            testsupport::craft(
                db, "ALTER TABLE tab2 ADD COLUMN rowid INT GENERATED ALWAYS AS (1) VIRTUAL;"
                    "ALTER TABLE tab1 ADD COLUMN rowid INT GENERATED ALWAYS AS (1) VIRTUAL;");
            break;
        case Hazard::FileCode:
            testsupport::craft(
                db,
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
                testsupport::firstValue(db, "SELECT sql FROM sqlite_master WHERE name = 'tab2'")
                    .contains("CHECK"));
            break;
        case Hazard::ExpressionIndex:
            testsupport::craft(db, "CREATE INDEX costly ON tab2 "
                                   "(length(zeroblob(3000000)) + length(period))");
            break;
        case Hazard::HotJournal:
            testsupport::leaveHotJournal(db, "UPDATE tab2 SET \"total revenues\" = 'half';"
                                             "DELETE FROM tab1 WHERE \"firm's name\" = 'BETA'");
            if (c == Command::Create) {
                // And the journal of a quarterly file deleted long ago.
                ASSERT_TRUE(
                    QFile::copy(db + "-journal",
                                DatabaseFileInProgramFolder(QuarterlyDatabaseName) + "-journal"));
            }
            break;
        case Hazard::ReadLock:
            holder =
                std::make_unique<testsupport::OtherProgram>(db, "BEGIN; SELECT count(*) FROM tab2");
            ASSERT_TRUE(holder->held());
            break;
        case Hazard::WriteLock:
            holder = std::make_unique<testsupport::OtherProgram>(
                db, "BEGIN IMMEDIATE; UPDATE tab2 SET period = period");
            ASSERT_TRUE(holder->held());
            break;
        case Hazard::Exclusive:
            holder = std::make_unique<testsupport::OtherProgram>(db, "BEGIN EXCLUSIVE");
            ASSERT_TRUE(holder->held());
            break;
        case Hazard::Vanished:
            ASSERT_TRUE(QFile::remove(db));
            break;
        }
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
        case Command::Create:
            form2()->ui().Command1->click();
            break;
        case Command::DeleteDatabase:
            form3()->ui().Command2->click();
            break;
        case Command::Export:
            main->fileexp = db;
            form4().get().show();
            testsupport::waitFor([] { return !form4().loaded(); }, 60000);
            break;
        case Command::Import:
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
            if (h == Hazard::Vanished)
                ask(Answer::No, "File not found " + db +
                                    "\nthe database could have been moved, renamed or "
                                    "deleted\n\nManual research required ?");
            break;
        case Command::DeleteDatabase:
            ask(Answer::Yes, "Delete this database ?");
            break;
        case Command::Import:
            if (h != Hazard::Vanished)
                ask(Answer::Yes, "This database exists already, replace the existing "
                                 "database ?\n\n" +
                                     db);
            break;
        default:
            break;
        }
        return out;
    }

    // The message the command ends with, or none.
    std::optional<QString> outcome(Hazard h, Command c) const {
        const QString inUse = "The file " + db + " is in use by another program";
        const auto store = [&](const QString& why) -> QString {
            QString what = "Error|The balance sheet was not saved.";
            if (c == Command::Delete)
                what = "Error|The balance sheet was not deleted.";
            if (c == Command::FirmDelete)
                what = "Error|The balance sheets of this firm were not deleted.";
            return what + "\n\n" + why;
        };
        const bool held =
            h == Hazard::Exclusive ||
            ((h == Hazard::ReadLock || h == Hazard::WriteLock) && (writes(c) || replaces(c)));
        if (held) {
            if (writes(c))
                return store(inUse);
            if (c == Command::RootClick || c == Command::SheetClick || c == Command::Edit ||
                c == Command::Create)
                return std::nullopt; // the panel shows nothing, as a file it cannot read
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
            case Command::Export:
                return "Attention|Please insert a Floppy disk into drive A: or remove the write "
                       "protection";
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
        if (h == Hazard::Exclusive && c != Command::Create)
            return false;
        if (h == Hazard::Vanished)
            return c == Command::Create || c == Command::Import || c == Command::Analyse;
        return true;
    }

    void verify(Hazard h, Command c, const QStringList& treeBefore) {
        const bool did = done(h, c);
        const QString quarterly = DatabaseFileInProgramFolder(QuarterlyDatabaseName);
        // The firm the command works on; the others never change.
        const QString target = c == Command::Save ? "DELTA" : "ACME";

        if (c == Command::DeleteDatabase && did) {
            EXPECT_FALSE(QFileInfo::exists(db));
        } else if (c == Command::Import && did) {
            EXPECT_EQ(rows(db), rows(backup));
        } else if (h == Hazard::Vanished) {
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

        // Nothing the file carries ran: no trigger wrote, no default or
        // index expression made its value or its megabytes.
        if (QFileInfo::exists(db)) {
            if (h == Hazard::FileCode && !(replaces(c) && did)) {
                EXPECT_EQ(testsupport::firstValue(db, "SELECT count(*) FROM log"), "0");
            }
            EXPECT_EQ(
                testsupport::firstValue(db, "SELECT count(*) FROM tab1 WHERE period40 <> '0'"),
                "0");
            EXPECT_LT(QFileInfo(db).size(), 1000000);
            if (c != Command::Create) {
                EXPECT_FALSE(QFileInfo::exists(db + "-journal"));
            }
        }
        if (c == Command::DeleteDatabase && did) {
            EXPECT_FALSE(QFileInfo::exists(db + "-journal"));
        }
        // No temporary of a copy stays behind.
        for (const QString& folder : {programFolder(), medium()}) {
            EXPECT_TRUE(QDir(folder).entryList({"*.part*"}, QDir::Files | QDir::Hidden).isEmpty())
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
        case Command::Edit:
            EXPECT_EQ(main->ui().Text9->text().isEmpty(), !did);
            break;
        case Command::Create:
            EXPECT_EQ(rows(quarterly), QStringList());
            EXPECT_EQ(testsupport::firstValue(quarterly, "SELECT count(*) FROM tab2"), "0");
            EXPECT_EQ(testsupport::firstValue(quarterly, "PRAGMA integrity_check"), "ok");
            EXPECT_FALSE(QFileInfo::exists(quarterly + "-journal"));
            break;
        case Command::Export: {
            const QString copy = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
            if (did) {
                EXPECT_EQ(rows(copy), committed);
            } else {
                EXPECT_FALSE(QFileInfo::exists(copy));
            }
            break;
        }
        default:
            break;
        }
    }

    QString db;
    QString backup;
    QStringList committed;
    std::unique_ptr<testsupport::OtherProgram> holder;
};

TEST_P(Crossing, HazardMeetsCommand) {
    const auto [h, c] = GetParam();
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
        run(c);
    }
    holder.reset();

    QStringList boxes;
    for (const auto& m : dialogs.messages())
        boxes << m.title + "|" + m.text;
    EXPECT_EQ(boxes, expected);
    verify(h, c, treeBefore);
}

std::vector<Pair> everyPair() {
    std::vector<Pair> pairs;
    for (Hazard h :
         {Hazard::GeneratedRowid, Hazard::FileCode, Hazard::ExpressionIndex, Hazard::HotJournal,
          Hazard::ReadLock, Hazard::WriteLock, Hazard::Exclusive, Hazard::Vanished})
        for (Command c :
             {Command::Open, Command::Refresh, Command::RootClick, Command::SheetClick,
              Command::Save, Command::Edit, Command::EditSave, Command::Delete, Command::FirmDelete,
              Command::Analyse, Command::Report, Command::Recent, Command::Create,
              Command::DeleteDatabase, Command::Export, Command::Import})
            pairs.push_back({h, c});
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(Every, Crossing, ::testing::ValuesIn(everyPair()),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             return std::string(name(info.param.hazard)) + "_" +
                                    name(info.param.command);
                         });

} // namespace
