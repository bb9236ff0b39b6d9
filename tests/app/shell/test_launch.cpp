// The analysis launch, the recent list it records, the re-run of a recent
// analysis and what closing the analysis window gives back.

#include "tests/app/shell/browserfixture.h"

#include "app/shell/recent.h"
#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

using namespace browsertest;
using platform::Value;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;
using valdrix::form6;

namespace {

// The INI store, with every value saved and every write of its file counted.
class CountingStore : public platform::IniSettingsStore {
public:
    // Counts every save call, failed ones included. When failWrites is set, it returns false
    // without passing the value to the INI store, so nothing is stored.
    bool save(const QString& app, const QString& section, const QString& key,
              const QString& value) override {
        ++writes;
        return failWrites ? false : IniSettingsStore::save(app, section, key, value);
    }
    int writes = 0;
    int fileWrites = 0;
    bool failWrites = false;

protected:
    // Counts only the writes that reach the settings file. Comparing it with writes shows whether
    // many saves went out together, for example 76 saves and one file write in a launch.
    bool writeFile(QSettings& file) override {
        ++fileWrites;
        return IniSettingsStore::writeFile(file);
    }
};

// Dialogs that also note whether the wait cursor was on at each box.
class PointerDialogs : public platform::ui::ScriptedDialogs {
public:
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
        // Notes the pointer state before the scripted answer is given, so pointerAtBox gets one
        // entry per box, in the order the boxes came.
        pointerAtBox << platform::ui::WaitCursor::active();
        return ScriptedDialogs::message(text, buttons, icon, title);
    }
    QList<bool> pointerAtBox;
};

// Reads through platform::settings(), which SetUp points at the fixture's store, so it sees what
// the code under test wrote there.
QString get(const QString& section, const QString& key) {
    return platform::settings().get(valdrix::kSettingsApp, section, key);
}

class LaunchTest : public BrowserTest {
protected:
    // The store is installed before InitSettingsStore and RefreshRecentMenu run, so that both work
    // on it. The database has acme with 2001 to 2003 and Beta with 2001. The counters are zeroed
    // last, so each test counts only its own saves.
    void SetUp() override {
        BrowserTest::SetUp();
        platform::setSettings(&store);
        valdrix::RecentStore(store).InitSettingsStore();
        valdrix::RecentStore(store).RefreshRecentMenu(*main);
        makePicture(programFolder() + "/noimage.jpg", Qt::gray);
        makePicture(programFolder() + "/errimage.jpg", Qt::red);
        db = path("acme.mdb");
        makeDatabase(db, {{"acme", {"2001", "2002", "2003"}}, {"Beta", {"2001"}}},
                     {{"acme", "2001"}, {"acme", "2002"}, {"acme", "2003"}, {"Beta", "2001"}});
        open(db);
        store.writes = 0;
        store.fileWrites = 0;
    }
    // The settings pointer is cleared after the base teardown, so nothing reaches the store once
    // the fixture, which owns it, is destroyed.
    void TearDown() override {
        BrowserTest::TearDown();
        platform::setSettings(nullptr);
    }

    // Chooses the analysis on periods, then ticks acme's sheets in the given order. That order is
    // the order of selection that the confirmation lists and that the recent slot records.
    void tickOnPeriods(const QStringList& periods) {
        main->on_mnuanalper_triggered();
        for (const QString& p : periods)
            userTick(sheetNode("acme", p));
    }

    // Analyses acme's 2001 and 2002 of a database whose rows the statements
    // change, as another program may have stored them; the text of the box
    // that names what the analysis could not take as it stands.
    QString launchOnStored(const QStringList& statements) {
        // The statements run on a connection of their own, which is closed before open(odd), so
        // the main window reads the changed rows. The two scripted answers are Yes to the
        // confirmation and Ok to the box that names the values.
        const QString odd = path("odd.mdb");
        makeDatabase(odd, {{"acme", {"2001", "2002"}}}, {{"acme", "2001"}, {"acme", "2002"}});
        {
            platform::Connection cn;
            cn.setConnectionString(platform::Connection::prefix() + odd);
            cn.open();
            for (const QString& statement : statements)
                cn.execute(statement);
            cn.close();
        }
        open(odd);
        tickOnPeriods({"2001", "2002"});
        dialogs.expectMessage(Answer::Yes);
        dialogs.expectMessage(Answer::Ok);
        main->on_Command13_clicked();
        EXPECT_TRUE(form6().loaded());
        EXPECT_EQ(dialogs.messages().size(), 2); // the confirmation, then the names
        // Returns an empty text when the boxes are not exactly two, so the lines below never read
        // a box that is not there.
        if (dialogs.messages().size() != 2)
            return {};
        const auto& box = dialogs.messages().last();
        EXPECT_EQ(box.title, "Attention");
        EXPECT_EQ(box.icon, Icon::Exclamation);
        return box.text;
    }

    CountingStore store;
    QString db;
};

// With nothing ticked, the launch stops at its only box: no window and no saves.
TEST_F(LaunchTest, NothingTickedNeedsOneBalanceSheet) {
    main->on_mnuanalper_triggered();
    dialogs.expectMessage(Answer::Ok);
    main->on_Command13_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    const auto& box = dialogs.messages().at(0);
    EXPECT_EQ(box.text, "One balance sheet at least needed for the analysis");
    EXPECT_EQ(box.title, "Attention");
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_FALSE(form6().loaded());
    EXPECT_EQ(store.writes, 0);
}

// Each of the eight slots takes one line. Three ticked sheets give three lines with the firm
// upper-cased and three spaces before the period. The five free slots give three spaces each. The
// lines follow the ticking order, not the period order.
TEST_F(LaunchTest, ConfirmationListsTheEightSlots) {
    tickOnPeriods({"2003", "2001", "2002"});
    dialogs.expectMessage(Answer::No);
    main->on_Command13_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    const auto& box = dialogs.messages().at(0);
    EXPECT_EQ(box.text, "Proceed with the financial statement analysis\n"
                        "according to the order of selection ?\n\n"
                        "ACME   2003\nACME   2001\nACME   2002\n   \n   \n   \n   \n   ");
    EXPECT_EQ(box.title, "Attention");
    EXPECT_EQ(box.icon, Icon::None);
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    // No: nothing changed.
    EXPECT_FALSE(form6().loaded());
    EXPECT_FALSE(platform::ui::WaitCursor::active());
    EXPECT_EQ(store.writes, 0);
    EXPECT_TRUE(main->isEnabled());
}

// A declined launch on firms leaves antype at 0. A confirmed one sets it to 1, as
// SameSelectionAsSlotOneWritesNothing shows.
TEST_F(LaunchTest, NoOnFirmsLeavesAntypeAtZero) {
    main->on_mnuanalsoc_triggered();
    userTick(sheetNode("acme", "2001"));
    dialogs.expectMessage(Answer::No);
    main->on_Command14_clicked();
    EXPECT_EQ(main->antype, Value(0));
    EXPECT_FALSE(form6().loaded());
}

TEST_F(LaunchTest, LaunchOnPeriodsRecordsAndOpensTheWindow) {
    tickOnPeriods({"2002", "2001"});
    dialogs.expectMessage(Answer::Yes);
    main->on_Command13_clicked();

    ASSERT_TRUE(form6().loaded());
    valdrix::Form6& w = *form6().peek();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.firstDisplayDone());
    EXPECT_EQ(w.windowTitle(), "Financial statement analysis on periods for firm ACME");
    // The main window stays disabled and its connection closed for as long as the analysis window
    // is up.
    EXPECT_FALSE(main->isEnabled());
    EXPECT_FALSE(platform::ui::WaitCursor::active());
    EXPECT_FALSE(main->cn.isOpen());
    EXPECT_EQ(main->antype, Value(0));

    // 16 reads, then 57 writes for the shift and 19 for slot 1, which reach
    // the settings file in one write.
    EXPECT_EQ(store.writes, 57 + 19);
    EXPECT_EQ(store.fileWrites, 1);
    EXPECT_EQ(get("recenti 1", "menù"), "Analysis on periods, firm (ACME), n° periods (2)");
    EXPECT_EQ(get("recenti 1", "database"), db);
    EXPECT_EQ(get("recenti 1", "antype"), "0");
    EXPECT_EQ(get("recenti 1", "a1"), "acme");
    // b1 holds 2002 because 2002 was ticked first.
    EXPECT_EQ(get("recenti 1", "b1"), "2002");
    EXPECT_EQ(get("recenti 1", "b2"), "2001");
    // Only two pairs were ticked, so a3 and every later pair are stored empty.
    EXPECT_EQ(get("recenti 1", "a3"), "");
    EXPECT_EQ(main->recentCaption(1), "1- Analysis on periods, firm (ACME), n° periods (2)");
    // Slot 2 took the shifted slot 1, which SetUp's first run left empty.
    EXPECT_EQ(main->recentCaption(2), "2- ");
}

// The slot 1 comparison looks only at the firm and period texts. So a launch on firms with the
// same single pair counts as unchanged: nothing is saved, and the stored antype stays "0" although
// main->antype is now 1.
TEST_F(LaunchTest, SameSelectionAsSlotOneWritesNothing) {
    tickOnPeriods({"2001"});
    dialogs.expectMessage(Answer::Yes);
    main->on_Command13_clicked();
    form6().unload();
    const QString caption = main->recentCaption(1);
    store.writes = 0;

    // Unchanged, on firms this time: the same analysis for the store.
    main->on_mnuanalsoc_triggered();
    userTick(sheetNode("acme", "2001"));
    dialogs.expectMessage(Answer::Yes);
    main->on_Command14_clicked();
    ASSERT_TRUE(form6().loaded());
    EXPECT_EQ(store.writes, 0);
    EXPECT_EQ(get("recenti 1", "antype"), "0");
    EXPECT_EQ(main->recentCaption(1), caption);
    EXPECT_EQ(form6().peek()->windowTitle(),
              "Financial statement analysis on firms for period 2001");
    EXPECT_EQ(main->antype, Value(1));
}

// The caption counts the ticked nodes, two firms here. The confirmation shows Beta as BETA.
TEST_F(LaunchTest, CountIsTheTickedNodesAndFirmsAreUpperCased) {
    main->on_mnuanalsoc_triggered();
    userTick(sheetNode("acme", "2001"));
    userTick(sheetNode("Beta", "2001"));
    dialogs.expectMessage(Answer::Yes);
    main->on_Command14_clicked();
    EXPECT_EQ(get("recenti 1", "menù"), "Analysis on firms, period (2001), n° firms (2)");
    EXPECT_EQ(get("recenti 1", "antype"), "1");
    // Section 3 to 4 skips the two heading lines and the blank line, leaving the first two slot
    // lines.
    EXPECT_EQ(dialogs.messages().at(0).text.section('\n', 3, 4), "ACME   2001\nBETA   2001");
}

// Writes a blue 16 by 16 graph07.ico into the program folder. The window's icon is then checked by
// its centre pixel.
TEST_F(LaunchTest, OnFirmsTheWindowTakesTheIconWhenItCanBeRead) {
    QImage ico(16, 16, QImage::Format_ARGB32);
    ico.fill(Qt::blue);
    ASSERT_TRUE(ico.save(programFolder() + "/graph07.ico", "ICO"));
    main->on_mnuanalsoc_triggered();
    userTick(sheetNode("acme", "2001"));
    dialogs.expectMessage(Answer::Yes);
    main->on_Command14_clicked();
    ASSERT_TRUE(form6().loaded());
    const QImage shown = form6().peek()->windowIcon().pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::blue));
}

// A missing icon or a store that cannot be written never stops an analysis.
TEST_F(LaunchTest, MissingIconAndFailingStoreDoNotStopTheAnalysis) {
    // Every save now fails; the launch must still open and show its window.
    store.failWrites = true;
    main->on_mnuanalsoc_triggered();
    userTick(sheetNode("acme", "2002"));
    dialogs.expectMessage(Answer::Yes);
    main->on_Command14_clicked();
    ASSERT_TRUE(form6().loaded());
    EXPECT_TRUE(form6().peek()->isVisible());
    EXPECT_FALSE(form6().peek()->windowIcon().isNull()); // its own
    EXPECT_EQ(form6().peek()->windowTitle(),
              "Financial statement analysis on firms for period 2002");
    EXPECT_FALSE(platform::ui::WaitCursor::active());
}

TEST_F(LaunchTest, WaitCursorRunsThroughTheLoad) {
    // Any box not scripted becomes a test failure through onUnexpected.
    PointerDialogs pointer;
    pointer.onUnexpected = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
    pointer.install();
    // The first balance sheet's picture is missing: the load's message box
    // comes while the analysis is being built.
    {
        // Points ShareholdersLocation of the row that the opened recordset stands on at a file
        // that does not exist.
        platform::Connection cn;
        platform::Recordset rs;
        cn.setConnectionString(platform::Connection::prefix() + db);
        cn.open();
        rs.open(valdrix::Tab2, cn);
        rs.setValue(valdrix::tab2::ShareholdersLocation, path("missing.jpg"));
        rs.update();
        rs.close();
        cn.close();
    }
    tickOnPeriods({"2001"});
    pointer.expectMessage(Answer::Yes); // confirmation
    pointer.expectMessage(Answer::Ok);  // picture not found
    main->on_Command13_clicked();
    // The confirmation is shown with the normal pointer and the picture box with the wait cursor,
    // so the wait cursor covers the load.
    ASSERT_EQ(pointer.pointerAtBox, (QList<bool>{false, true}));
    EXPECT_FALSE(platform::ui::WaitCursor::active());
}

// Unlike the re-run's hand-back, closing after a launch keeps the ticks and the pairs. The
// selection lists the ticked pairs first and "|" for an empty pair.
TEST_F(LaunchTest, ClosingAfterALaunchKeepsTicksAndSelection) {
    tickOnPeriods({"2001", "2003"});
    dialogs.expectMessage(Answer::Yes);
    main->on_Command13_clicked();
    ASSERT_TRUE(form6().loaded());
    form6().peek()->close();
    EXPECT_FALSE(form6().loaded());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->file.toText(), db);
    EXPECT_EQ(main->cn.connectionString(), platform::Connection::prefix() + db);
    EXPECT_EQ(selection().mid(0, 3), (QStringList{"acme|2001", "acme|2003", "|"}));
    EXPECT_EQ(tickedTexts(), (QStringList{"2001", "2003"}));
}

// Stored figures that no reading takes are named once, when the analysis
// runs, after its window is up.
TEST_F(LaunchTest, FiguresThatCannotBeReadAreNamedOnce) {
    // Both values are stored in 2002's row. Each named line has the form firm, two spaces, period,
    // then the field and its stored text in quotes.
    const QString text = launchOnStored({"UPDATE tab2 SET \"total revenues\" = '1,2,3', "
                                         "\"share price\" = 'n/a' WHERE \"period\" = '2002'"});
    EXPECT_TRUE(text.endsWith("\n\nacme  2002: total revenues \"1,2,3\"\n"
                              "acme  2002: share price \"n/a\""))
        << text.toStdString();
    form6().unload();
}

// A unit the analysis does not know is named as an unreadable value, and
// a sum that is not exact where precision is lost, in the same box.
TEST_F(LaunchTest, UnitsThatCannotBeReadAndLostPrecisionAreNamed) {
    // The split on blank lines gives four paragraphs: the heading of unreadable values, their
    // lines, the heading of lost precision, and its lines. The lost precision is named for Current
    // assets and Total Liabilities of 2001, not for the total assets field that was changed.
    const QStringList paragraphs =
        launchOnStored({"UPDATE tab2 SET \"figures in\" = 'Euro' WHERE \"period\" = '2002'",
                        "UPDATE tab2 SET \"total assets\" = '100000000000000000000' "
                        "WHERE \"period\" = '2001'"})
            .split("\n\n");
    ASSERT_EQ(paragraphs.size(), 4) << paragraphs.join("|").toStdString();
    EXPECT_TRUE(paragraphs[0].startsWith("These stored values cannot be read"));
    EXPECT_EQ(paragraphs[1], "acme  2002: figures in \"Euro\"");
    EXPECT_TRUE(paragraphs[2].startsWith("Precision is lost here"));
    EXPECT_EQ(paragraphs[3], "acme  2001: Current assets\nacme  2001: Total Liabilities");
    form6().unload();
}

// ---- Re-run -----------------------------------------------------------------------------

class RerunTest : public LaunchTest {
protected:
    // Slots A..D: slot n re-runs acme's period 200n on the given database.
    void fillSlots(const QString& database) {
        // Goes through store.save, so these saves are counted too. b1 is 2000 + min(n, 3), so
        // slots 1 to 4 get 2001, 2002, 2003 and 2003. The menu is refreshed so that the captions
        // match the slots.
        const char* names[4] = {"A", "B", "C", "D"};
        for (int n = 1; n <= 4; ++n) {
            const QString section = valdrix::recentSection(n);
            store.save(valdrix::kSettingsApp, section, "menù", names[n - 1]);
            store.save(valdrix::kSettingsApp, section, "database", database);
            store.save(valdrix::kSettingsApp, section, "antype", "0");
            store.save(valdrix::kSettingsApp, section, "a1", "acme");
            store.save(valdrix::kSettingsApp, section, "b1",
                       QString::number(2000 + std::min(n, 3)));
        }
        valdrix::RecentStore(store).RefreshRecentMenu(*main);
    }
    // The menu texts of slots 1 to 4 in slot order, for example A, B, C, D right after fillSlots.
    QStringList order() {
        QStringList out;
        for (int n = 1; n <= 4; ++n)
            out << get(valdrix::recentSection(n), "menù");
        return out;
    }
    // The state that every finished re-run leaves: the window gone, main enabled on the database
    // SetUp opened, all eight pairs empty, no ticks, darecenti 0 and the normal pointer.
    void expectHandedBack() {
        EXPECT_FALSE(form6().loaded());
        EXPECT_TRUE(main->isEnabled());
        EXPECT_EQ(main->file.toText(), db);
        EXPECT_EQ(main->cn.connectionString(), platform::Connection::prefix() + db);
        EXPECT_EQ(selection(), QStringList(8, "|"));
        EXPECT_TRUE(tickedTexts().isEmpty());
        EXPECT_EQ(main->darecenti, Value(0));
        EXPECT_FALSE(platform::ui::WaitCursor::active());
    }
};

// other.mdb holds only acme 2003, which is the period of slot 3.
TEST_F(RerunTest, ItemsMoveTheirSlotToTheFront) {
    const QString other = path("other.mdb");
    makeDatabase(other, {{"acme", {"2003"}}}, {{"acme", "2003"}});
    fillSlots(other);
    main->on_mnuanalper_triggered();
    userTick(sheetNode("acme", "2002")); // a tick made before the re-run

    store.fileWrites = 0;
    // Slot 3 moves to the front, A and B move down one, D stays. The move reaches the file in one
    // write.
    main->on_mnufilerecenti3_triggered();
    EXPECT_EQ(order(), (QStringList{"C", "A", "B", "D"}));
    EXPECT_EQ(store.fileWrites, 1);
    EXPECT_EQ(main->recentCaption(1), "1- C");
    EXPECT_EQ(main->recentCaption(2), "2- A");
    ASSERT_TRUE(form6().loaded());
    EXPECT_EQ(form6().peek()->windowTitle(),
              "Financial statement analysis on periods for firm ACME");
    EXPECT_EQ(main->darecenti, Value(1));
    EXPECT_EQ(main->file.toText(), other);
    // antype holds the text read from the slot, not a number.
    EXPECT_EQ(main->antype, Value(QStringLiteral("0")));
    EXPECT_FALSE(main->isEnabled());
    EXPECT_FALSE(platform::ui::WaitCursor::active());
    EXPECT_EQ(form6().peek()->model().Label1, "ACME");

    // Closing: everything back to the database shown, selection and ticks gone.
    form6().peek()->close();
    expectHandedBack();

    // Slot 4 is still D, so it goes to the front before C, A and B.
    main->on_mnufilerecenti4_triggered();
    EXPECT_EQ(order(), (QStringList{"D", "C", "A", "B"}));
    form6().unload();
    store.fileWrites = 0;
    // Re-running slot 1 leaves the order as it is and writes nothing, yet it still opens the
    // window.
    main->on_mnufilerecenti1_triggered();
    EXPECT_EQ(order(), (QStringList{"D", "C", "A", "B"}));
    EXPECT_EQ(store.fileWrites, 0);
    EXPECT_TRUE(form6().loaded());
}

// A re-run while an earlier re-run's window is up: the window goes first
// (emptying the earlier selection), then the new slot is read.
TEST_F(RerunTest, RerunOverAnOpenRerunClosesItFirst) {
    // Starting from A, B, C, D: re-running 2 gives B, A, C, D. Then slot 3 still holds C, which
    // gives C, B, A, D.
    fillSlots(db);
    main->on_mnufilerecenti2_triggered();
    ASSERT_TRUE(form6().loaded());
    EXPECT_EQ(main->b1.toText(), "2002");
    main->on_mnufilerecenti3_triggered();
    ASSERT_TRUE(form6().loaded());
    EXPECT_EQ(main->b1.toText(), "2003");
    EXPECT_EQ(main->darecenti, Value(1));
    EXPECT_EQ(form6().peek()->model().List1.at(0), "acme  2003");
    EXPECT_EQ(order(), (QStringList{"C", "B", "A", "D"}));
}

TEST_F(RerunTest, EmptySlotDoesNothing) {
    // SetUp's first run left every slot empty. darecenti keeps its 7, the pointer stays normal and
    // no window opens.
    main->darecenti = 7;
    platform::ui::WaitCursor::restore();
    main->on_mnufilerecenti3_triggered();
    EXPECT_EQ(main->darecenti, Value(7));
    EXPECT_FALSE(platform::ui::WaitCursor::active());
    EXPECT_FALSE(form6().loaded());
}

TEST_F(RerunTest, OnFirmsTheSlotGetsTheFirmsTitle) {
    fillSlots(db);
    // With antype "1", the slot opens on firms, and its b1, 2002, becomes the title's period.
    store.save(valdrix::kSettingsApp, "recenti 2", "antype", "1");
    main->on_mnufilerecenti2_triggered();
    ASSERT_TRUE(form6().loaded());
    EXPECT_EQ(form6().peek()->windowTitle(),
              "Financial statement analysis on firms for period 2002");
}

TEST_F(RerunTest, MovedDatabaseIsLookedForAndRecorded) {
    const QString moved = path("moved.mdb");
    const QString gone = path("was here.mdb");
    makeDatabase(moved, {{"acme", {"2002"}}}, {{"acme", "2002"}});
    fillSlots(gone);
    dialogs.expectMessage(Answer::Yes);
    // The file name answers the search dialog that follows a Yes.
    dialogs.setNextFileName(moved);
    main->on_mnufilerecenti2_triggered();

    ASSERT_EQ(dialogs.messages().size(), 1);
    const auto& box = dialogs.messages().at(0);
    EXPECT_EQ(box.text, "File not found " + gone +
                            "\nthe database could have been moved, renamed or deleted\n\n"
                            "Manual research required ?");
    EXPECT_EQ(box.title, "Attention");
    EXPECT_EQ(box.icon, Icon::None);
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    // The first file dialog is SetUp's open of the database.
    ASSERT_EQ(dialogs.files().size(), 2); // Open's, then the search
    EXPECT_EQ(dialogs.files().at(1).title, "Open database");
    EXPECT_EQ(dialogs.files().at(1).fileNameBefore, "");
    EXPECT_EQ(dialogs.files().at(1).filter, "Access database (*.mdb)|*.mdb");

    ASSERT_TRUE(form6().loaded());
    EXPECT_EQ(main->file.toText(), moved);
    EXPECT_EQ(main->CommonDialog1.fileName, moved);
    // Slot 2 moved to the front and got the found path. The new slot 2, which is A, keeps the old
    // missing path.
    EXPECT_EQ(get("recenti 1", "database"), moved);
    EXPECT_EQ(get("recenti 1", "menù"), "B");
    EXPECT_EQ(get("recenti 2", "database"), gone);
    EXPECT_EQ(form6().peek()->model().List1.at(0), "acme  2002");
    form6().unload();
    // Unloading hands back to the database SetUp opened, not to the one that was found.
    expectHandedBack();
}

// A name that is there but no file (a folder, a named pipe, a device)
// counts as missing: the question and the search, as for a name that went.
TEST_F(RerunTest, ANameThatIsNoFileCountsAsMissing) {
    const QString folder = path("folder.mdb");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = path("pipe.mdb");
    // A named pipe, made with POSIX mkfifo.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& name : {folder, pipe, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(name.toStdString());
        // Cleared for each name, so the box count and the text belong to this name alone.
        dialogs.clear();
        fillSlots(name);
        dialogs.expectMessage(Answer::No);
        main->on_mnufilerecenti2_triggered();
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages().at(0).text,
                  "File not found " + name +
                      "\nthe database could have been moved, renamed or deleted\n\n"
                      "Manual research required ?");
        expectHandedBack();
    }
}

// The pointer: normal while the question and the search are up, the
// hourglass again from the picked file to the end of the first display.
TEST_F(RerunTest, WaitCursorAroundTheSearch) {
    PointerDialogs pointer;
    pointer.onUnexpected = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
    pointer.install();
    const QString moved = path("moved.mdb");
    // The sheet row of moved.mdb names a picture file that does not exist, which brings the second
    // box during the load.
    makeDatabase(moved, {{"acme", {"2002"}}}, {{"acme", "2002", path("no picture.png"), "0"}});
    fillSlots(path("gone.mdb"));
    pointer.expectMessage(Answer::Yes); // look for it
    pointer.setNextFileName(moved);
    pointer.expectMessage(Answer::Ok); // the picture is missing
    main->on_mnufilerecenti2_triggered();
    // The question box is shown with the normal pointer and the picture box with the wait cursor.
    EXPECT_EQ(pointer.pointerAtBox, (QList<bool>{false, true}));
    EXPECT_FALSE(platform::ui::WaitCursor::active());
    EXPECT_TRUE(form6().loaded());
}

// A re-run that ends early leaves the main window as closing would; the
// move to the front stands.
TEST_F(RerunTest, EarlyEndsHandTheMainWindowBack) {
    struct Case {
        const char* name;
        bool answerYes;
        bool cancelSearch;
        QString antype;
    };
    const Case cases[] = {{"No", false, false, "0"},
                          {"cancelled search", true, true, "0"},
                          {"antype no number", false, false, "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        // Only the "x" case uses a database that exists, so only the first two cases get the
        // file-not-found question.
        const bool missing = QString(c.antype) != "x";
        fillSlots(missing ? path("gone.mdb") : db);
        store.save(valdrix::kSettingsApp, "recenti 3", "antype", c.antype);
        main->on_mnuanalper_triggered();
        userTick(sheetNode("acme", "2001"));
        if (missing)
            dialogs.expectMessage(c.answerYes ? Answer::Yes : Answer::No);
        if (c.cancelSearch)
            dialogs.setNextFileCancel();
        main->on_mnufilerecenti3_triggered();
        // Each case refills the slots first, so the expected order is the same every time.
        EXPECT_EQ(order(), (QStringList{"C", "A", "B", "D"}));
        expectHandedBack();
        // Every scripted answer was used, so each case ended where it was meant to.
        EXPECT_EQ(dialogs.pendingAnswers(), 0);
    }
}

TEST_F(RerunTest, RerunBeforeAnyOpenClosesToNoDatabase) {
    // A fresh main window: nothing opened yet.
    valdrix::form1().unload();
    main = &valdrix::form1().get();
    fillSlots(db);
    main->on_mnufilerecenti2_triggered();
    ASSERT_TRUE(form6().loaded());
    form6().unload();
    // With no database before, closing leaves an empty file and a connection string that is only
    // the prefix.
    EXPECT_EQ(main->file.toText(), "");
    EXPECT_EQ(main->cn.connectionString(), platform::Connection::prefix());
    EXPECT_TRUE(main->isEnabled());
}

} // namespace
