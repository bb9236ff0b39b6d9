// Saving, editing and deleting balance sheets: tab1 and tab2 in step, the
// messages, the tree afterwards, and hostile input and broken files.

#include "tests/app/data/test_datapanel_fixture.h"

#include "platform/ui/textentry.h"
#include "tests/support/craft.h"

#include <QFile>
#include <QPlainTextEdit>

#include <sqlite3.h>
#include <unistd.h>

using namespace datapaneltest;
using namespace valdrix;

namespace {

const QString Error = "Error|stop|";
const QString Attention = "Attention|exclamation|";

class DataPanelStore : public DataPanelTest {
protected:
    // Enters INSERT and fills the panel; empty texts leave a field empty.
    void typeSheet(const QString& firm, const QString& period, const QStringList& figures = {},
                   const QString& unit = "EURO") {
        if (ui().Frame9->isHidden())
            w->on_mnudatins_triggered();
        ui().Text11->setText(firm);
        ui().Text10->setText(period);
        QLineEdit* boxes[] = {ui().Text9,  ui().Text8,  ui().Text5,  ui().Text1,  ui().Text2,
                              ui().Text3,  ui().Text4,  ui().Text12, ui().Text13, ui().Text14,
                              ui().Text15, ui().Text16, ui().Text17, ui().Text6,  ui().Text7};
        for (int i = 0; i < figures.size(); ++i)
            boxes[i]->setText(figures[i]);
        ui().Combo1->setCurrentIndex(ui().Combo1->findText(unit));
    }
    void save(const QString& firm, const QString& period, const QStringList& figures = {}) {
        typeSheet(firm, period, figures);
        w->on_Command6_clicked();
    }
    // Shows the balance sheet in EDIT and presses "Edit".
    void startEdit(const QString& firm, const QString& period) {
        w->on_mnudatmod_triggered();
        click(firm, period);
        w->on_Command12_clicked();
    }
    QStringList keys() { // tab2 keys in table order
        QStringList out;
        for (const QStringList& row : table(Tab2))
            out << row[0] + "/" + row[1];
        return out;
    }
    static QStringList sheet(const QString& firm, const QString& period) {
        return {firm,  period, "100", "20", "10",   "8",    "5",   "30", "40",
                "200", "50",   "90",  "7",  "12.5", "EURO", "1.1", "0",  "0"};
    }
    // The file cannot be written: read-only, or (where permissions do not
    // bind, as for root) held by another program's exclusive lock.
    void makeUnwritable() {
        QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (::geteuid() == 0) {
            holder = std::make_unique<platform::Connection>();
            holder->setConnectionString(platform::Connection::prefix() + db);
            holder->open();
            holder->execute("BEGIN EXCLUSIVE");
        }
    }
    void makeWritable() {
        holder.reset();
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    }
    std::unique_ptr<platform::Connection> holder;
};

// ---- Saving a new balance sheet --------------------------------------------------

TEST_F(DataPanelStore, NewFirmFillsTheBlankRowAndStoresEveryColumn) {
    typeSheet("Acme", "2020",
              {"1234", "-56", "-7", "8", "-9", "10", "11", "12", "13", "14", "15", "12.50", "1.1",
               "/p/h.jpg", ""},
              "millions of DOLLARS");
    w->on_Command6_clicked();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "2020"}}));
    EXPECT_EQ(table(Tab2), (QList<QStringList>{{"Acme", "2020", "1234", "-56", "-7", "8", "-9",
                                                "10", "11", "12", "13", "14", "15", "12.5",
                                                "millions of DOLLARS", "1.1", "/p/h.jpg", "0"}}));
    EXPECT_EQ(w->a, platform::Value("Acme"));
    EXPECT_EQ(w->q, platform::Value("millions of DOLLARS"));
    // INSERT stays, emptied and unlocked, with EURO and the focus on the name.
    EXPECT_EQ(ui().Frame3->title(), "INSERT");
    EXPECT_EQ(ui().Text11->text(), "");
    EXPECT_EQ(ui().Text9->text(), "");
    EXPECT_EQ(ui().Combo1->currentText(), "EURO");
    EXPECT_FALSE(Form1::isLocked(ui().Text9));
    EXPECT_EQ(focusName(), "Text11");
    EXPECT_FALSE(w->cn.isOpen());
}

TEST_F(DataPanelStore, SlotsFollowTheFortySlotRule) {
    addFirm("Acme", {"2019", "0", "2021"}); // slot 2 free
    save("Acme", "2022");
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "2019", "2022", "2021"}}));
    // A full row opens a second row for the firm.
    QStringList forty;
    for (int i = 1; i <= 40; ++i)
        forty << QString::number(1900 + i);
    addFirmRow("Full", forty);
    save("Full", "2000");
    const auto rows = table(Tab1);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2], (QStringList{"Full", "2000"}));
    // A period held in the second row is a duplicate even though the first
    // row of another firm... and a free slot in the first row takes new ones.
    script.expectMessage(Answer::Ok);
    save("Full", "2000");
    EXPECT_EQ(boxes(), QStringList{Attention + "The period exists for this firm already"});
}

TEST_F(DataPanelStore, DuplicateIsRefusedLeavingABlankRowThatTheNextFirmFills) {
    addFirm("Acme", {"2020"});
    script.expectMessage(Answer::Ok);
    typeSheet("Acme", "2020", {"5"});
    w->on_Command6_clicked();
    EXPECT_EQ(boxes(), QStringList{Attention + "The period exists for this firm already"});
    EXPECT_EQ(focusName(), "Text10");
    EXPECT_EQ(ui().Text10->cursorPosition(), 4);
    EXPECT_EQ(ui().Text9->text(), "5"); // the fields keep their contents
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "2020"}, {"0"}}));
    EXPECT_EQ(keys(), QStringList{"Acme/2020"});
    EXPECT_FALSE(w->cn.isOpen());

    save("Beta", "2020");
    save("Gamma", "2020");
    EXPECT_EQ(table(Tab1),
              (QList<QStringList>{{"Acme", "2020"}, {"Beta", "2020"}, {"Gamma", "2020"}, {"0"}}));
}

TEST_F(DataPanelStore, NamesAndPeriodsCompareExactly) {
    for (const char* firm : {"acme", "ACME", "acme "})
        save(firm, "2020");
    save("acme", " 2020");
    EXPECT_EQ(table(Tab1),
              (QList<QStringList>{{"acme", "2020", " 2020"}, {"ACME", "2020"}, {"acme ", "2020"}}));
    EXPECT_EQ(keys().size(), 4);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(DataPanelStore, MissingOrZeroKeysAreRefusedBeforeAnythingIsOpened) {
    struct Case {
        const char* firm;
        const char* period;
        QString box;
        const char* focus;
    };
    const Case cases[] = {
        {"", "2020", Error + "Name of company needed", "Text11"},
        {"Acme", "", Error + "Period needed", "Text10"},
        {"0", "2020", Attention + "The name of company cannot be 0", "Text11"},
        {"Acme", "0", Attention + "The period cannot be 0", "Text10"},
    };
    for (const Case& c : cases) {
        clearBoxes();
        script.expectMessage(Answer::Ok);
        save(c.firm, c.period, {"1"});
        EXPECT_EQ(boxes(), QStringList{c.box});
        EXPECT_EQ(focusName(), c.focus);
        EXPECT_EQ(ui().Text9->text(), "1");
    }
    EXPECT_TRUE(table(Tab1).isEmpty());
    EXPECT_TRUE(table(Tab2).isEmpty());
    // Blanks only and "00" are names like any other.
    save("   ", "00");
    EXPECT_EQ(keys(), QStringList{"   /00"});
}

TEST_F(DataPanelStore, FiguresAreReadByTheLeadingNumberRule) {
    // Whatever a field holds (entered text is judged before a field takes
    // it, so here the program puts it), and what each gives.
    const std::pair<const char*, const char*> cases[] = {
        // "1,5" is 1.5, as the box and the analysis read it (before, 1:
        // Save stored another number than both).
        {"12abc", "12"}, {"1,5", "1.5"}, {"-", "0"},      {"1.2.3", "1.2"}, {"", "0"},
        {"  7 7", "77"}, {"&H10", "16"}, {"1e3", "1000"}, {"-0", "0"},      {".5", "0.5"},
        {"abc", "0"},    {"9e999", "0"}, {"--5", "0"},    {"+4", "4"},      {"1D2", "100"},
    };
    int n = 0;
    for (const auto& [typed, stored] : cases) {
        const QString period = QString::number(++n);
        typeSheet("Acme", period);
        for (QLineEdit* box : {ui().Text9, ui().Text16, ui().Text17})
            platform::ui::setProgramText(box, typed);
        w->on_Command6_clicked();
        const QStringList row = table(Tab2).last();
        EXPECT_EQ(row[2], stored) << typed;
        EXPECT_EQ(row[13], stored) << typed;
        EXPECT_EQ(row[15], stored) << typed;
        EXPECT_EQ(row[16], "0");
        EXPECT_EQ(row[17], "0");
    }
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(DataPanelStore, AFailedSaveChangesNeitherTable) {
    addFirm("Acme", {"2020"});
    const auto tab1Before = table(Tab1);

    // tab2 gone: tab1's slot must not stay behind.
    sql("ALTER TABLE tab2 RENAME TO tab2x");
    script.expectMessage(Answer::Ok);
    save("Acme", "2021", {"5"});
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].text.startsWith("The balance sheet was not saved."));
    EXPECT_EQ(script.messages()[0].title, "Error");
    EXPECT_EQ(script.messages()[0].icon, Icon::Stop);
    EXPECT_EQ(table(Tab1), tab1Before);
    EXPECT_EQ(ui().Text9->text(), "5"); // nothing typed is lost
    EXPECT_FALSE(w->cn.isOpen());
    EXPECT_FALSE(w->rs.isOpen());
    sql("ALTER TABLE tab2x RENAME TO tab2");

    // The window is still usable: the same save now goes through.
    w->on_Command6_clicked();
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "2020", "2021"}}));
}

TEST_F(DataPanelStore, ReadOnlyOrVanishedFileGivesAClearError) {
    addFirm("Acme", {"2020"});
    const auto tab1 = table(Tab1);
    const auto tab2 = table(Tab2);
    makeUnwritable();
    script.expectMessage(Answer::Ok);
    save("Beta", "2020");
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].text.startsWith("The balance sheet was not saved."));
    makeWritable();
    EXPECT_EQ(table(Tab1), tab1);
    EXPECT_EQ(table(Tab2), tab2);

    clearBoxes();
    ASSERT_TRUE(QFile::remove(db));
    script.expectMessage(Answer::Ok);
    w->on_Command6_clicked();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].text.startsWith("The balance sheet was not saved."));
    EXPECT_FALSE(QFile::exists(db));
}

// ---- Editing a balance sheet ----------------------------------------------------

TEST_F(DataPanelStore, EditUnlocksAndShowsTheStoredFigures) {
    addFirmRow("Acme", {"2020"});
    addSheet({"Acme", "2020", "1234567", "0", "-5", "0", "0", "0", "0", "0", "0", "0", "0", "12.5",
              "EURO", "1.1", "/p/h.jpg", "0"});
    w->on_mnudatmod_triggered();
    script.expectMessage(Answer::Ok);
    w->on_Command12_clicked(); // nothing shown yet
    script.expectMessage(Answer::Ok);
    w->on_Command10_clicked();
    EXPECT_EQ(boxes(), (QStringList{Error + "Select a balance sheet to edit",
                                    Error + "Select a balance sheet to edit"}));

    click("Acme", "2020");
    w->on_Command10_clicked(); // shown, "Edit" not pressed: nothing
    EXPECT_EQ(table(Tab2).size(), 1);
    w->on_Command12_clicked();
    EXPECT_EQ(ui().Text9->text(), "1234567");
    EXPECT_EQ(ui().Text8->text(), "");
    EXPECT_EQ(ui().Text5->text(), "-5");
    EXPECT_EQ(ui().Text16->text(), "12.5");
    EXPECT_EQ(ui().Combo1->currentText(), "EURO");
    EXPECT_EQ(w->typedMaxLength(ui().Text9), 12);
    EXPECT_FALSE(Form1::isLocked(ui().Text9));
    EXPECT_FALSE(Form1::isLocked(ui().Combo1));
    EXPECT_FALSE(Form1::isLocked(ui().Text18));
    EXPECT_TRUE(ui().Command4->isEnabled());
    EXPECT_EQ(focusName(), "Text11");
    EXPECT_EQ(ui().Text11->cursorPosition(), 4);
    EXPECT_FALSE(w->cn.isOpen());

    // A second "Edit" only moves the focus; the old key stays.
    ui().Text11->setText("Other");
    ui().Text9->setText("1");
    ui().Text10->setFocus();
    w->on_Command12_clicked();
    EXPECT_EQ(focusName(), "Text11");
    EXPECT_EQ(w->av, platform::Value("Acme"));
    EXPECT_EQ(ui().Text9->text(), "1");
    EXPECT_EQ(boxes().size(), 2);
}

TEST_F(DataPanelStore, SaveUnchangedMovesTheRowLastAndRebuildsTheTree) {
    addFirm("Acme", {"2020", "2021"});
    addFirm("Beta", {"2020"});
    startEdit("Acme", "2020");
    ui().Text9->setText("555");
    ui().Combo1->setCurrentIndex(-1);
    ui().Combo1->clearEditText(); // an empty unit is stored as "0"
    w->on_Command10_clicked();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "2020", "2021"}, {"Beta", "2020"}}));
    EXPECT_EQ(keys(), (QStringList{"Acme/2021", "Beta/2020", "Acme/2020"}));
    QStringList expected = sheet("Acme", "2020");
    expected[2] = "555";
    expected[14] = "0";
    EXPECT_EQ(table(Tab2).last(), expected);
    // EDIT stays, emptied and locked; the tree shows the database again.
    EXPECT_EQ(ui().Frame3->title(), "EDIT");
    EXPECT_FALSE(ui().Frame11->isHidden());
    EXPECT_EQ(ui().Text11->text(), "");
    EXPECT_TRUE(Form1::isLocked(ui().Text11));
    EXPECT_FALSE(ui().Command4->isEnabled());
    EXPECT_EQ(treeTexts(),
              (QStringList{db, "Acme", "Acme/2020", "Acme/2021", "Beta", "Beta/2020"}));
    EXPECT_FALSE(w->cn.isOpen());
}

TEST_F(DataPanelStore, ChangedPeriodKeepsItsSlotAndDuplicatesAreRefused) {
    addFirm("Acme", {"2019", "2020", "2021"});
    startEdit("Acme", "2020");
    ui().Text10->setText("2020 restated");
    w->on_Command10_clicked();
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "2019", "2020 restated", "2021"}}));
    EXPECT_EQ(keys(), (QStringList{"Acme/2019", "Acme/2021", "Acme/2020 restated"}));

    startEdit("Acme", "2019");
    ui().Text10->setText("2021");
    ui().Text9->setText("1");
    script.expectMessage(Answer::Ok);
    w->on_Command10_clicked();
    EXPECT_EQ(boxes(), QStringList{Attention + "The period exists for this company already"});
    EXPECT_EQ(focusName(), "Text10");
    EXPECT_FALSE(Form1::isLocked(ui().Text10)); // left for a correction
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "2019", "2020 restated", "2021"}}));
    EXPECT_EQ(table(Tab2)[0][2], "100");
    EXPECT_FALSE(w->cn.isOpen());
}

TEST_F(DataPanelStore, MovingToAnotherFirm) {
    addFirm("Solo", {"2020"});
    addFirm("Acme", {"2020", "2021"});
    QStringList forty;
    for (int i = 1; i <= 40; ++i)
        forty << QString::number(1900 + i);
    addFirmRow("Full", forty);

    // The only balance sheet of a firm: its row goes, the new firm gets one.
    startEdit("Solo", "2020");
    ui().Text11->setText("New");
    w->on_Command10_clicked();
    // To a firm that has the period already: refused, nothing changed.
    startEdit("Acme", "2021");
    ui().Text11->setText("New");
    ui().Text10->setText("2020");
    script.expectMessage(Answer::Ok);
    w->on_Command10_clicked();
    EXPECT_EQ(boxes(), QStringList{Attention + "The period exists for this company already"});
    // Case alone makes another firm; a full firm gets a further row.
    ui().Text11->setText("acme");
    w->on_Command10_clicked();
    startEdit("Acme", "2020");
    ui().Text11->setText("Full");
    w->on_Command10_clicked();

    EXPECT_EQ(
        table(Tab1),
        (QList<QStringList>{
            QStringList{"Full"} + forty, {"New", "2020"}, {"acme", "2020"}, {"Full", "2020"}}));
    EXPECT_EQ(keys(), (QStringList{"New/2020", "acme/2020", "Full/2020"}));
    EXPECT_EQ(treeTexts().mid(1), (QStringList{"Full"} + [&] {
                  QStringList l;
                  for (const QString& p : forty)
                      l << "Full/" + p;
                  return l;
              }() + QStringList{"New", "New/2020", "acme", "acme/2020", "Full", "Full/2020"}));
}

TEST_F(DataPanelStore, AnOldPeriodInNoSlotStillGetsASlot) {
    addFirmRow("Acme", {"2019"});
    addSheet(sheet("Acme", "2020")); // its slot was lost by other means
    addFirmRow("Acme2", {"2001"});
    addSheet(sheet("Acme2", "2002"));
    buildTree();
    new QTreeWidgetItem(firmNode("Acme"), QStringList{"2020"});
    new QTreeWidgetItem(firmNode("Acme2"), QStringList{"2002"});

    startEdit("Acme", "2020"); // same key
    w->on_Command10_clicked();
    buildTree();
    new QTreeWidgetItem(firmNode("Acme2"), QStringList{"2002"});
    startEdit("Acme2", "2002"); // new period
    ui().Text10->setText("2003");
    w->on_Command10_clicked();
    EXPECT_EQ(table(Tab1),
              (QList<QStringList>{{"Acme", "2019", "2020"}, {"Acme2", "2001", "2003"}}));
    EXPECT_TRUE(treeTexts().contains("Acme/2020"));
    EXPECT_TRUE(treeTexts().contains("Acme2/2003"));
}

TEST_F(DataPanelStore, EditOfARowMissingFromTab2StoresItAsNew) {
    addFirmRow("Ghost", {"2001"});
    startEdit("Ghost", "2001");
    EXPECT_EQ(ui().Text9->text(), "");
    EXPECT_FALSE(Form1::isLocked(ui().Text9));
    EXPECT_FALSE(w->cn.isOpen());
    ui().Text9->setText("42");
    w->on_Command10_clicked();
    EXPECT_EQ(table(Tab2).size(), 1);
    EXPECT_EQ(table(Tab2)[0][2], "42");
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Ghost", "2001"}}));
}

// Edit then Save keeps what the user left alone as it was stored: an empty
// text and a null among the figures, the share price and the rate too.
TEST_F(DataPanelStore, UntouchedEmptyAndNullFiguresStayAsStored) {
    addFirmRow("Acme", {"2020"});
    addSheet({"Acme", "2020", "", "300", "", "120", "50", "100", "400", "1000", "200", "300", "10",
              "", "EURO", "", "0", "0"});
    sql("UPDATE tab2 SET \"ebitda\" = NULL, \"share quantity\" = NULL");
    startEdit("Acme", "2020");
    ui().Text5->setText("7"); // changed: stored as typed
    w->on_Command10_clicked();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h,
                                 "SELECT quote(\"total revenues\"), quote(\"ebitda\"), "
                                 "quote(\"ebit\"), quote(\"share quantity\"), "
                                 "quote(\"share price\"), quote(\"exchange rate\") FROM tab2",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    QStringList stored;
    for (int i = 0; i < 6; ++i)
        stored << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
    EXPECT_EQ(stored, (QStringList{"''", "NULL", "'7'", "NULL", "''", "''"}));
    EXPECT_NE(sqlite3_step(st), SQLITE_ROW);
    sqlite3_finalize(st);
    sqlite3_close(h);
}

// A balance sheet that could not be read is never saved over: while
// another program holds the file, the click and Edit say so as Open and the
// saves do, and Save stores nothing that Edit did not read.
TEST_F(DataPanelStore, ABalanceSheetThatCouldNotBeReadIsNeverSavedOver) {
    addFirm("Acme", {"2020"});
    const QList<QStringList> stored = table(Tab2);
    const QString inUse = Attention + "The file " + db + " is in use by another program";
    w->on_mnudatmod_triggered();
    buildTree();
    for (const bool clickedWhileHeld : {true, false}) {
        SCOPED_TRACE(clickedWhileHeld ? "clicked while held" : "clicked before");
        clearBoxes();
        w->on_mnudatmod_triggered();
        if (!clickedWhileHeld)
            click("Acme", "2020");
        {
            testsupport::OtherProgram other(db, "BEGIN EXCLUSIVE");
            if (clickedWhileHeld) {
                script.expectMessage(Answer::Ok);
                click("Acme", "2020");
            }
            script.expectMessage(Answer::Ok);
            w->on_Command12_clicked();
            EXPECT_EQ(boxes(), (clickedWhileHeld ? QStringList{inUse, inUse} : QStringList{inUse}));
            EXPECT_TRUE(Form1::isLocked(ui().Text9));
        }
        w->on_Command10_clicked();
        EXPECT_EQ(table(Tab2), stored);
        // Once the other program let go, Edit reads it all and Save keeps it.
        w->on_Command12_clicked();
        EXPECT_EQ(ui().Text9->text(), "100");
        EXPECT_EQ(ui().Text16->text(), "12.5");
        w->on_Command10_clicked();
        EXPECT_EQ(table(Tab2), stored);
    }
}

// After Import or Export replaced the open database, the tree still shows
// the old file's balance sheets: Edit on one that the new file does not
// hold says so, and Save makes no row of zeros under its key.
TEST_F(DataPanelStore, EditOnABalanceSheetTheFileNoLongerHoldsSavesNothing) {
    addFirm("Acme", {"2020"});
    buildTree();
    ASSERT_TRUE(QFile::remove(db));
    CreateBalanceSheetDatabase(db);
    addFirm("Beta", {"2021"});
    w->on_mnudatmod_triggered();
    click("Acme", "2020");
    script.expectMessage(Answer::Ok);
    w->on_Command12_clicked();
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_TRUE(Form1::isLocked(ui().Text9));
    w->on_Command10_clicked();
    EXPECT_EQ(keys(), QStringList{"Beta/2021"});
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Beta", "2021"}}));
}

TEST_F(DataPanelStore, AFailedEditChangesNeitherTable) {
    addFirm("Acme", {"2020"});
    startEdit("Acme", "2020");
    ui().Text11->setText("Beta");
    const auto tab1 = table(Tab1);
    sql("ALTER TABLE tab2 RENAME TO tab2x");
    script.expectMessage(Answer::Ok);
    w->on_Command10_clicked();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].text.startsWith("The balance sheet was not saved."));
    sql("ALTER TABLE tab2x RENAME TO tab2");
    EXPECT_EQ(table(Tab1), tab1);
    EXPECT_EQ(keys(), QStringList{"Acme/2020"});
    EXPECT_FALSE(Form1::isLocked(ui().Text11)); // still editing
    w->on_Command10_clicked();
    EXPECT_EQ(keys(), QStringList{"Beta/2020"});
}

TEST_F(DataPanelStore, ZeroKeysAreRefusedWhenEditing) {
    addFirm("Acme", {"2020"});
    startEdit("Acme", "2020");
    ui().Text10->setText("0");
    script.expectMessage(Answer::Ok);
    w->on_Command10_clicked();
    EXPECT_EQ(boxes(), QStringList{Attention + "The period cannot be 0"});
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "2020"}}));
}

// ---- Deleting -----------------------------------------------------------------

TEST_F(DataPanelStore, DeleteBalanceSheetAsksFreesTheSlotAndRebuilds) {
    addFirm("Acme", {"2020", "2021"});
    addFirm("Solo", {"2020"});
    w->on_mnudatelim_triggered();
    script.expectMessage(Answer::Ok);
    w->on_Command7_clicked();
    EXPECT_EQ(boxes(), QStringList{Error + "Select a balance sheet to delete"});

    click("Acme", "2020");
    clearBoxes();
    script.expectMessage(Answer::No);
    w->on_Command7_clicked();
    EXPECT_EQ(boxes(), QStringList{"Attention|none|Delete this balance sheet \n\nACME  2020"});
    EXPECT_EQ(script.messages()[0].buttons, platform::ui::Buttons::YesNo);
    EXPECT_EQ(keys().size(), 3);
    EXPECT_EQ(ui().Text11->text(), "Acme");

    script.expectMessage(Answer::Yes);
    w->on_Command7_clicked();
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "0", "2021"}, {"Solo", "2020"}}));
    EXPECT_EQ(keys(), (QStringList{"Acme/2021", "Solo/2020"}));
    EXPECT_EQ(ui().Text11->text(), "");
    EXPECT_EQ(ui().Combo1->currentText(), "");
    EXPECT_EQ(ui().Frame3->title(), "DELETE");
    EXPECT_EQ(treeTexts(), (QStringList{db, "Acme", "Acme/2021", "Solo", "Solo/2020"}));

    // The last balance sheet of a firm takes its row with it.
    click("Solo", "2020");
    script.expectMessage(Answer::Yes);
    w->on_Command7_clicked();
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"Acme", "0", "2021"}}));
    clearBoxes();
    script.expectMessage(Answer::Ok);
    w->on_Command7_clicked();
    EXPECT_EQ(boxes(), QStringList{Error + "Select a balance sheet to delete"});
    EXPECT_FALSE(w->cn.isOpen());
}

TEST_F(DataPanelStore, DeleteFirmTakesAllItsRowsAndSparesOtherCases) {
    QStringList forty;
    for (int i = 1; i <= 40; ++i)
        forty << QString::number(1900 + i);
    addFirm("Acme", forty);
    addFirm("acme", {"2020"});
    addFirm("Acme", {"2000"});
    w->on_mnudatelim_triggered();
    click("Acme", "1901");
    script.expectMessage(Answer::Yes);
    w->on_Command9_clicked();
    EXPECT_EQ(boxes(),
              QStringList{"Attention|none|Delete all the balance sheets of this firm ACME ?"});
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"acme", "2020"}}));
    EXPECT_EQ(keys(), QStringList{"acme/2020"});
    EXPECT_EQ(treeTexts(), (QStringList{db, "acme", "acme/2020"}));
    EXPECT_EQ(ui().Text11->text(), "");
    EXPECT_FALSE(w->cn.isOpen());
    EXPECT_FALSE(w->rs.isOpen());
}

TEST_F(DataPanelStore, AFailedDeleteChangesNeitherTable) {
    addFirm("Acme", {"2020", "2021"});
    w->on_mnudatelim_triggered();
    const auto tab1 = table(Tab1);
    const auto tab2 = table(Tab2);

    click("Acme", "2020");
    sql("ALTER TABLE tab1 RENAME TO tab1x"); // tab2 is changed first
    script.expectMessage(Answer::Yes);
    script.expectMessage(Answer::Ok);
    w->on_Command7_clicked();
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_TRUE(script.messages()[1].text.startsWith("The balance sheet was not deleted."));
    EXPECT_EQ(script.messages()[1].icon, Icon::Stop);
    sql("ALTER TABLE tab1x RENAME TO tab1");
    EXPECT_EQ(table(Tab2), tab2);

    clearBoxes();
    click("Acme", "2020");
    sql("ALTER TABLE tab2 RENAME TO tab2x"); // tab1 is changed first
    script.expectMessage(Answer::Yes);
    script.expectMessage(Answer::Ok);
    w->on_Command9_clicked();
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_TRUE(
        script.messages()[1].text.startsWith("The balance sheets of this firm were not deleted."));
    sql("ALTER TABLE tab2x RENAME TO tab2");
    EXPECT_EQ(table(Tab1), tab1);
    EXPECT_EQ(table(Tab2), tab2);

    clearBoxes();
    click("Acme", "2021");
    makeUnwritable();
    script.expectMessage(Answer::Yes);
    script.expectMessage(Answer::Ok);
    w->on_Command7_clicked();
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_TRUE(script.messages()[1].text.startsWith("The balance sheet was not deleted."));
    makeWritable();
    EXPECT_EQ(table(Tab1), tab1);
    EXPECT_EQ(table(Tab2), tab2);
    EXPECT_FALSE(w->cn.isOpen());
}

TEST_F(DataPanelStore, AFileThatVanishedBetweenTwoCommandsIsReportedByEach) {
    addFirm("Acme", {"2020", "2021"});
    startEdit("Acme", "2020");
    ASSERT_TRUE(QFile::remove(db));
    script.expectMessage(Answer::Ok);
    w->on_Command10_clicked();
    ASSERT_FALSE(script.messages().isEmpty());
    EXPECT_TRUE(script.messages().last().text.startsWith("The balance sheet was not saved."));
    // A click on a shown sheet and "Edit" say at once that the file is
    // gone, and no empty boxes open (before, both stayed quiet and Edit
    // opened empty boxes that Save refused).
    w->on_mnudatmod_triggered();
    clearBoxes();
    script.expectMessage(Answer::Ok);
    click("Acme", "2021");
    script.expectMessage(Answer::Ok);
    w->on_Command12_clicked();
    EXPECT_TRUE(Form1::isLocked(ui().Text9));
    ASSERT_EQ(boxes().size(), 2);
    for (const QString& box : boxes())
        EXPECT_TRUE(box.contains("no longer where it was opened")) << box.toStdString();

    const std::pair<void (Form1::*)(), const char*> commands[] = {
        {&Form1::on_Command7_clicked, "The balance sheet was not deleted."},
        {&Form1::on_Command9_clicked, "The balance sheets of this firm were not deleted."},
    };
    for (const auto& [command, text] : commands) {
        clearBoxes();
        w->on_mnudatelim_triggered();
        script.expectMessage(Answer::Ok); // the file is gone
        click("Acme", "2020");
        script.expectMessage(Answer::Yes);
        script.expectMessage(Answer::Ok);
        (w.get()->*command)();
        ASSERT_FALSE(script.messages().isEmpty());
        EXPECT_TRUE(script.messages().last().text.startsWith(text)) << text;
        EXPECT_EQ(script.messages().last().icon, Icon::Stop);
        EXPECT_FALSE(w->cn.isOpen());
    }
    EXPECT_FALSE(QFile::exists(db));
}

TEST_F(DataPanelStore, DeleteWhenTheDatabaseWasClosedMeanwhile) {
    addFirm("Acme", {"2020"});
    w->on_mnudatelim_triggered();
    click("Acme", "2020");
    const QStringList tree = treeTexts();
    w->file = QString(); // the delete-database dialog emptied it
    script.expectMessage(Answer::Yes);
    script.expectMessage(Answer::Ok);
    w->on_Command7_clicked();
    EXPECT_EQ(boxes().last(), Attention + "No database opened");
    EXPECT_TRUE(keys().isEmpty());
    EXPECT_EQ(treeTexts(), tree); // the tree is left alone
}

} // namespace

// Edit reads the balance sheet once; another program then commits a new
// inventory figure for it. The user changes only Ebit and saves: the
// inventory figure the user never touched goes back to what Edit read,
// the other program's commit lost without a word.
TEST_F(DataPanelStore, AFigureAnotherProgramCommittedAfterEditIsNotSavedOver) {
    addFirmRow("Acme", {"2020"});
    addSheet({"Acme", "2020", "100", "20", "10", "8", "5", "30", "40", "400", "200", "300", "10",
              "12.5", "EURO", "1", "0", "0"});
    startEdit("Acme", "2020");
    ASSERT_EQ(ui().Text3->text(), "30");
    sql("UPDATE tab2 SET \"inventories\" = '999'");
    ui().Text5->setText("7");
    script.expectMessage(Answer::Ok);
    w->on_Command10_clicked();
    const QList<QStringList> rows = table(Tab2);
    ASSERT_EQ(rows.size(), 1);
    // Either only the user's change is stored, or nothing is, said, with
    // the user's entry kept in its box: the other program's figure stays.
    EXPECT_EQ(rows[0][7], "999") << "inventories saved over without a word";
    EXPECT_TRUE(rows[0][4] == "7" || (!boxes().isEmpty() && ui().Text5->text() == "7"))
        << "Ebit \"" << rows[0][4].toStdString() << "\", box \"" << ui().Text5->text().toStdString()
        << "\"";
}
