/*
 * Tests the main window's commands: toolbar keys and menu items, the view switches, the hints
 * written on mouse-over, the export and import pickers, starting and watching a calculator,
 * opening the user guide, and the About window, along with checks that the guide's files and its
 * data-claim sentences match what the program does. CommandsTest sets PATH to a bin folder of its
 * own, where standIn writes shell scripts that log their pid and arguments, so every external
 * program the window starts is seen through those logs. ScriptedDialogs answers message boxes and
 * file pickers from queued answers, and any dialog that was not expected fails the test. TearDown
 * kills the pids kept in `started`, unloads every form, and restores PATH. GuideClaimsTest builds
 * on the browser fixture instead, and gives each claim a new main window on a new database.
 */
#include "app/data/datafile.h"
#include "app/data/form2.h"
#include "app/data/form3.h"
#include "app/data/form4.h"
#include "app/data/form5.h"
#include "app/shell/form1.h"
#include "app/shell/form11.h"
#include "app/shell/forms.h"
#include "platform/system/locations.h"
#include "platform/system/process.h"
#include "platform/ui/dialogs.h"
#include "tests/app/shell/browserfixture.h"
#include "tests/support/events.h"
#include "tests/support/fonts.h"
#include "tests/support/sandbox.h"

#include "ui_form1.h"
#include "ui_form11.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>

#include <csignal>
#include <functional>

using namespace valdrix;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;

using testsupport::moveMouseOver;
using testsupport::waitFor;

namespace {

// Returns the whole file as UTF-8, or an empty string if it cannot be opened, so a log that has
// not been written yet counts zero lines.
QString readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class CommandsTest : public testsupport::SandboxTest {
public:
    void SetUp() override {
        SandboxTest::SetUp();
        // Kept so that TearDown can put PATH back after the test has replaced it.
        m_path = qgetenv("PATH");
        // Only the stand-in programs of the sandbox are found.
        bin = path("bin");
        QDir().mkpath(bin);
        qputenv("PATH", bin.toLocal8Bit());
        script.install();
        // An unexpected dialog becomes a test failure that names it, rather than a box nobody
        // answers.
        script.onUnexpected = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
        // Every CommandsTest starts on the main window that form1() creates; tests that unload it
        // must set w again.
        w = &form1().get();
    }
    void TearDown() override {
        // SIGKILL for every process the test started, since those scripts sleep for 30 or 60
        // seconds and would outlast the test.
        for (qint64 pid : started)
            ::kill(pid_t(pid), SIGKILL);
        form2().unload();
        form3().unload();
        form4().unload();
        form5().unload();
        form11().unload();
        // The main window is unloaded after the windows opened from it.
        form1().unload();
        // Deletions already posted are carried out now, so no unloaded window is left alive into
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qputenv("PATH", m_path);
        // Every queued answer must have been used by a dialog. This is how tests that queue an OK
        // answer, without checking the box, still require the box to appear.
        EXPECT_EQ(script.pendingAnswers(), 0);
        script.onUnexpected = nullptr;
        SandboxTest::TearDown();
    }

    // A stand-in program: a shell script that logs its pid and arguments.
    QString standIn(const QString& name, const QString& body = {}) {
        const QString file = platform::joinPath(bin, name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // $$ is the shell's pid. When the body then runs exec, the program that runs keeps that
        // pid, so the logged pid is the one the test can watch or kill.
        QTextStream(&f) << "#!/bin/sh\necho \"$$ $*\" >> '" << log(name) << "'\n" << body;
        f.close();
        // Owner read, write and execute, so a lookup on PATH can run the script.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }
    QString log(const QString& name) const { return path("log-" + name); }
    // The processes that run now of those the program started from the
    // stand-ins: they alone inherit the sandbox's PATH.
    QList<qint64> runningStandIns() const {
        // Each numeric folder in /proc is a pid. The test's own pid is skipped. A process counts
        // when its environment, split at NUL bytes, holds exactly the sandbox's PATH entry and
        // IsProcessRunning reports it.
        QList<qint64> pids;
        const QByteArray mark = "PATH=" + bin.toLocal8Bit();
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (!isPid || pid == QCoreApplication::applicationPid())
                continue;
            QFile environment("/proc/" + entry + "/environ");
            if (environment.open(QIODevice::ReadOnly) &&
                environment.readAll().split('\0').contains(mark) &&
                platform::IsProcessRunning(int(pid), 0))
                pids << pid;
        }
        return pids;
    }
    // The user guide's page, where the program looks for it.
    void placeGuide() {
        QDir().mkpath(programFolder() + "/guide");
        QFile f(programFolder() + "/guide/guide.htm");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    // Lines the stand-in logged, once it has run `count` times.
    QStringList logged(const QString& name, int count = 1) {
        // Waits until the log holds at least `count` lines, then returns its lines without empty
        // ones; callers assert the size, so a wait that gives up shows as a wrong count.
        waitFor([&] { return readAll(log(name)).count('\n') >= count; });
        return readAll(log(name)).split('\n', Qt::SkipEmptyParts);
    }
    QAction* key(const char* k) {
        // Looks the action up by its key text; a missing key fails the test with that key and
        // gives null.
        QAction* action = w->toolbarButton(QString::fromUtf8(k));
        EXPECT_NE(action, nullptr) << k;
        return action;
    }
    // Exactly one box, and it must carry only the OK button.
    void expectOneBox(const QString& text, const QString& title, Icon icon) {
        ASSERT_EQ(script.messages().size(), 1) << text.toStdString();
        EXPECT_EQ(script.messages()[0].text, text);
        EXPECT_EQ(script.messages()[0].title, title);
        EXPECT_EQ(script.messages()[0].icon, icon);
        EXPECT_EQ(script.messages()[0].buttons, Buttons::Ok);
    }

    platform::ui::ScriptedDialogs script;
    Form1* w = nullptr;
    QString bin;
    // Pids read from the logs, killed in TearDown.
    QList<qint64> started;

private:
    QByteArray m_path;
};

// ---- Firm's name box ----------------------------------------------------

// Eighteen capitals, the most the box takes, show whole in its own font:
// the start does not scroll out of view while the caret stands at the end.
TEST_F(CommandsTest, TheFirmsNameBoxShowsItsEighteenCharacters) {
    // The widths checked below depend on the layout font, so the test stops if that font is
    // missing.
    ASSERT_TRUE(testsupport::layoutFontInstalled());
    w->show();
    QLineEdit* firm = w->ui().Text11;
    QLineEdit* period = w->ui().Text10;
    const QString longest = QStringLiteral("ABCDEFGHIJKLMNOPQR");
    ASSERT_EQ(longest.size(), firm->maxLength());
    // Frame and inner margin of a line edit: 2 + 2 pixels on each side.
    EXPECT_LE(QFontMetrics(firm->font()).horizontalAdvance(longest) + 8, firm->width());
    Form1::setLocked(firm, false);
    firm->setText(longest);
    firm->setCursorPosition(longest.size());
    firm->grab(); // lays the text out as painting does
    // With the caret at the end, position 0 still sits at the left edge and position 18 at the
    // right edge, so no character has scrolled out of view.
    EXPECT_EQ(firm->cursorPositionAt(QPoint(5, firm->height() / 2)), 0);
    EXPECT_EQ(firm->cursorPositionAt(QPoint(firm->width() - 5, firm->height() / 2)),
              longest.size());
    // Same row, same right edge as the boxes below it, clear of its caption.
    EXPECT_EQ(firm->y() + 23, period->y());
    EXPECT_EQ(firm->geometry().right(), period->geometry().right());
    const QLabel* caption = w->ui().Label1;
    EXPECT_LT(caption->x() + caption->fontMetrics().horizontalAdvance(caption->text()), firm->x());
    EXPECT_LE(caption->geometry().right(), firm->x());
}

// ---- Toolbar -----------------------------------------------------------

TEST_F(CommandsTest, EveryToolbarKeyRunsItsCommand) {
    // The opener script and the guide page are in place so that "guida" reaches the opener. No
    // calculator script is written, so "calc" ends in its not-found box.
    standIn("xdg-open");
    placeGuide();
    struct Case {
        const char* key;
        std::function<void(CommandsTest&)> before;
        std::function<void(CommandsTest&)> check;
    };
    // Builds a check that expects the one Attention box with the given text.
    const auto refused = [](const char* text) {
        return [text](CommandsTest& t) {
            t.expectOneBox(QString::fromUtf8(text), "Attention", Icon::Exclamation);
        };
    };
    const auto answerOk = [](CommandsTest& t) { t.script.expectMessage(Answer::Ok); };
    // Cancels the next picker and answers OK to the failure box that follows the cancel.
    const auto cancelPick = [](CommandsTest& t) {
        t.script.setNextFileCancel();
        t.script.expectMessage(Answer::Ok);
    };
    // The "exp mdb" check looks only at the picker's title. Its cancelPick still queues an OK
    // answer that TearDown requires to be used, so the failure box must show there too.
    const Case cases[] = {
        {"calc", answerOk,
         [](CommandsTest& t) {
             t.expectOneBox("Calculator not found! Check if it is installed", "Error", Icon::Stop);
         }},
        {"esci", nullptr, [](CommandsTest&) { EXPECT_FALSE(form1().loaded()); }},
        {"nuovo mdb", nullptr,
         [](CommandsTest&) { EXPECT_TRUE(form2().loaded() && form2()->isVisible()); }},
        {"elimina mdb", nullptr,
         [](CommandsTest&) { EXPECT_TRUE(form3().loaded() && form3()->isVisible()); }},
        {"imp mdb", cancelPick,
         [](CommandsTest& t) {
             ASSERT_EQ(t.script.files().size(), 1);
             EXPECT_EQ(t.script.files()[0].title, "Import database");
             t.expectOneBox("File not selected or database not valid", "Attention",
                            Icon::Exclamation);
         }},
        {"exp mdb", cancelPick,
         [](CommandsTest& t) {
             ASSERT_EQ(t.script.files().size(), 1);
             EXPECT_EQ(t.script.files()[0].title, "Export database");
         }},
        {"ins dati", answerOk, refused("No database opened")},
        {"mod dati", answerOk, refused("No database opened")},
        {"eli dati", answerOk, refused("No database opened")},
        {"periodi", answerOk, refused("Open a database before starting the analysis")},
        {"società", answerOk, refused("Open a database before starting the analysis")},
        {"guida", nullptr,
         [](CommandsTest& t) {
             EXPECT_TRUE(t.logged("xdg-open").value(0).endsWith("guide/guide.htm"));
         }},
        {"info", nullptr,
         [](CommandsTest&) {
             EXPECT_TRUE(form11().loaded() && form11()->isVisible());
             EXPECT_FALSE(form1()->isEnabled());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        script.clear();
        // A new main window for each case, since "esci" unloads it and "info" disables it.
        form1().unload();
        w = &form1().get();
        if (c.before)
            c.before(*this);
        key(c.key)->trigger();
        c.check(*this);
        // The windows a key opens are closed before the next case runs.
        form2().unload();
        form3().unload();
        form11().unload();
    }
}

TEST_F(CommandsTest, KeysMatchWholeAndCaseSensitive) {
    // Keys that are not in the table do nothing.
    for (const char* k : {"Info", "info ", "calc2", "", "REPORT"})
        w->Toolbar1_ButtonClick(QString::fromUtf8(k));
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_FALSE(form11().loaded());
    EXPECT_TRUE(form1().loaded());
}

TEST_F(CommandsTest, MenuItemsAndToolbarKeysOpenTheSameWindows) {
    const std::pair<const char*, const char*> pairs[] = {
        {"mnumdbnuovo", "nuovo mdb"}, {"mnumdbelim", "elimina mdb"}, {"mnusuppinfo", "info"}};
    for (const auto& [menu, k] : pairs) {
        // The menu item and the key are tried in turn. Each opens one of the three windows, and
        // unloading that window gives the main window back enabled.
        for (QAction* action : {w->findChild<QAction*>(menu), key(k)}) {
            ASSERT_NE(action, nullptr);
            action->trigger();
            const bool shown = (form2().loaded() && form2()->isVisible()) ||
                               (form3().loaded() && form3()->isVisible()) ||
                               (form11().loaded() && form11()->isVisible());
            EXPECT_TRUE(shown) << action->objectName().toStdString();
            form2().unload();
            form3().unload();
            form11().unload();
            EXPECT_TRUE(w->isEnabled());
        }
    }
}

TEST_F(CommandsTest, CreateAndDeleteResetTheDataPanelOnly) {
    for (const char* menu : {"mnumdbnuovo", "mnumdbelim"}) {
        w->ui().Frame9->show();
        w->ui().Frame3->setTitle("INSERT");
        w->ui().Text11->setText("ACME");
        Form1::setLocked(w->ui().Text11, false);
        // Both commands hide Frame9 and set the title back to DATABASE, yet Text11 keeps its text
        // and stays unlocked.
        w->findChild<QAction*>(menu)->trigger();
        EXPECT_TRUE(w->ui().Frame9->isHidden()) << menu;
        EXPECT_EQ(w->ui().Frame3->title(), "DATABASE");
        EXPECT_EQ(w->ui().Text11->text(), "ACME");
        EXPECT_FALSE(Form1::isLocked(w->ui().Text11));
        form2().unload();
        form3().unload();
    }
}

// ---- View switches -----------------------------------------------------

TEST_F(CommandsTest, ToolbarSwitchFlipsTheBarAndItsCheckMark) {
    w->show();
    QAction* item = w->ui().mnuvisualbarra;
    EXPECT_TRUE(item->isChecked());
    // The checkable action and the toolbar's visibility flip together on each trigger.
    item->trigger();
    EXPECT_FALSE(w->ui().Toolbar1->isVisible());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(w->ui().Toolbar1->isVisible());
    EXPECT_TRUE(item->isChecked());
}

TEST_F(CommandsTest, StatusbarSwitchFlipsTheBarTheRuleAndTheCheckMark) {
    w->show();
    QAction* item = w->ui().mnuvisualstato;
    // The handler is called directly, and Frame7 hides and shows together with the status bar.
    w->on_mnuvisualstato_triggered();
    EXPECT_FALSE(w->ui().StatusBar1->isVisible());
    EXPECT_FALSE(w->ui().Frame7->isVisible());
    EXPECT_FALSE(item->isChecked());
    w->on_mnuvisualstato_triggered();
    EXPECT_TRUE(w->ui().StatusBar1->isVisible());
    EXPECT_TRUE(w->ui().Frame7->isVisible());
    EXPECT_TRUE(item->isChecked());
}

TEST_F(CommandsTest, SwitchesInInsertModeKeepTheTypedFields) {
    w->show();
    w->ui().Frame9->show();
    w->ui().Frame3->setTitle("INSERT");
    w->ui().Text1->setText("1234");
    Form1::setLocked(w->ui().Text1, false);
    for (QAction* item : {w->ui().mnuvisualbarra, w->ui().mnuvisualstato}) {
        // Each switch ends the INSERT panel's view but keeps what was typed and the unlocked
        // state; the second trigger puts the bar back.
        item->trigger();
        EXPECT_TRUE(w->ui().Frame9->isHidden());
        EXPECT_EQ(w->ui().Frame3->title(), "DATABASE");
        EXPECT_EQ(w->ui().Text1->text(), "1234");
        EXPECT_FALSE(Form1::isLocked(w->ui().Text1));
        item->trigger();
    }
}

// ---- Hints -------------------------------------------------------------

TEST_F(CommandsTest, ControlsWriteTheirHints) {
    const QString none = Form1::defaultHint();
    Ui::Form1& ui = w->ui();
    // Frames and the toolbar write the default hint, and Text15 writes its own tooltip text.
    const std::pair<QWidget*, QString> cases[] = {
        {ui.centralwidget, none},
        {ui.Frame3, none},
        {ui.Frame5, none},
        {ui.Toolbar1, none},
        {ui.Command1, "Open database and show the content"},
        {ui.Command2, "Refresh data of database"},
        {ui.Command13, "Start the analysis of the selected balance sheets"},
        {ui.Command14, "Start the analysis of the selected balance sheets"},
        {ui.Command3, "Cancel operation"},
        {ui.Command11, "Cancel operation"},
        {ui.Command8, "Cancel operation"},
        {ui.Command6, "Save new data"},
        {ui.Command12, "Edit data"},
        {ui.Command10, "Save edited data"},
        {ui.Command7, "Delete the selected balance sheet"},
        {ui.Command9, "Delete all balance sheets of selected firm"},
        {ui.Command4, "Search for files"},
        {ui.Command5, "Search for files"},
        {ui.Text15, ui.Text15->toolTip()},
        {ui.Text17, "Insert exchange rate (DOLLARS per 1 EURO)"},
        {ui.Text6, "Insert location of a file showing the shareholders"},
        {ui.Text7, "Insert location of a file showing the share's trend"},
    };
    // "Browse" writes its hint while enabled (a disabled control writes none).
    ui.Command4->setEnabled(true);
    // Both browse buttons are enabled first, since a disabled control writes no hint.
    ui.Command5->setEnabled(true);
    for (const auto& [control, hint] : cases) {
        // A different hint is written before each move, so a hint left from an earlier control
        // cannot pass.
        w->setHint("something else");
        moveMouseOver(control);
        EXPECT_EQ(w->hint(), hint) << control->objectName().toStdString();
    }
    // Toolbar buttons write the default too; their tooltips show only as
    // tooltips.
    w->setHint("something else");
    moveMouseOver(ui.Toolbar1->widgetForAction(w->toolbarButton("calc")));
    EXPECT_EQ(w->hint(), none);
}

TEST_F(CommandsTest, LabelsAndInnerBoxesWriteNothing) {
    Ui::Form1& ui = w->ui();
    // Other fields, the figures-in box, the info panel's values and frames.
    QList<QWidget*> silent = {ui.Text1,  ui.Text11, ui.Text16,  ui.Combo1,    ui.Frame4,
                              ui.Frame6, ui.Text18, ui.Label17, ui.StatusBar1};
    for (QLabel* label : ui.Frame3->findChildren<QLabel*>())
        silent << label;
    for (QWidget* control : silent) {
        // Hovering Command3 first writes "Cancel operation", so a silent control shows up by
        // leaving that text as it was.
        moveMouseOver(ui.Command3);
        moveMouseOver(control);
        EXPECT_EQ(w->hint(), "Cancel operation") << control->objectName().toStdString();
    }
    // The panel's free area writes the default text.
    moveMouseOver(ui.Frame3);
    EXPECT_EQ(w->hint(), Form1::defaultHint());
}

TEST_F(CommandsTest, RealMouseMovesFromAButtonOntoALabel) {
    Ui::Form1& ui = w->ui();
    // Shown maximised with Frame9 up, so that Command3 and the labels get real geometry.
    w->showMaximized();
    ui.Frame3->show();
    ui.Frame9->show();
    ASSERT_TRUE(waitFor([&] { return ui.Command3->isVisible(); }));
    QLabel* label = nullptr;
    // Takes the last visible label wider than 4 pixels, which leaves room for the move to (2, 2).
    for (QLabel* l : ui.Frame3->findChildren<QLabel*>())
        if (l->isVisible() && l->width() > 4)
            label = l;
    ASSERT_NE(label, nullptr);
    QTest::mouseMove(ui.Command3, QPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return w->hint() == "Cancel operation"; }));
    QTest::mouseMove(label, QPoint(2, 2));
    // The mouse has entered the label once the move reached it; whatever
    // the move set off has run.
    ASSERT_TRUE(waitFor([&] { return label->underMouse(); }));
    // Events that the move queued are run before the hint is read, so a late write would show.
    testsupport::runQueuedEvents();
    EXPECT_EQ(w->hint(), "Cancel operation") << label->objectName().toStdString();
}

// ---- Export and import pickers -----------------------------------------

TEST_F(CommandsTest, CancelledPickersShowTheFailureAndOpenNoWindow) {
    // Both are set to "old" first, so the cancel is seen to empty them.
    w->fileexp = "old";
    w->fileimp = "old";
    for (QAction* item : {w->ui().mnumdbexp, w->ui().mnumdbimp}) {
        script.clear();
        script.setNextFileCancel();
        script.expectMessage(Answer::Ok);
        item->trigger();
        expectOneBox("File not selected or database not valid", "Attention", Icon::Exclamation);
    }
    EXPECT_TRUE(w->fileexp.toText().isEmpty());
    EXPECT_TRUE(w->fileimp.toText().isEmpty());
    EXPECT_FALSE(form4().loaded());
    EXPECT_FALSE(form5().loaded());
}

TEST_F(CommandsTest, PickersStartWhereTheyShould) {
    // The folder that both pickers start in once the dialog's default no longer applies.
    const QString drive = path("media/STICK");
    QDir().mkpath(drive);
    for (int i = 0; i < 2; ++i) {
        script.setNextFileCancel();
        script.expectMessage(Answer::Ok);
        w->on_mnumdbexp_triggered();
        script.setNextFileCancel();
        script.expectMessage(Answer::Ok);
        w->on_mnumdbimp_triggered();
    }
    // A cancel ends the command before the folder is set: the export picker
    // keeps the dialog's default until it is once used.
    ASSERT_EQ(script.files().size(), 4);
    for (const auto& f : script.files()) {
        EXPECT_EQ(f.filter, "Access database (*.mdb)|*.mdb");
        EXPECT_EQ(f.fileNameBefore, "");
    }
    EXPECT_EQ(script.files()[0].initialFolder, "");
    EXPECT_EQ(script.files()[1].initialFolder, drive);
    EXPECT_EQ(script.files()[3].initialFolder, drive);

    // A real pick runs the export window, which unloads itself when it is done; the test waits for
    // that before it opens the picker again.
    const QString db = platform::joinPath(programFolder(), "X.mdb");
    CreateBalanceSheetDatabase(db);
    script.setNextFileName(db);
    w->on_mnumdbexp_triggered();
    EXPECT_EQ(w->fileexp.toText(), db);
    ASSERT_TRUE(waitFor([] { return !form4().loaded(); }));
    script.setNextFileCancel();
    script.expectMessage(Answer::Ok);
    w->on_mnumdbexp_triggered();
    // After one export, the export picker starts in the program folder.
    EXPECT_EQ(script.files().last().initialFolder, programFolder());
}

TEST_F(CommandsTest, ExportAndImportThroughTheMenus) {
    const QString drive = path("media/STICK");
    QDir().mkpath(drive);
    // The yearly database in the program folder is exported to the drive folder under the name
    // checked below, then removed and imported back from that copy.
    const QString db = platform::joinPath(programFolder(), YearlyDatabaseName);
    CreateBalanceSheetDatabase(db);
    script.setNextFileName(db);
    w->ui().mnumdbexp->trigger();
    ASSERT_TRUE(form4().loaded());
    ASSERT_TRUE(waitFor([] { return !form4().loaded(); }));
    const QString copy = platform::joinPath(drive, "Yearly Balance Sheets.mdb");
    EXPECT_TRUE(QFileInfo(copy).isFile());

    QFile::remove(db);
    script.setNextFileName(copy);
    w->ui().mnumdbimp->trigger();
    ASSERT_TRUE(waitFor([] { return !form5().loaded(); }));
    EXPECT_TRUE(QFileInfo(db).isFile());
    // The import path stays set after the import window has closed.
    EXPECT_EQ(w->fileimp.toText(), copy) << "kept after the window closed";
    EXPECT_TRUE(script.messages().isEmpty());
}

// ---- Calculator --------------------------------------------------------

TEST_F(CommandsTest, CalculatorStartsOnceAndIsWatchedUntilItEnds) {
    // The script runs exec with sleep 30, so the calculator stays up with the logged pid.
    standIn("xcalc", "exec /bin/sleep 30\n");
    w->on_mnufilecalc_triggered();
    QStringList runs = logged("xcalc");
    ASSERT_EQ(runs.size(), 1);
    const qint64 pid = runs[0].section(' ', 0, 0).toLongLong();
    started << pid;
    EXPECT_TRUE(w->Timer2()->isActive());
    // Timer2 watches the started calculator and ticks every 250 ms.
    EXPECT_EQ(w->Timer2()->interval(), 250);
    EXPECT_TRUE(script.messages().isEmpty());

    // While it runs the command does nothing, the watch goes on. A second
    // calculator would run by the time the command returns.
    w->on_mnufilecalc_triggered();
    // A tick called by hand while the calculator runs keeps the watch going.
    w->Timer2_Timer();
    // Only one script process runs, and the log holds one line: the second choice started nothing.
    EXPECT_EQ(runningStandIns(), QList<qint64>{pid});
    EXPECT_EQ(readAll(log("xcalc")).count('\n'), 1);
    EXPECT_TRUE(w->Timer2()->isActive());

    // The user closes it: the watch ends within its ticks.
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !platform::IsProcessRunning(int(pid), 0); }));
    // Once the process is gone, a later tick of Timer2 stops the timer.
    EXPECT_TRUE(waitFor([&] { return !w->Timer2()->isActive(); }));

    // The next choice starts a new one.
    w->on_mnufilecalc_triggered();
    runs = logged("xcalc", 2);
    ASSERT_EQ(runs.size(), 2);
    started << runs[1].section(' ', 0, 0).toLongLong();
    // The new run has a pid of its own, and the watch restarts.
    EXPECT_NE(runs[1].section(' ', 0, 0).toLongLong(), pid);
    EXPECT_TRUE(w->Timer2()->isActive());
}

TEST_F(CommandsTest, TheFirstCalculatorOfTheListIsTaken) {
    // The first candidate is absent from the sandbox's PATH. Of the two scripts present, the one
    // earlier in calculatorCandidates runs, and the other never writes a log.
    EXPECT_EQ(Form1::calculatorCandidates().value(0), "gnome-calculator");
    standIn("galculator", "exec /bin/sleep 30\n");
    standIn("kcalc", "exec /bin/sleep 30\n");
    w->on_mnufilecalc_triggered();
    const QStringList runs = logged("kcalc");
    ASSERT_EQ(runs.size(), 1);
    started << runs[0].section(' ', 0, 0).toLongLong();
    EXPECT_FALSE(QFileInfo::exists(log("galculator")));
}

TEST_F(CommandsTest, NoCalculatorShowsTheErrorAndChangesNothing) {
    script.expectMessage(Answer::Ok);
    w->on_mnufilecalc_triggered();
    expectOneBox("Calculator not found! Check if it is installed", "Error", Icon::Stop);
    EXPECT_FALSE(w->Timer2()->isActive());
    // The watch with no calculator does nothing.
    w->Timer2_Timer();
    EXPECT_FALSE(w->Timer2()->isActive());
}

TEST_F(CommandsTest, ACalculatorThatCannotStartIsNotFound) {
    // Found on the path but not a program that can run.
    const QString broken = platform::joinPath(bin, "xcalc");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/no/such/interpreter\n");
    f.close();
    // Without write permission too. The file is found on PATH, but its interpreter does not exist,
    // so the start fails and is handled as no calculator: one box and no watch.
    f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    script.expectMessage(Answer::Ok);
    w->on_mnufilecalc_triggered();
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_FALSE(w->Timer2()->isActive());
}

// ---- User guide --------------------------------------------------------

TEST_F(CommandsTest, UserGuideResetsThePanelAndOpensTheGuidePage) {
    standIn("xdg-open");
    placeGuide();
    w->ui().Frame11->show();
    w->ui().Frame3->setTitle("EDIT");
    // Triggering the guide hides Frame11 and sets the title back to DATABASE before the page is
    // opened.
    w->ui().mnusuppguida->trigger();
    EXPECT_TRUE(w->ui().Frame11->isHidden());
    EXPECT_EQ(w->ui().Frame3->title(), "DATABASE");
    const QString page = platform::joinPath(programFolder(), "guide/guide.htm");
    EXPECT_EQ(Form1::guidePath(), page);
    const QStringList runs = logged("xdg-open");
    ASSERT_EQ(runs.size(), 1);
    // The field after the pid is the page's full path, the one argument the opener gets.
    EXPECT_EQ(runs[0].section(' ', 1), page);
}

TEST_F(CommandsTest, AUserGuideThatCannotBeOpenedIsShownByItsPath) {
    const QString page = platform::joinPath(programFolder(), "guide/guide.htm");
    const QString noBrowser =
        "No program to show web pages was found. Open the user guide with a web browser:\n\n" +
        page;
    struct Case {
        const char* what;
        bool guide;
        QString opener; // the stand-in's last line; "-" for no opener at all
        QString message;
    };
    // "-" removes the opener, so none is on PATH. "exit 3" is reported as having no browser, and a
    // missing guide gets its own message even though the opener succeeds.
    const Case cases[] = {
        {"no opener installed", true, "-", noBrowser},
        // What xdg-open does on a machine without a browser.
        {"no method available", true, "echo 'xdg-open: no method available' >&2; exit 3",
         noBrowser},
        {"guide missing", false, "exit 0", "The user guide was not found:\n\n" + page},
        {"opened", true, "exit 0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        // Each case starts with no log, no opener and no guide folder, then adds back only what it
        // needs.
        QFile::remove(log("xdg-open"));
        QFile::remove(bin + "/xdg-open");
        QDir(programFolder() + "/guide").removeRecursively();
        if (c.guide)
            placeGuide();
        if (c.opener != "-")
            standIn("xdg-open", c.opener);
        if (!c.message.isEmpty())
            script.expectMessage(Answer::Ok);
        w->ui().mnusuppguida->trigger();
        if (c.message.isEmpty()) {
            const QStringList runs = logged("xdg-open");
            ASSERT_EQ(runs.size(), 1);
            // Its verdict is in once it has been reaped.
            const QString proc = "/proc/" + runs[0].section(' ', 0, 0);
            // The /proc entry goes away once the opener has ended and been reaped. Only then can
            // it be said that no message came.
            ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(proc); }));
            EXPECT_TRUE(script.messages().isEmpty());
            continue;
        }
        // The message comes after the opener has ended, not from inside the trigger, so the test
        // waits for it.
        ASSERT_TRUE(waitFor([&] { return !script.messages().isEmpty(); }));
        expectOneBox(c.message, "Attention", Icon::Exclamation);
    }
}

TEST_F(CommandsTest, TheUserGuideWaitsForNoBrowser) {
    placeGuide();
    standIn("xdg-open", "exec /bin/sleep 60\n");
    w->ui().mnusuppguida->trigger();
    const QStringList runs = logged("xdg-open");
    ASSERT_EQ(runs.size(), 1);
    const qint64 pid = runs[0].section(' ', 0, 0).toLongLong();
    started << pid;
    // Back from the command while the browser still runs.
    EXPECT_TRUE(platform::IsProcessRunning(int(pid), 0));
    EXPECT_TRUE(script.messages().isEmpty());
}

// What the opener says is the outcome, whenever it says it: of two clicks
// whose openers end later than any wait on a clock did, the one that fails
// gets its message, the one that opens the page none, and the program is
// not held up meanwhile.
TEST_F(CommandsTest, TheUserGuideTellsWhatTheOpenerSaysHoweverLate) {
    placeGuide();
    // mkdir succeeds for the first run alone, so that run sleeps 11 seconds and exits 3, and the
    // second sleeps 11 seconds and exits 0; one queued OK answer covers the one failure box.
    standIn("xdg-open", "if /bin/mkdir '" + path("first") +
                            "' 2>/dev/null; then /bin/sleep 11; exit 3; fi\n"
                            "/bin/sleep 11\nexit 0\n");
    const QString page = platform::joinPath(programFolder(), "guide/guide.htm");
    script.expectMessage(Answer::Ok);
    w->ui().mnusuppguida->trigger();
    w->ui().mnusuppguida->trigger();
    const QStringList runs = logged("xdg-open", 2);
    ASSERT_EQ(runs.size(), 2);
    // Both triggers returned before either opener ended.
    EXPECT_TRUE(script.messages().isEmpty()) << "an opener was waited for";
    // A wait of up to 90 seconds, well past both sleeps, for the first run's failure to turn into
    // its box.
    ASSERT_TRUE(waitFor([&] { return !script.messages().isEmpty(); }, 90000));
    expectOneBox("No program to show web pages was found. Open the user guide with a web "
                 "browser:\n\n" +
                     page,
                 "Attention", Icon::Exclamation);
    // Both have ended and been heard: the one that opened the page says
    // nothing.
    for (const QString& run : runs) {
        const QString proc = "/proc/" + run.section(' ', 0, 0);
        ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(proc); }, 90000));
    }
    // Anything still queued from the second opener's end is run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(script.messages().size(), 1);
}

QString guideSource() {
    // The guide folder in the source tree, found through VDX_SOURCE_DIR.
    return QStringLiteral(VDX_SOURCE_DIR "/app/shell/programfiles/guide");
}

TEST(UserGuide, HoldsTheFilesTheInstallerCarries) {
    QStringList expected{"guide.htm", "1.gif", "Corvanti.gif"};
    for (int i = 2; i <= 10; ++i)
        expected << QString("%1.jpg").arg(i);
    // Both lists are sorted, so the order entryList returns does not matter.
    expected.sort();
    QStringList got = QDir(guideSource()).entryList(QDir::Files);
    got.sort();
    EXPECT_EQ(got, expected);
}

TEST(UserGuide, ShowsEveryPictureAndCoversTheMainTasks) {
    const QString page = readAll(QDir(guideSource()).filePath("guide.htm"));
    ASSERT_FALSE(page.isEmpty());
    QStringList shown;
    // Captures the src attribute of each img tag, in order of appearance.
    const QRegularExpression img(R"(<img[^>]*src="([^"]+)\")");
    for (auto it = img.globalMatch(page); it.hasNext();)
        shown << it.next().captured(1);
    for (const QString& picture : QDir(guideSource()).entryList({"*.gif", "*.jpg"}, QDir::Files)) {
        EXPECT_TRUE(shown.contains(picture)) << picture.toStdString();
        QImage image(QDir(guideSource()).filePath(picture));
        EXPECT_FALSE(image.isNull()) << picture.toStdString();
    }
    // Every src the page uses names a file that exists in the folder.
    for (const QString& src : shown)
        EXPECT_TRUE(QFileInfo::exists(QDir(guideSource()).filePath(src))) << src.toStdString();
    for (const char* topic : {"Create new database", "Open database", "Insert", "on Periods",
                              "on Firms", "Statements of income", "Balance sheet", "Ratios",
                              "Valuation measures", "report", "Export database on floppy disk"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(topic))) << topic;
}

// ---- What the guide tells the user ----------------------------------------

// The guide's sentences that say what a command does (marked data-claim in
// the page), each with the behaviour it promises. A sentence changed in the
// guide or a command that behaves otherwise fails here.
class GuideClaimsTest : public browsertest::BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The yearly database in the program folder; the "create-once" claim depends on this file
        // existing.
        db = platform::joinPath(programFolder(), YearlyDatabaseName);
    }
    void TearDown() override {
        // "create-once" leaves the create window open.
        form2().unload();
        EXPECT_EQ(dialogs.pendingAnswers(), 0);
        BrowserTest::TearDown();
    }

    // A new main window on a new database: two firms, three balance sheets.
    void fresh() {
        form2().unload();
        form1().unload();
        dialogs.clear();
        QFile::remove(db);
        // Alpina with two periods and Borea with one; the tree expected after the deletes follows
        // from this.
        browsertest::makeDatabase(db, {{"Alpina", {"2023", "2024"}}, {"Borea", {"2024"}}},
                                  {{"Alpina", "2023"}, {"Alpina", "2024"}, {"Borea", "2024"}});
        main = &form1().get();
        open(db);
        // Every firm is expanded, so all balance sheet nodes are at hand for the clicks.
        main->treeView()->expandAll();
    }

    // Every data-claim element of the guide: its text, tags taken out and
    // blanks made single.
    static QMap<QString, QString> claims() {
        const QString page = readAll(VDX_SOURCE_DIR "/app/shell/programfiles/guide/guide.htm");
        QMap<QString, QString> out;
        // Matches an element that has a data-claim attribute and ends at the closing tag of the
        // same name. The attribute value is the key, and the text inside is the value.
        const QRegularExpression element(R"re(<(\w+)[^>]*\bdata-claim="([^"]+)"[^>]*>(.*?)</\1>)re",
                                         QRegularExpression::DotMatchesEverythingOption);
        for (auto it = element.globalMatch(page); it.hasNext();) {
            const auto m = it.next();
            QString text = m.captured(3);
            text.remove(QRegularExpression("<[^>]*>"));
            // Inner tags are removed, blanks made single and &quot; turned into a quote. A key
            // that appears twice keeps the later text, since insert replaces it.
            out.insert(m.captured(2), text.simplified().replace("&quot;", "\""));
        }
        return out;
    }

    void click(QTreeWidgetItem* node) {
        ASSERT_NE(node, nullptr);
        tree()->setCurrentItem(node);
        main->TreeView1_NodeClick(node);
    }
    QTreeWidgetItem* firmNode(const QString& firm) const {
        // A firm node has a parent but no grandparent; the first match is returned, or null when
        // the firm has no node.
        for (QTreeWidgetItem* node : main->treeNodes())
            if (node->parent() && !node->parent()->parent() && node->text(0) == firm)
                return node;
        return nullptr;
    }
    // setText only, with no key events.
    void type(QLineEdit* box, const QString& text) { box->setText(text); }
    // Insert mode with a balance sheet typed in and saved.
    void insertAndSave(const QString& firm, const QString& period) {
        main->ui().mnudatins->trigger();
        type(main->ui().Text11, firm);
        type(main->ui().Text10, period);
        // A figure in Text9 as well, before Command6 saves.
        type(main->ui().Text9, "5000");
        main->ui().Command6->click();
    }
    QStringList lastMessages() const {
        QStringList out;
        for (const auto& m : dialogs.messages())
            out << m.text;
        return out;
    }

    QString db;
};

TEST_F(GuideClaimsTest, TheGuideSaysWhatTheCommandsDo) {
    struct Claim {
        const char* id;
        const char* sentence;
        std::function<void()> check;
    };
    const Claim cases[] = {
        {"create-once", "A button is disabled when its database already exists.",
         [this] {
             // The yearly database exists, so its button is disabled, while the quarterly and
             // six-month buttons stay enabled.
             main->ui().mnumdbnuovo->trigger();
             Form2& create = form2().get();
             create.Form_Activate(); // as the window manager activates it
             EXPECT_FALSE(create.findChild<QPushButton*>("Command2")->isEnabled()) << "yearly";
             EXPECT_TRUE(create.findChild<QPushButton*>("Command1")->isEnabled()) << "quarterly";
             EXPECT_TRUE(create.findChild<QPushButton*>("Command3")->isEnabled()) << "six-month";
         }},
        {"save-then-refresh",
         "Press Save to store the balance sheet. The boxes are emptied for the next one and "
         "the panel stays in INSERT. The tree does not change yet: press Refresh to see the new "
         "balance sheet in it.",
         [this] {
             // The tree is read before the save, to show that the save alone leaves it unchanged.
             const QStringList tree = treeLines();
             insertAndSave("Alpina", "2025");
             EXPECT_TRUE(dialogs.messages().isEmpty()) << lastMessages().join("|").toStdString();
             EXPECT_TRUE(main->ui().Text11->text().isEmpty());
             EXPECT_TRUE(main->ui().Text9->text().isEmpty());
             EXPECT_EQ(main->ui().Frame3->title(), "INSERT");
             EXPECT_EQ(treeLines(), tree);
             main->ui().Command2->click();
             EXPECT_TRUE(treeLines().contains("    2025")) << treeLines().join("|").toStdString();
         }},
        {"period-refused", "A period that the firm already has is refused.",
         [this] {
             // The refusal is the only box. After a Refresh, "2024" still appears twice: once
             // under Alpina and once under Borea.
             dialogs.expectMessage(Answer::Ok);
             insertAndSave("Alpina", "2024");
             EXPECT_EQ(lastMessages(), QStringList{"The period exists for this firm already"});
             main->ui().Command2->click();
             EXPECT_EQ(treeLines().count("    2024"), 2) << "Alpina's and Borea's";
         }},
        {"delete-sheet",
         "To delete one balance sheet, click it in the tree and press Balance sheet.",
         [this] {
             // Delete mode, a click on Alpina's 2023, then a Yes answer; the tree loses only that
             // node.
             main->ui().mnudatelim->trigger();
             click(sheetNode("Alpina", "2023"));
             dialogs.expectMessage(Answer::Yes);
             main->ui().Command7->click();
             EXPECT_EQ(treeLines(),
                       QStringList({db, "  Alpina", "    2024", "  Borea", "    2024"}));
         }},
        {"delete-firm",
         "To delete a firm with all its balance sheets, click one of its balance sheets and "
         "press Firm. A click on the firm's own line selects nothing: Firm then answers "
         "\"Select a balance sheet to delete\".",
         [this] {
             // A click on the firm's line leaves Text11 empty, so Firm has no balance sheet to act
             // on.
             main->ui().mnudatelim->trigger();
             click(firmNode("Alpina"));
             EXPECT_TRUE(main->ui().Text11->text().isEmpty());
             dialogs.expectMessage(Answer::Ok);
             main->ui().Command9->click();
             EXPECT_EQ(lastMessages(), QStringList{"Select a balance sheet to delete"});
             dialogs.clear();
             click(sheetNode("Alpina", "2024"));
             dialogs.expectMessage(Answer::Yes);
             main->ui().Command9->click();
             ASSERT_EQ(dialogs.messages().size(), 1);
             EXPECT_TRUE(lastMessages()[0].startsWith("Delete all the balance sheets"));
             EXPECT_EQ(treeLines(), QStringList({db, "  Borea", "    2024"}));
         }},
        {"delete-asks", "Valdrix asks before it deletes, and the tree shows the change at once.",
         [this] {
             // A No answer leaves the tree as it was; a Yes removes Borea's only balance sheet,
             // and with it the firm's node.
             main->ui().mnudatelim->trigger();
             const QStringList tree = treeLines();
             click(sheetNode("Borea", "2024"));
             dialogs.expectMessage(Answer::No);
             main->ui().Command7->click();
             EXPECT_EQ(dialogs.messages().size(), 1);
             EXPECT_EQ(treeLines(), tree);
             dialogs.expectMessage(Answer::Yes);
             main->ui().Command7->click();
             EXPECT_FALSE(treeLines().contains("  Borea"));
         }},
    };
    const QMap<QString, QString> guide = claims();
    QStringList checked;
    for (const Claim& c : cases) {
        SCOPED_TRACE(c.id);
        checked << c.id;
        // The guide's text must equal the sentence exactly; a claim the guide lacks gives an empty
        // value and fails.
        EXPECT_EQ(guide.value(c.id), QString::fromUtf8(c.sentence));
        // Each claim runs on a new main window and a new database, so earlier changes cannot
        // affect it.
        fresh();
        c.check();
    }
    QStringList inGuide = guide.keys();
    checked.sort();
    // QMap keys come out sorted, so both lists match only if every claim in the guide has a case
    // and every case has a claim.
    EXPECT_EQ(inGuide, checked) << "every claim of the guide is checked";
}

// ---- About -------------------------------------------------------------

TEST_F(CommandsTest, AboutShowsTheLinksAndGivesTheMainWindowBackOnOk) {
    standIn("xdg-open");
    w->show();
    w->ui().mnusuppinfo->trigger();
    ASSERT_TRUE(form11().loaded());
    Form11& about = form11().get();
    // The About window disables the main window while it is open.
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(about.ui().Label1->text(), "VALDRIX");
    EXPECT_EQ(about.ui().Label2->text(), "Ver.");
    EXPECT_EQ(about.ui().Label3->text(), "3.0");
    EXPECT_EQ(about.ui().Label4->text(), "Information and updates available on");
    EXPECT_EQ(about.ui().Label5->text(), "or sending an e-mail to");
    EXPECT_EQ(about.ui().Command1->text(), "OK");
    EXPECT_TRUE(about.ui().Text1->isReadOnly());
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about.size(), QSize(521, 421));
    // Both addresses sit under the reserved example domain.
    EXPECT_TRUE(Form11::webLink().contains("example.org"));
    EXPECT_TRUE(Form11::mailLink().startsWith("mailto:"));
    EXPECT_TRUE(Form11::mailLink().endsWith("@example.org"));
    EXPECT_TRUE(about.ui().Spreadsheet2->text().contains(Form11::webLink()));
    EXPECT_TRUE(about.ui().Spreadsheet1->text().contains(Form11::mailLink()));

    // The signal is sent directly, and the opener script receives the mail link as its argument.
    emit about.ui().Spreadsheet1->linkActivated(Form11::mailLink());
    EXPECT_EQ(logged("xdg-open").value(0).section(' ', 1), Form11::mailLink());

    // OK unloads the About window and enables the main window again.
    about.ui().Command1->click();
    EXPECT_TRUE(waitFor([] { return !form11().loaded(); }));
    EXPECT_TRUE(w->isEnabled());
}

} // namespace
