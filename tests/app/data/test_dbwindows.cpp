/*
 * Tests the program's database windows: the create dialog (Form2), the delete dialog (Form3), and
 * the export and import windows (Form4, Form5). It also tests the file helpers
 * CreateDatabaseFileSafely, CopyDatabaseReplacing and IsSameFile. Each test runs on the
 * DbWindowsTest fixture, which supplies folder helpers, the main window and the scripted dialog
 * object `script`; that object hands out answers queued with expectMessage, returns picker results
 * set beforehand, and records every box and file request. Copies are compared row by row through
 * dumpDatabase, and shown boxes field by field through expectBoxes.
 */
#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "app/data/form2.h"
#include "app/data/form3.h"
#include "app/data/form4.h"
#include "app/data/form5.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"
#include "tests/app/data/test_dbwindows_fixture.h"
#include "tests/support/craft.h"
#include "tests/support/events.h"
#include "tests/support/sandbox.h"

#include "ui_form2.h"
#include "ui_form3.h"
#include "ui_form4.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <functional>

using namespace valdrix;
using platform::LockMode;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;
using platform::ui::MessageRecord;

using testsupport::moveMouseOver;
using testsupport::waitFor;

namespace {

// A database with a few rows in both tables, in a known order.
void makeDatabaseWithRows(const QString& file, int rows) {
    // Starts from a fresh file holding both tables empty, so the rows written below are the only
    // ones in it.
    CreateBalanceSheetDatabase(file);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    // Firms cycle through i % 3 while periods run 2001, 2002, …, so every firm and period pair is
    // new; with 4 rows the pairs are Firm 1/2001, Firm 2/2002, Firm 0/2003 and Firm 1/2004, and a
    // Duplicate result would mean the slot logic failed.
    OpenTable(cn, rs, Tab1, LockMode::Write);
    for (int i = 1; i <= rows; ++i)
        ASSERT_NE(TakeSlot(cn, rs, QStringLiteral("Firm %1").arg(i % 3), QString::number(2000 + i)),
                  SlotResult::Duplicate);
    rs.close();
    OpenTable(cn, rs, Tab2, LockMode::Write);
    for (int i = 1; i <= rows; ++i) {
        BalanceSheetRow row;
        row.firm = QStringLiteral("Firm %1").arg(i % 3);
        row.period = QString::number(2000 + i);
        // Fractional amounts such as 1000.5 for the first row and 2001 for the second make a dump
        // tell apart copies that round or truncate values.
        row.numbers[0] = 1000.5 * i;
        row.figuresIn = QStringLiteral("thousands of EURO");
        rs.addNew();
        WriteBalanceSheetRow(rs, row);
        rs.update();
    }
    rs.close();
    cn.close();
}

// Every row of both tables, "|"-joined, in scan order.
QStringList dumpDatabase(const QString& file) {
    // The output has a header line "table:col|col|…" per table followed by one line per row. A
    // database with n rows in each table therefore dumps to 2 + 2n lines, and an empty one to just
    // the two headers.
    QStringList out;
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    for (const QString& table : {Tab1, Tab2}) {
        // The one recordset is reopened on each table in turn, read-locked, and closed before the
        // next table is opened.
        OpenTable(cn, rs, table, LockMode::Read);
        QStringList names;
        for (int pos = 0; pos < rs.fieldCount(); ++pos)
            names << rs.fieldName(pos);
        out << table + ":" + names.join("|");
        for (; !rs.eof(); rs.moveNext()) {
            QStringList values;
            for (int pos = 0; pos < rs.fieldCount(); ++pos)
                values << rs.value(pos);
            out << values.join("|");
        }
        rs.close();
    }
    cn.close();
    return out;
}

QStringList entries(const QString& folder) {
    // Lists plain files only, hidden ones included, so dot-named temporaries left by a run show up
    // while folders never do; sorting by name keeps comparisons stable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

using dbwindowstest::DbWindowsTest;

// Expected box as the scripted dialogs record it; most error boxes have only an Ok button, hence
// the default.
MessageRecord box(const QString& text, const QString& title, Icon icon,
                  Buttons buttons = Buttons::Ok) {
    return MessageRecord{text, title, icon, buttons};
}

void expectBoxes(const QList<MessageRecord>& got, const QList<MessageRecord>& want) {
    // The size is asserted first so the indexing below cannot run past the recorded list. Each
    // field check streams its index, naming the failing box.
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << i;
        EXPECT_EQ(got[i].title, want[i].title) << i;
        EXPECT_EQ(got[i].icon, want[i].icon) << i;
        EXPECT_EQ(got[i].buttons, want[i].buttons) << i;
    }
}

// ---- Create new database (Form2) ---------------------------------------

using CreateTest = DbWindowsTest;

TEST_F(CreateTest, WindowHasItsCaptionRowsAndButtons) {
    Form2& w = form2().get();
    EXPECT_EQ(w.windowTitle(), "Create new database");
    EXPECT_EQ(w.ui().Label1->text(), "Create new database for Quarterly balance sheets");
    EXPECT_EQ(w.ui().Label2->text(), "Create new database for Six-monthly balance sheets");
    EXPECT_EQ(w.ui().Label3->text(), "Create new database for Yearly balance sheets");
    EXPECT_EQ(w.ui().Command1->text(), "Quarter");
    EXPECT_EQ(w.ui().Command3->text(), "Six-month");
    EXPECT_EQ(w.ui().Command2->text(), "One-year");
    // Only the One-year button is checked for bold italic; the other two keep the default font.
    EXPECT_TRUE(w.ui().Command2->font().bold() && w.ui().Command2->font().italic());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(CreateTest, SixMonthMakesOnlyItsFileAndDisablesOnlyItsButton) {
    Form2& w = form2().get();
    // Activation is what disables the main window and sets each button from the files already
    // present; with an empty program folder all three stay enabled.
    w.Form_Activate();
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(w.ui().Command1->isEnabled());
    EXPECT_TRUE(w.ui().Command2->isEnabled());
    EXPECT_TRUE(w.ui().Command3->isEnabled());

    // Command3 is the Six-month button, despite the numbering: the button order on screen does not
    // follow the names.
    w.ui().Command3->click();

    EXPECT_EQ(entries(programFolder()), QStringList{"Six Monthly Balance Sheets.mdb"});
    EXPECT_FALSE(w.ui().Command3->isEnabled());
    EXPECT_TRUE(w.ui().Command1->isEnabled());
    EXPECT_TRUE(w.ui().Command2->isEnabled());
    EXPECT_TRUE(script.messages().isEmpty());
    // Both tables, empty, with their columns in order.
    const QStringList dump = dumpDatabase(inProgram(SixMonthlyDatabaseName));
    EXPECT_EQ(dump,
              (QStringList{"tab1:" + Tab1Columns().join("|"), "tab2:" + Tab2Columns().join("|")}));
    // The dialog stays open for the other buttons; the tree is untouched.
    EXPECT_TRUE(form2().loaded());
    EXPECT_EQ(main->treeView()->topLevelItemCount(), 0);
    EXPECT_TRUE(main->file.toText().isEmpty());
}

TEST_F(CreateTest, EachButtonMakesItsOwnFile) {
    const std::tuple<const char*, QString, int> cases[] = {
        {"Command1", QuarterlyDatabaseName, 1},
        {"Command3", SixMonthlyDatabaseName, 3},
        {"Command2", YearlyDatabaseName, 2},
    };
    Form2& w = form2().get();
    // Buttons are looked up by object name and clicked in one shared window, so files accumulate;
    // after the third click the folder holds exactly three files.
    for (const auto& [button, name, _] : cases) {
        w.findChild<QPushButton*>(button)->click();
        EXPECT_TRUE(QFileInfo(DatabaseFileInProgramFolder(name)).isFile()) << button;
        EXPECT_FALSE(w.findChild<QPushButton*>(button)->isEnabled()) << button;
    }
    EXPECT_EQ(entries(programFolder()).size(), 3);
}

TEST_F(CreateTest, ActivationDisablesButtonsOfExistingFilesOnly) {
    // Only the exact file names inside the program folder count as existing: an unrelated name
    // there and a yearly file in another folder leave their buttons enabled.
    CreateBalanceSheetDatabase(inProgram(QuarterlyDatabaseName));
    CreateBalanceSheetDatabase(inProgram("Other Balance Sheets.mdb"));
    QDir().mkpath(path("elsewhere"));
    CreateBalanceSheetDatabase(path("elsewhere/Yearly Balance Sheets.mdb"));

    Form2& w = form2().get();
    w.Form_Activate();
    EXPECT_FALSE(w.ui().Command1->isEnabled());
    EXPECT_TRUE(w.ui().Command2->isEnabled());
    EXPECT_TRUE(w.ui().Command3->isEnabled());
}

TEST_F(CreateTest, AllFilesPresentLeaveEveryButtonDisabled) {
    for (const QString& name : {QuarterlyDatabaseName, SixMonthlyDatabaseName, YearlyDatabaseName})
        CreateBalanceSheetDatabase(inProgram(name));
    Form2& w = form2().get();
    w.Form_Activate();
    EXPECT_FALSE(w.ui().Command1->isEnabled());
    EXPECT_FALSE(w.ui().Command2->isEnabled());
    EXPECT_FALSE(w.ui().Command3->isEnabled());
}

TEST_F(CreateTest, ReopeningKeepsButtonsOfFilesMadeMeanwhileDisabled) {
    form2().get().Form_Activate();
    form2()->ui().Command2->click();
    // Unloading destroys the window, so the next get() builds a new one with every button enabled
    // until it is activated again.
    form2().unload();
    EXPECT_TRUE(main->isEnabled()) << "closing gives the main window back";

    // A fresh load starts with every button enabled; the showing's
    // activation then disables the yearly one again.
    EXPECT_TRUE(form2().get().ui().Command2->isEnabled());
    form2()->show();
    // Activation arrives through the event loop after show(), so the test polls instead of
    // checking at once.
    ASSERT_TRUE(waitFor([] { return !form2()->ui().Command2->isEnabled(); }));
    EXPECT_TRUE(form2()->ui().Command1->isEnabled());
    EXPECT_FALSE(main->isEnabled());
}

TEST_F(CreateTest, AFileThatCannotBeMadeLeavesTheButtonAndNoPartialFile) {
    Form2& w = form2().get();
    w.Form_Activate();
    // Something of that name appeared after the activation.
    QDir().mkpath(inProgram(YearlyDatabaseName));
    script.expectMessage(Answer::Ok);
    w.ui().Command2->click();
    expectBoxes(script.messages(), {box("The database Yearly Balance Sheets.mdb was not created.",
                                        "Error", Icon::Stop)});
    EXPECT_TRUE(w.ui().Command2->isEnabled());
    EXPECT_TRUE(entries(programFolder()).isEmpty());
}

TEST_F(CreateTest, AFailedCreationRemovesItsTemporaryFile) {
    // A target folder that cannot hold the file: nothing stays behind.
    const QString missing = path("no such folder/Yearly Balance Sheets.mdb");
    // The missing folder is not made on the way: the throw leaves the sandbox without it.
    EXPECT_THROW(CreateDatabaseFileSafely(missing), platform::Failure);
    EXPECT_FALSE(QFileInfo::exists(path("no such folder")));
    CreateDatabaseFileSafely(inProgram(YearlyDatabaseName));
    // A second creation at a taken name throws as well, and the hidden-aware listing shows only
    // the first finished file, with no temporary left by either failed attempt.
    EXPECT_THROW(CreateDatabaseFileSafely(inProgram(YearlyDatabaseName)), platform::Failure);
    EXPECT_EQ(entries(programFolder()), QStringList{"Yearly Balance Sheets.mdb"});
}

TEST_F(CreateTest, HintsOfTheWindowAndItsButtons) {
    Form2& w = form2().get();
    const std::pair<QWidget*, QString> cases[] = {
        {&w, "Select the new database to create"},
        {w.ui().Frame1, "Select the new database to create"},
        {w.ui().Command1, "Create new database for Quarterly balance sheets"},
        {w.ui().Command3, "Create new database for Six-monthly balance sheets"},
        {w.ui().Command2, "Create new database for Yearly balance sheets"},
    };
    for (const auto& [widget, hint] : cases) {
        // Resetting the hint before each move proves every widget writes its own text rather than
        // inheriting the previous one.
        main->setHint("before");
        moveMouseOver(widget);
        EXPECT_EQ(main->hint(), hint) << widget->objectName().toStdString();
    }
    // Labels write nothing: the last hint stays.
    moveMouseOver(w.ui().Command1);
    moveMouseOver(w.ui().Label3);
    EXPECT_EQ(main->hint(), "Create new database for Quarterly balance sheets");
}

// ---- Delete database (Form3) -------------------------------------------

class DeleteTest : public DbWindowsTest {
protected:
    // Each delete test starts with one real database in the program folder as the file to be
    // removed.
    void SetUp() override {
        DbWindowsTest::SetUp();
        victim = inProgram("Old Balance Sheets.mdb");
        CreateBalanceSheetDatabase(victim);
    }
    Form3& shown() {
        Form3& w = form3().get();
        w.Form_Activate();
        return w;
    }
    // Queues the path the next file picker returns, then presses Browse so the window takes it as
    // its selection.
    void browse(Form3& w, const QString& file) {
        script.setNextFileName(file);
        w.ui().Command1->click();
    }
    void expectNotSelected() {
        expectBoxes(script.messages(), {box("File not selected", "Error", Icon::Stop)});
    }
    QString victim;
};

TEST_F(DeleteTest, WindowHasItsCaptionFrameAndButtons) {
    Form3& w = form3().get();
    EXPECT_EQ(w.windowTitle(), "Delete database");
    EXPECT_EQ(w.ui().Frame1->title(), "Insert location database");
    EXPECT_EQ(w.ui().Command1->text(), "Browse");
    EXPECT_EQ(w.ui().Command2->text(), "Delete");
    EXPECT_FALSE(w.ui().Command1->icon().isNull());
}

TEST_F(DeleteTest, DeleteWithNothingBrowsedIsRefused) {
    Form3& w = shown();
    script.expectMessage(Answer::Ok);
    w.ui().Command2->click();
    expectNotSelected();
}

TEST_F(DeleteTest, BrowseFillsTheBoxAndStartsInTheProgramFolderFromTheSecondUse) {
    Form3& w = shown();
    browse(w, victim);
    // filedel holds the picked path and Text1 shows it with the cursor at its end; a later
    // cancelled pick empties both.
    EXPECT_EQ(w.filedel, victim);
    EXPECT_EQ(w.ui().Text1->text(), victim);
    EXPECT_EQ(w.ui().Text1->cursorPosition(), victim.size());
    script.setNextFileCancel();
    w.ui().Command1->click();
    EXPECT_TRUE(w.filedel.isEmpty());
    EXPECT_TRUE(w.ui().Text1->text().isEmpty());

    // Both picker requests were recorded: the first opens with no initial folder and no file name,
    // the second starts in the program folder.
    ASSERT_EQ(script.files().size(), 2);
    EXPECT_EQ(script.files()[0].title, "Delete database");
    EXPECT_EQ(script.files()[0].filter, "Access database (*.mdb)|*.mdb");
    EXPECT_EQ(script.files()[0].initialFolder, "");
    EXPECT_EQ(script.files()[0].fileNameBefore, "");
    EXPECT_EQ(script.files()[1].initialFolder, programFolder());

    // After the cancel nothing is selected.
    script.expectMessage(Answer::Ok);
    w.ui().Command2->click();
    expectNotSelected();
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST_F(DeleteTest, ABoxNotHoldingThePickedPathIsRefused) {
    // Emptied, changed to another file, or edited: only the picked file
    // may go, so each counts as nothing selected.
    const QString other = inProgram("Other.mdb");
    CreateBalanceSheetDatabase(other);
    // The three rounds are an emptied box, another existing file, and the picked path with a
    // trailing space. Each leaves the box differing from the picked path, and script.clear()
    // resets the records between rounds.
    for (const QString& typed : {QString(), other, victim + " "}) {
        script.clear();
        Form3& w = shown();
        browse(w, victim);
        w.ui().Text1->setText(typed);
        script.expectMessage(Answer::Ok);
        w.ui().Command2->click();
        expectNotSelected();
        EXPECT_TRUE(QFileInfo::exists(victim)) << typed.toStdString();
        EXPECT_TRUE(QFileInfo::exists(other));
    }
}

TEST_F(DeleteTest, NoKeepsTheFile) {
    Form3& w = shown();
    browse(w, victim);
    script.expectMessage(Answer::No);
    w.ui().Command2->click();
    // The confirmation has Yes and No buttons and no icon; No ends the action with the path still
    // in the box.
    expectBoxes(script.messages(),
                {box("Delete this database ?", "Attention", Icon::None, Buttons::YesNo)});
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_EQ(w.ui().Text1->text(), victim);
}

TEST_F(DeleteTest, DeletingTheOpenDatabaseEmptiesTheTreeAndForgetsIt) {
    // Makes the main window look as if the doomed file were open: the picker's name, main->file
    // and one tree item all point at it.
    main->CommonDialog1.fileName = victim;
    main->file = victim;
    main->treeView()->addTopLevelItem(new QTreeWidgetItem(QStringList{victim}));
    main->show();
    Form3& w = shown();
    browse(w, victim);
    script.expectMessage(Answer::Yes);
    w.ui().Command2->click();

    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(w.ui().Text1->text().isEmpty());
    // After a delete the window is only hidden, still loaded, so filedel keeps its value while the
    // text box is emptied.
    EXPECT_TRUE(form3().loaded());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.filedel, victim) << "kept while only hidden";
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(main->isVisible());
    // Because the deleted file was the open one, the tree, main->file and the picker's remembered
    // name are all cleared.
    EXPECT_EQ(main->treeView()->topLevelItemCount(), 0);
    EXPECT_TRUE(main->file.toText().isEmpty());
    EXPECT_TRUE(main->CommonDialog1.fileName.isEmpty());

    // Shown again: the box is empty, so "Delete" finds nothing selected.
    script.clear();
    // Reactivating finds an empty box, so Delete reports nothing selected even though filedel
    // still holds the old path.
    w.Form_Activate();
    script.expectMessage(Answer::Ok);
    w.ui().Command2->click();
    expectNotSelected();
}

TEST_F(DeleteTest, DeletingAnotherDatabaseKeepsTheTree) {
    const QString open = inProgram("Open.mdb");
    CreateBalanceSheetDatabase(open);
    main->CommonDialog1.fileName = open;
    main->file = QString();
    main->treeView()->addTopLevelItem(new QTreeWidgetItem(QStringList{open}));
    Form3& w = shown();
    browse(w, victim);
    script.expectMessage(Answer::Yes);
    w.ui().Command2->click();
    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_EQ(main->treeView()->topLevelItemCount(), 1);
    // main->file started empty and ends equal to the picker's name, so deleting another file
    // restores it from CommonDialog1 and keeps the tree.
    EXPECT_EQ(main->file.toText(), open) << "set again from the open-database picker";
}

TEST_F(DeleteTest, AFileThatCannotBeDeletedReportsFileNotFound) {
    // Read-only, or gone since it was picked.
    const QString gone = inProgram("Gone.mdb");
    CreateBalanceSheetDatabase(gone);
    // The first round uses a read-only file and the second a file removed right after it is
    // picked; both must end in the "File not found!" box after Yes.
    QFile::setPermissions(victim, QFile::ReadOwner | QFile::ReadGroup);
    for (const QString& file : {victim, gone}) {
        script.clear();
        Form3& w = shown();
        browse(w, file);
        if (file == gone)
            QFile::remove(gone);
        script.expectMessage(Answer::Yes);
        script.expectMessage(Answer::Ok);
        w.ui().Command2->click();
        expectBoxes(script.messages(),
                    {box("Delete this database ?", "Attention", Icon::None, Buttons::YesNo),
                     box("File not found!", "Attention", Icon::Exclamation)});
        EXPECT_EQ(w.ui().Text1->text(), file);
        // The window stays up after the failure, so the main window stays disabled and the box
        // keeps the path for another try.
        EXPECT_FALSE(main->isEnabled());
    }
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST_F(DeleteTest, ClosingGivesTheMainWindowBack) {
    shown();
    EXPECT_FALSE(main->isEnabled());
    form3().unload();
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(DeleteTest, ReturningFromABoxIsNoActivation) {
    // A box or picker over the window closes without emptying the box;
    // coming back from another window of the program is an activation.
    Form3& w = form3().get();
    w.show();
    // show() activates the window through the event loop, which disables the main window; waiting
    // for that makes sure activation has run before the box is typed into.
    ASSERT_TRUE(waitFor([&] { return !main->isEnabled(); }));
    w.ui().Text1->setText("typed");
    QDialog box;
    box.show();
    QApplication::setActiveWindow(&box);
    QApplication::setActiveWindow(&w);
    // Queued events are run before checking, so any activation caused by returning from the dialog
    // would already have emptied the box.
    testsupport::runQueuedEvents();
    EXPECT_EQ(w.ui().Text1->text(), "typed");

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(&w);
    // Returning from an ordinary window of the program counts as an activation, which empties the
    // box again.
    EXPECT_TRUE(waitFor([&] { return w.ui().Text1->text().isEmpty(); }));
}

TEST_F(DeleteTest, HintsOfTheWindow) {
    Form3& w = form3().get();
    const std::pair<QWidget*, QString> cases[] = {
        {&w, "Insert location of database to delete"},
        {w.ui().Frame1, "Insert location of database to delete"},
        {w.ui().Text1, "Insert location of database to delete"},
        {w.ui().Command1, "Select database to delete"},
        {w.ui().Command2, "Delete database"},
    };
    for (const auto& [widget, hint] : cases) {
        main->setHint("before");
        moveMouseOver(widget);
        EXPECT_EQ(main->hint(), hint) << widget->objectName().toStdString();
    }
}

// ---- Export and import (Form4, Form5) ----------------------------------

class TransferTest : public DbWindowsTest {
protected:
    // The replace question carries the target's full path after a blank line, as the tests below
    // compare it.
    QString replaceQuestion(const QString& target) {
        return "This database exists already, replace the existing database ?\n\n" + target;
    }
};

TEST_F(TransferTest, WindowsHaveTheirCaptions) {
    EXPECT_EQ(form4().get().windowTitle(), "Export database on floppy disk");
    EXPECT_EQ(form5().get().windowTitle(), "Import database from floppy disk");
}

TEST_F(TransferTest, ExportCopiesEveryRowInOrderOntoTheMedium) {
    const QString source = inProgram(YearlyDatabaseName);
    makeDatabaseWithRows(source, 45);
    const QStringList before = dumpDatabase(source);
    // Calling medium() before the export makes the medium folder exist; without it the export
    // fails with the write-protection box.
    medium();
    exportFile(source);

    const QString target = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
    EXPECT_TRUE(script.messages().isEmpty());
    ASSERT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(dumpDatabase(target), before);
    EXPECT_EQ(dumpDatabase(source), before);
    // The medium holds only the final file, so the copy left no hidden temporary beside it.
    EXPECT_EQ(entries(medium()), QStringList{"Yearly Balance Sheets.mdb"});
}

TEST_F(TransferTest, TheLabelNamesTheFileBeforeTheCopy) {
    const QString source = inProgram(QuarterlyDatabaseName);
    makeDatabaseWithRows(source, 2);
    const QString target = platform::joinPath(medium(), "Quarterly Balance Sheets.mdb");
    // The target already exists, so activation asks the replace question, answered No. The label
    // must already name the file when activation returns, and the window then unloads itself,
    // which the test polls for.
    makeDatabaseWithRows(target, 1);
    main->fileexp = source;
    Form4& w = form4().get();
    script.expectMessage(Answer::No);
    w.Form_Activate();
    EXPECT_EQ(w.ui().Label1->text(), "Exporting database Quarterly Balance Sheets.mdb ...");
    EXPECT_TRUE(waitFor([] { return !form4().loaded(); }));
}

TEST_F(TransferTest, ImportCopiesIntoTheProgramFolder) {
    const QString source = platform::joinPath(medium(), "Firms 2025.mdb");
    makeDatabaseWithRows(source, 5);
    importFile(source);
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(dumpDatabase(inProgram("Firms 2025.mdb")), dumpDatabase(source));
}

TEST_F(TransferTest, AnExistingTargetIsReplacedOnlyAfterYes) {
    const QString source = inProgram(YearlyDatabaseName);
    makeDatabaseWithRows(source, 7);
    const QString target = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
    makeDatabaseWithRows(target, 2);
    const QStringList old = dumpDatabase(target);

    // No keeps the old target byte for byte. In the second round Yes replaces it with one question
    // and no other box.
    script.expectMessage(Answer::No);
    exportFile(source);
    expectBoxes(script.messages(),
                {box(replaceQuestion(target), "Attention", Icon::None, Buttons::YesNo)});
    EXPECT_EQ(dumpDatabase(target), old);

    script.clear();
    script.expectMessage(Answer::Yes);
    exportFile(source);
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_EQ(dumpDatabase(target), dumpDatabase(source));
    EXPECT_EQ(entries(medium()), QStringList{"Yearly Balance Sheets.mdb"});
}

// A symbolic link at the target's name, leading nowhere, is a name taken
// too: the user is asked, and a Yes replaces the link itself, writing
// nothing where it led.
TEST_F(TransferTest, ALinkAtTheTargetsNameIsReplacedOnlyAfterYes) {
    const QString source = inProgram(YearlyDatabaseName);
    makeDatabaseWithRows(source, 3);
    const QString target = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
    const QString nowhere = path("nowhere.mdb");
    // QFile::link makes the target name a symbolic link pointing at a file that does not exist.
    ASSERT_TRUE(QFile::link(nowhere, target));

    script.expectMessage(Answer::No);
    exportFile(source);
    expectBoxes(script.messages(),
                {box(replaceQuestion(target), "Attention", Icon::None, Buttons::YesNo)});
    EXPECT_EQ(QFileInfo(target).symLinkTarget(), nowhere);

    script.clear();
    script.expectMessage(Answer::Yes);
    exportFile(source);
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(dumpDatabase(target), dumpDatabase(source));
    // After Yes the target is a regular file and the link's destination was never created.
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST_F(TransferTest, AFailedCopyKeepsTheOldTarget) {
    // The picked file is no database: the one in the program folder stays.
    const QString target = inProgram(YearlyDatabaseName);
    makeDatabaseWithRows(target, 3);
    const QStringList old = dumpDatabase(target);
    const QString source = platform::joinPath(medium(), "Yearly Balance Sheets.mdb");
    QFile junk(source);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no database at all, only some text that fills the file");
    junk.close();

    // Yes to replacing, then Ok to the failure box: the failed copy of a non-database file must
    // leave the old target's rows and no temporary.
    script.expectMessage(Answer::Yes);
    script.expectMessage(Answer::Ok);
    importFile(source);
    expectBoxes(script.messages(),
                {box(replaceQuestion(target), "Attention", Icon::None, Buttons::YesNo),
                 box("Please insert a Floppy disk into drive A: or select a valid database",
                     "Attention", Icon::Exclamation)});
    EXPECT_EQ(dumpDatabase(target), old);
    EXPECT_EQ(entries(programFolder()), QStringList{"Yearly Balance Sheets.mdb"});
}

TEST_F(TransferTest, FailuresShowTheWindowsOwnText) {
    const QString db = inProgram("A.mdb");
    makeDatabaseWithRows(db, 1);
    // Export without a medium.
    script.expectMessage(Answer::Ok);
    // medium() has not been called yet, so the export finds no medium folder and shows the
    // write-protection text.
    exportFile(db);
    expectBoxes(script.messages(),
                {box("Please insert a Floppy disk into drive A: or remove the write protection",
                     "Attention", Icon::Exclamation)});
    // Export of a file that is gone, import of a file that is no database.
    medium();
    script.clear();
    script.expectMessage(Answer::Ok);
    exportFile(inProgram("Gone.mdb"));
    // value(0) yields an empty record when no box was shown, so a missing box fails the comparison
    // instead of indexing out of range.
    EXPECT_EQ(script.messages().value(0).text,
              "Please insert a Floppy disk into drive A: or remove the write protection");
    const QString text = platform::joinPath(medium(), "notes.mdb");
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("plain text");
    notes.close();
    script.clear();
    script.expectMessage(Answer::Ok);
    importFile(text);
    EXPECT_EQ(script.messages().value(0).text,
              "Please insert a Floppy disk into drive A: or select a valid database");
    // A non-database source leaves no file in the program folder: only the database made at the
    // start remains.
    EXPECT_FALSE(QFileInfo::exists(inProgram("notes.mdb")));
    EXPECT_EQ(entries(programFolder()), QStringList{"A.mdb"});
}

TEST_F(TransferTest, SourceAndTargetTheSameFileChangeNothing) {
    const QString db = inProgram(YearlyDatabaseName);
    makeDatabaseWithRows(db, 4);
    const QStringList before = dumpDatabase(db);
    script.expectMessage(Answer::Ok);
    // Importing a program-folder file names the same file as target, so the window refuses with a
    // box naming the path and copies nothing.
    importFile(db);
    expectBoxes(script.messages(),
                {box("Source and destination are the same file: the database has not been "
                     "copied.\n\n" +
                         db,
                     "Attention", Icon::Exclamation)});
    EXPECT_EQ(dumpDatabase(db), before);

    const QString onMedium = platform::joinPath(medium(), "M.mdb");
    makeDatabaseWithRows(onMedium, 2);
    script.clear();
    script.expectMessage(Answer::Ok);
    exportFile(onMedium);
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().value(0).title, "Attention");
    // Exporting a file already on the medium is refused too; its dump is still 2 headers plus 2
    // rows in each of the two tables, 6 lines.
    EXPECT_EQ(dumpDatabase(onMedium).size(), 2 + 2 + 2);
}

QString programClip() {
    // VDX_SOURCE_DIR is a build definition; the clip is read from the source tree, not from the
    // sandbox.
    return QStringLiteral(VDX_SOURCE_DIR "/app/shell/programfiles/filemove.avi");
}

// Answers like the script and notes whether the export window's clip was
// playing while a box was up.
class WatchingDialogs : public platform::ui::Dialogs {
public:
    explicit WatchingDialogs(platform::ui::ScriptedDialogs& script) : m_script(script) {}
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
        Form4* w = form4().peek();
        playing << (w && w->animation() && w->animation()->state() == QMovie::Running);
        return m_script.message(text, buttons, icon, title);
    }
    bool openFile(platform::ui::FileRequest& request) override {
        return m_script.openFile(request);
    }
    bool printDialog(QPrinter& printer) override { return m_script.printDialog(printer); }
    QList<bool> playing;

private:
    platform::ui::ScriptedDialogs& m_script;
};

TEST_F(TransferTest, TheCopyGoesOnWithOrWithoutTheAnimation) {
    const QString source = inProgram("S.mdb");
    const QString target = platform::joinPath(medium(), "S.mdb");
    makeDatabaseWithRows(source, 2);
    // No clip: the copy is made all the same, without a message.
    exportFile(source);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(script.messages().isEmpty());

    // With the program's clip, it plays while the window works.
    ASSERT_TRUE(QFile::copy(programClip(), DatabaseTransferWindow::animationPath()));
    WatchingDialogs watching(script);
    platform::ui::setDialogs(&watching);
    script.expectMessage(Answer::Yes);
    exportFile(source);
    // The scripted dialogs are put back before the checks so later code answers through the script
    // again.
    platform::ui::setDialogs(&script);
    EXPECT_EQ(watching.playing, QList<bool>{true});
    EXPECT_EQ(dumpDatabase(target), dumpDatabase(source));
}

TEST(Animation, TheClipIsALoopingAnimation) {
    // The file is read as GIF whatever its extension says. A loopCount of -1 is how QMovie reports
    // endless looping.
    QMovie movie(programClip(), "gif");
    ASSERT_TRUE(movie.isValid());
    EXPECT_GT(movie.frameCount(), 5);
    EXPECT_EQ(movie.loopCount(), -1) << "repeats until stopped";
}

// ---- Hostile files and what interrupted runs left --------------------------

using testsupport::digest;

// The file's schema carries statements after the one that makes tab2: they
// must not run, neither on the source nor on another database.
TEST_F(TransferTest, ImportRunsNothingThatTheSourceFileHolds) {
    const QString canary = inProgram(QuarterlyDatabaseName);
    makeDatabaseWithRows(canary, 3);
    // digest() compares raw bytes, so any write to the canary, even one leaving its rows readable,
    // is caught.
    const QByteArray canaryBefore = digest(canary);
    // The first tail would empty the source's own tables; the second would end the transaction,
    // attach the canary and empty its tab2.
    const QString tails[] = {
        "; DELETE FROM src.tab1; DELETE FROM src.tab2",
        "; COMMIT; ATTACH '" + canary + "' AS v; DELETE FROM v.tab2; BEGIN",
    };
    for (const QString& tail : tails) {
        SCOPED_TRACE(tail.toStdString());
        const QString source = platform::joinPath(medium(), "Firms.mdb");
        // Files from the previous round are removed so each tail starts from a fresh source and an
        // empty import target.
        QFile::remove(source);
        QFile::remove(inProgram("Firms.mdb"));
        makeDatabaseWithRows(source, 4);
        const QStringList rows = dumpDatabase(source);
        // craft rewrites the source's stored schema so the statements follow the one that makes
        // tab2.
        testsupport::craft(source, testsupport::schemaTail(Tab2, tail));
        const QByteArray sourceBefore = digest(source);

        importFile(source);
        EXPECT_TRUE(script.messages().isEmpty());
        EXPECT_EQ(digest(source), sourceBefore);
        EXPECT_EQ(digest(canary), canaryBefore);
        // The import shows no box, leaves both files' bytes unchanged and copies exactly the
        // source's rows.
        EXPECT_EQ(dumpDatabase(inProgram("Firms.mdb")), rows);
    }
}

// Only the program's own temporaries of the same target go: hidden, named
// ".<target>.<8 hex digits>.part" (or its "-journal"), plain files, and
// ours by what they hold (a database with the mark the program writes into
// its temporaries): a file of that name that holds anything else, or a
// side file of one, stays.
TEST_F(TransferTest, StaleTemporariesOfTheTargetAreClearedByTheNextRun) {
    const QString canary = path("canary.mdb");
    makeDatabaseWithRows(canary, 1);
    const QByteArray canaryBefore = digest(canary);
    // ours is made by leaveTemporary with the program's mark, so it and its journal are the only
    // names the runs should remove.
    const QString ours = ".Yearly Balance Sheets.mdb.0123abcd.part";
    const QStringList stale = {ours, ours + "-journal"};
    const QString text = ".Yearly Balance Sheets.mdb.0123abce.part";
    const QString database = ".Yearly Balance Sheets.mdb.0123abc0.part";
    // Each of these misses one rule: a non-hex digit, an extra suffix, no leading dot, another
    // target, a longer ending, text without the mark, the side file of that text, and a database
    // without the mark.
    const QStringList others = {".Yearly Balance Sheets.mdb.0123abcg.part",
                                ".Yearly Balance Sheets.mdb.0123abcd.part.old",
                                "Yearly Balance Sheets.mdb.0123abcd.part",
                                ".Quarterly Balance Sheets.mdb.0123abcd.part",
                                ".Yearly Balance Sheets.mdb.0123abcd.partx",
                                text,
                                text + "-journal",
                                database};
    const QString link = ".Yearly Balance Sheets.mdb.89abcdef.part";
    const QString folder = ".Yearly Balance Sheets.mdb.fedcba98.part";

    // Both helpers that write a target must clean the same way: creating a new file and copying
    // the canary over the target.
    const std::function<void(const QString&)> runs[] = {
        [](const QString& target) { CreateDatabaseFileSafely(target); },
        [&](const QString& target) { CopyDatabaseReplacing(canary, target); },
    };
    for (const auto& run : runs) {
        const QString where = path("target");
        QDir(where).removeRecursively();
        // A folder and, below, a symbolic link to the canary carry matching names and must
        // survive; the link's removal must not touch the canary.
        QDir().mkpath(where + "/" + folder);
        testsupport::leaveTemporary(where + "/" + ours);
        makeDatabaseWithRows(where + "/" + database, 1); // a database, but not ours
        QStringList digests;
        for (const QString& name : stale + others) {
            QFile f(where + "/" + name);
            // ours and database already hold content; every other name gets plain text. ours's
            // journal is removed anyway because its main file is ours.
            if (name != ours && name != database) {
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("left behind");
                f.close();
            }
            // Left behind a while ago: no run is still at work on it.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                                      QFileDevice::FileModificationTime));
            if (others.contains(name))
                digests << name + " " + digest(where + "/" + name).toHex();
        }
        ASSERT_TRUE(QFile::link(canary, where + "/" + link));

        run(where + "/Yearly Balance Sheets.mdb");

        // Hidden and system entries are listed too, so a removed link or folder, or any leftover
        // temporary, would show.
        QStringList left = QDir(where).entryList(QDir::AllEntries | QDir::Hidden |
                                                 QDir::NoDotAndDotDot | QDir::System);
        QStringList expected = others + QStringList{link, folder, "Yearly Balance Sheets.mdb"};
        left.sort();
        expected.sort();
        EXPECT_EQ(left, expected);
        QStringList after;
        for (const QString& name : others)
            after << name + " " + digest(where + "/" + name).toHex();
        // Each surviving file keeps its bytes, not only its name.
        EXPECT_EQ(after, digests);
        EXPECT_EQ(digest(canary), canaryBefore);
    }
}

// One file is the same by every name it has (a link, a hard link), and two
// files are two even where their real folders' names read alike as text
// (bytes that are no UTF-8, reached through links).
TEST_F(DbWindowsTest, TheSameFileIsToldByTheFileNotByItsNameAsText) {
    const QString a = path("a.mdb");
    const QString b = path("b.mdb");
    for (const QString& file : {a, b}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_TRUE(QFile::link(a, path("link.mdb")));
    // ::link makes a hard link, a second name for the same file, unlike the symbolic link above.
    ASSERT_EQ(
        ::link(QFile::encodeName(a).constData(), QFile::encodeName(path("hard.mdb")).constData()),
        0);
    // Two folders whose names differ only in a byte that is no UTF-8, each
    // reached through a link of a readable name.
    const QByteArray root = QFile::encodeName(path(""));
    // The two folder names differ in one byte that is not valid UTF-8, so converted to text they
    // may read alike while the files stay distinct.
    for (const char* name : {"Gesch\xe4"
                             "ft",
                             "Gesch\xfc"
                             "ft"}) {
        const QByteArray folder = root + "/" + name;
        // The folders are made through the raw byte paths, bypassing QString conversion.
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        const int fd = ::open((folder + "/firm.mdb").constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_EQ(::symlink((root + "/Gesch\xe4"
                                "ft")
                            .constData(),
                        (root + "/one").constData()),
              0);
    ASSERT_EQ(::symlink((root + "/Gesch\xfc"
                                "ft")
                            .constData(),
                        (root + "/two").constData()),
              0);
    // Missing files are still compared: the same missing path written two ways counts as one, and
    // it never equals an existing file.
    const struct {
        QString first, second;
        bool same;
    } cases[] = {
        {a, a, true},
        {a, path("./a.mdb"), true},
        {a, path("link.mdb"), true},
        {a, path("hard.mdb"), true},
        {a, b, false},
        {path("one/firm.mdb"), path("two/firm.mdb"), false},
        {path("one/firm.mdb"), path("one/../one/firm.mdb"), true},
        {path("missing.mdb"), path("./missing.mdb"), true},
        {path("missing.mdb"), a, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameFile(c.first, c.second), c.same)
            << c.first.toStdString() << " and " << c.second.toStdString();
}

} // namespace
