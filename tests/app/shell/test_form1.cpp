/*
 * Checks that the main window Form1 starts in the expected state and that some of its commands
 * behave as the tests expect. The checks cover menu and toolbar captions, names and tooltips,
 * widget positions converted from twips, field limits and locks, timers, the status hint, and the
 * reset, clear and lock helpers. Each test gets a fresh Form1 that the fixture builds after the
 * sandbox is set up and destroys before it is torn down. Widgets are looked up by object name
 * through the fixture's find helper.
 */
#include "app/shell/form1.h"

#include "platform/ui/ticktree.h"
#include "tests/app/shell/qtprint.h"
#include "tests/support/fonts.h"
#include "tests/support/sandbox.h"

#include "ui_form1.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace valdrix;
using platform::Value;

namespace {

// Fixture shared by every test below. It owns one Form1 and gives name-based lookups that report a
// missing child.
class Form1Test : public testsupport::SandboxTest {
protected:
    // The sandbox is set up first so the form is built inside it.
    void SetUp() override {
        SandboxTest::SetUp();
        w = std::make_unique<Form1>();
    }
    // The form is destroyed before the sandbox is torn down, so it never outlives the environment
    // it was built in.
    void TearDown() override {
        w.reset();
        SandboxTest::TearDown();
    }
    // A missing child records a non-fatal failure that carries its name and returns nullptr. The
    // test keeps running, so callers that skip on null still check the remaining widgets.
    template <class T = QWidget> T* find(const char* name) {
        T* child = w->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Turns a menu's actions into comparable strings: a separator becomes "-" and any other action
    // becomes objectName=text, such as "mnufileesci=Exit".
    QStringList menuItems(const char* menu) {
        QStringList out;
        for (QAction* a : find<QMenu>(menu)->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + "=" + a->text());
        return out;
    }

    std::unique_ptr<Form1> w;
};

// The window title has two spaces before the version. Each recent-file entry starts with only its
// number and a trailing space, and recentCaption(1) must match the menu text "1 ".
TEST_F(Form1Test, MenusHaveTheirCaptionsAndNames) {
    EXPECT_EQ(w->windowTitle(), "VALDRIX  3.0");
    QStringList bar;
    // The bar entry is named by the object name of the menu it opens, not by the action itself.
    for (QAction* a : w->menuBar()->actions())
        bar << a->menu()->objectName() + "=" + a->text();
    EXPECT_EQ(bar, (QStringList{"mnufile=File", "mnuvisual=View", "mnumdb=Manage database",
                                "mnudat=Manage data", "mnuanal=Financial statement analysis",
                                "mnusupp=Help"}));
    EXPECT_EQ(menuItems("mnufile"),
              (QStringList{"mnufileapri=Open database", "mnufileagg=Refresh view database",
                           "mnufilereprt=View and Print last report", "mnufilecalc=Calculator", "-",
                           "mnufilerecenti1=1 ", "mnufilerecenti2=2 ", "mnufilerecenti3=3 ",
                           "mnufilerecenti4=4 ", "-", "mnufileesci=Exit"}));
    EXPECT_EQ(menuItems("mnuvisual"),
              (QStringList{"mnuvisualbarra=ToolBar", "mnuvisualstato=Statusbar"}));
    EXPECT_EQ(menuItems("mnumdb"),
              (QStringList{"mnumdbnuovo=Create new database", "mnumdbelim=Delete database",
                           "mnumdbimp=Import database from floppy disk",
                           "mnumdbexp=Export database on floppy disk"}));
    EXPECT_EQ(menuItems("mnudat"),
              (QStringList{"mnudatins=Insert", "mnudatmod=Edit", "mnudatelim=Delete"}));
    EXPECT_EQ(menuItems("mnuanal"), (QStringList{"mnuanalper=on Periods", "mnuanalsoc=on Firms"}));
    EXPECT_EQ(menuItems("mnusupp"),
              (QStringList{"mnusuppguida=User guide", "mnusuppinfo=About Valdrix 3.0"}));
    // Both View toggles start checked, matching a toolbar and status bar that are shown at start.
    EXPECT_TRUE(find<QAction>("mnuvisualbarra")->isChecked());
    EXPECT_TRUE(find<QAction>("mnuvisualstato")->isChecked());
    EXPECT_EQ(w->recentCaption(1), "1 ");
}

TEST_F(Form1Test, ToolbarHasFourteenKeysInOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"report", "Show last report with the chance to print it out"},
        {"calc", "Open calculator"},
        {"esci", "Exit"},
        {"nuovo mdb", "Create a new database"},
        {"elimina mdb", "Delete a previous database"},
        {"imp mdb", "Import database from floppy disk"},
        {"exp mdb", "Export database on floppy disk"},
        {"ins dati", "Insert new data on database"},
        {"mod dati", "Edit data of database"},
        {"eli dati", "Delete data of database"},
        {"periodi", "Analyse a firm on subsequent periods"},
        {"società", "Analyse different firms on a period"},
        {"guida", "View the user guide"},
        {"info", "About the software"},
    };
    QList<QAction*> buttons;
    // Separators are dropped so that index i lines up with the i-th expected key.
    for (QAction* a : find<QToolBar>("Toolbar1")->actions())
        if (!a->isSeparator())
            buttons << a;
    // ASSERT stops the test here, so the loop never indexes past a shorter list.
    ASSERT_EQ(buttons.size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(buttons[i]->property("key").toString(), QString::fromUtf8(expected[i].first));
        EXPECT_EQ(buttons[i]->toolTip(), QString::fromUtf8(expected[i].second));
        // toolbarButton must return the same QAction object found on the toolbar, looked up by its
        // key.
        EXPECT_EQ(w->toolbarButton(QString::fromUtf8(expected[i].first)), buttons[i]);
        EXPECT_FALSE(buttons[i]->icon().isNull()) << expected[i].first;
    }
    // Key lookup is case-sensitive: "Esci" finds nothing, although "esci" exists.
    EXPECT_EQ(w->toolbarButton("Esci"), nullptr);
}

TEST_F(Form1Test, ControlsStartAsLaidOut) {
    // One expected control: a null caption or an empty rectangle means that property is not
    // checked.
    struct Control {
        const char* name;
        const char* caption;
        bool hidden;
        QRect twips; // empty: not checked
    };
    const Control controls[] = {
        {"TreeView1", nullptr, false, QRect(480, 960, 7335, 7935)},
        {"Command1", "Open database", false, {}},
        {"Command2", "Refresh", false, {}},
        {"Command13", "Analyse", true, QRect(5400, 9000, 1695, 855)},
        {"Command14", "Analyse", true, QRect(5400, 9000, 1695, 855)},
        {"Frame5", "INFO DATABASE", true, QRect(9240, 720, 5535, 8175)},
        {"Frame3", "DATABASE", false, QRect(9240, 720, 5535, 8175)},
        {"Frame6", "Location database", false, {}},
        {"Frame9", nullptr, true, {}},
        {"Frame10", nullptr, true, {}},
        {"Frame11", nullptr, true, {}},
        {"Frame1", "Shareholders", false, {}},
        {"Frame2", "Share graph", false, {}},
        {"Command3", "Cancel", false, {}},
        {"Command6", "Save", false, {}},
        {"Command11", "Cancel", false, {}},
        {"Command12", "Edit", false, {}},
        {"Command10", "Save", false, {}},
        {"Command8", "Cancel", false, {}},
        {"Command7", "Balance sheet", false, {}},
        {"Command9", "Firm", false, {}},
        {"Command4", "Browse", false, {}},
        {"Command5", "Browse", false, {}},
    };
    for (const Control& c : controls) {
        QWidget* widget = find(c.name);
        // The missing widget was already reported by find, so the rest of the table is still
        // checked.
        if (!widget)
            continue;
        EXPECT_EQ(widget->isHidden(), c.hidden) << c.name;
        if (c.caption) {
            QString text;
            // The caption is read from a button's text or a group box's title. Any other widget
            // type leaves the text empty.
            if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
                text = b->text();
            } else if (auto* g = qobject_cast<QGroupBox*>(widget)) {
                text = g->title();
            }
            EXPECT_EQ(text, QString::fromUtf8(c.caption)) << c.name;
        }
        if (!c.twips.isEmpty()) {
            // Twips are turned into pixels by integer division by 15. For example, TreeView1's
            // 480, 960, 7335, 7935 becomes 32, 64, 489, 529.
            EXPECT_EQ(widget->geometry(), QRect(c.twips.x() / 15, c.twips.y() / 15,
                                                c.twips.width() / 15, c.twips.height() / 15))
                << c.name;
        }
    }
    // Only the position of Frame9 is checked: 9240/15 and 9000/15 give the point 616, 600.
    EXPECT_EQ(find<QWidget>("Frame9")->geometry().topLeft(), QPoint(9240 / 15, 9000 / 15));
    EXPECT_FALSE(find("Command4")->isEnabled());
    EXPECT_FALSE(find("Command5")->isEnabled());
    // The Frame4 title holds exactly 41 spaces between its two parts. The euro sign requires
    // reading the text as UTF-8.
    EXPECT_EQ(find<QGroupBox>("Frame4")->title(),
              QString("Figures in") + QString(41, ' ') +
                  QString::fromUtf8("Exchange rate ($ per 1 €)"));
    EXPECT_EQ(find<QAbstractButton>("Command13")->toolTip(),
              "Start the analysis of the selected balance sheets");
    // The Analyse buttons and the buttons of the three strips are
    // graphical: each carries a picture.
    for (const char* name : {"Command13", "Command14", "Command3", "Command6", "Command11",
                             "Command12", "Command10", "Command8", "Command7", "Command9"})
        EXPECT_FALSE(find<QAbstractButton>(name)->icon().isNull()) << name;
    // These labels are only required to exist. find reports any that are missing.
    for (const char* label : {"Label16", "Label17", "Label18", "Label19", "Label23", "Label24"})
        find(label);
}

// The longest of the three database names, and the dates and counts beside
// it, must show whole in the information panel's boxes.
TEST_F(Form1Test, InfoPanelBoxesShowTheLongestDatabaseName) {
    // Text widths depend on the layout font, so the test cannot judge the boxes without it.
    ASSERT_TRUE(testsupport::layoutFontInstalled());
    // Showing the window applies layouts, so the geometry and font metrics below are final.
    w->show();
    for (const char* name : {"Label16", "Label17", "Label18", "Label19", "Label23", "Label24"}) {
        auto* box = find<QLabel>(name);
        if (!box)
            continue;
        const QString longest = QStringLiteral("Six Monthly Balance Sheets.mdb");
        // The text must fit inside the contents rectangle once the margin on both sides is taken
        // off.
        EXPECT_LE(box->fontMetrics().horizontalAdvance(longest),
                  box->contentsRect().width() - 2 * box->margin())
            << name;
    }
    // The captions on the left keep clear of the boxes.
    for (const char* name : {"Label20", "Label21", "Label22", "Label25", "Label26", "Label27"}) {
        auto* caption = find<QLabel>(name);
        if (!caption)
            continue;
        // Both the painted text and the caption widget's whole rectangle must end at or before the
        // left edge of the box column, taken from Label18.
        EXPECT_LE(caption->x() + caption->fontMetrics().horizontalAdvance(caption->text()),
                  find<QLabel>("Label18")->x())
            << name;
        EXPECT_LE(caption->geometry().right(), find<QLabel>("Label18")->x()) << name;
    }
}

TEST_F(Form1Test, DataPanelFieldsStartLockedAndEmpty) {
    // Each field's expected maximum length. 32767 is QLineEdit's default, which means no limit of
    // its own is set.
    const std::pair<const char*, int> fields[] = {
        {"Text11", 18},   {"Text10", 18},   {"Text9", 12},  {"Text8", 12}, {"Text5", 12},
        {"Text1", 12},    {"Text2", 12},    {"Text3", 12},  {"Text4", 12}, {"Text12", 12},
        {"Text13", 12},   {"Text14", 12},   {"Text15", 12}, {"Text16", 7}, {"Text17", 5},
        {"Text6", 32767}, {"Text7", 32767},
    };
    for (const auto& [name, maxLength] : fields) {
        auto* box = find<QLineEdit>(name);
        if (!box)
            continue;
        EXPECT_TRUE(box->isReadOnly()) << name;
        // The lock state is checked through Form1::isLocked, separately from QLineEdit's read-only
        // flag.
        EXPECT_TRUE(Form1::isLocked(box)) << name;
        EXPECT_EQ(box->maxLength(), maxLength) << name;
        EXPECT_TRUE(box->text().isEmpty()) << name;
    }
    // Text18 is a plain text edit rather than a line edit, so only its lock state is checked here.
    EXPECT_TRUE(Form1::isLocked(find("Text18")));
    auto* combo = find<QComboBox>("Combo1");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->itemText(0), "EURO");
    EXPECT_EQ(combo->itemText(5), "millions of DOLLARS");
    // The six units are loaded, but none is selected at start.
    EXPECT_EQ(combo->currentText(), "");
    EXPECT_EQ(find<QLineEdit>("Text15")->toolTip(),
              "ATTENTION  (Share quantity in thousands with balance sheet's figures in thousands, "
              "share quantity in millions with balance sheet's figures in millions)");
}

TEST_F(Form1Test, VariablesStartEmpty) {
    // The test expects an unset Value to compare equal to both the empty string and zero.
    EXPECT_TRUE(w->file == Value(""));
    EXPECT_TRUE(w->file == Value(0));
    EXPECT_TRUE(w->antype == Value(0));
    EXPECT_TRUE(w->darecenti == Value(0));
    EXPECT_TRUE(w->rep == Value(0));
    for (int k = 1; k <= 8; ++k) {
        EXPECT_TRUE(w->slotFirm(k).isEmpty());
        EXPECT_TRUE(w->slotPeriod(k).isEmpty());
    }
    w->a3 = Value("ACME");
    EXPECT_EQ(w->slotFirm(3).toText(), "ACME");
    // selectionValue returns a reference to the member itself, so the two addresses must match.
    EXPECT_EQ(&w->selectionValue(5), &w->b3);
    EXPECT_EQ(w->cn.connectionString(), "");
    EXPECT_EQ(w->CommonDialog1.title, "Open database");
    // Only dialogs 4 and 5 treat Cancel as a failure. Dialog 1 does not.
    EXPECT_TRUE(w->CommonDialog4.cancelIsFailure);
    EXPECT_TRUE(w->CommonDialog5.cancelIsFailure);
    EXPECT_FALSE(w->CommonDialog1.cancelIsFailure);
}

TEST_F(Form1Test, TimersAndStatusBar) {
    ASSERT_NE(w->Timer1(), nullptr);
    // Timer1 fires every millisecond and Timer2 every 250 ms. Neither is started by construction.
    EXPECT_EQ(w->Timer1()->interval(), 1);
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_EQ(w->Timer2()->interval(), 250);
    EXPECT_FALSE(w->Timer2()->isActive());
    // Timer1 is a named child of the window, so a findChild lookup reaches the same object.
    EXPECT_EQ(w->findChild<QTimer*>("Timer1"), w->Timer1());
    EXPECT_EQ(w->hint(), "Valdrix 3.0 (software of financial statement analysis)");
    EXPECT_FALSE(w->statusPanel(2)->text().isEmpty());
}

// Every panel is first put in a changed state, so the test can tell what ResetDataPanel restores
// and what it leaves alone.
TEST_F(Form1Test, ResetDataPanelHidesStripsAndLeavesFields) {
    auto* frame3 = find<QGroupBox>("Frame3");
    frame3->setTitle("INSERT");
    find("Frame9")->show();
    find("Frame10")->show();
    find("Frame11")->show();
    find("Frame5")->show();
    auto* firm = find<QLineEdit>("Text11");
    Form1::setLocked(firm, false);
    firm->setText("ACME");
    find("Command4")->setEnabled(true);

    w->ResetDataPanel();
    EXPECT_EQ(frame3->title(), "DATABASE");
    EXPECT_TRUE(find("Frame9")->isHidden());
    EXPECT_TRUE(find("Frame10")->isHidden());
    EXPECT_TRUE(find("Frame11")->isHidden());
    // The reset does not hide Frame5, and it does not touch field text, lock state or button
    // enabling.
    EXPECT_FALSE(find("Frame5")->isHidden());
    EXPECT_EQ(firm->text(), "ACME");
    EXPECT_FALSE(Form1::isLocked(firm));
    EXPECT_TRUE(find("Command4")->isEnabled());
}

TEST_F(Form1Test, ClearTextFieldsEmptiesEveryTextWithTheLockChoice) {
    QStringList names;
    for (int i = 1; i <= 17; ++i)
        names << QStringLiteral("Text%1").arg(i);
    // Puts non-empty content in every text box, in Text18 and in the combo, so each clear can be
    // seen to take effect.
    const auto fill = [&] {
        for (const QString& n : names)
            w->findChild<QLineEdit*>(n)->setText("x");
        w->findChild<QPlainTextEdit*>("Text18")->setPlainText("/db.mdb");
        w->findChild<QComboBox*>("Combo1")->setCurrentIndex(2);
    };
    const auto allLocked = [&](bool locked) {
        for (const QString& n : names)
            if (Form1::isLocked(w->findChild<QWidget*>(n)) != locked)
                return false;
        return Form1::isLocked(w->findChild<QWidget*>("Text18")) == locked &&
               Form1::isLocked(w->findChild<QWidget*>("Combo1")) == locked;
    };
    const auto allEmpty = [&] {
        for (const QString& n : names)
            if (!w->findChild<QLineEdit*>(n)->text().isEmpty())
                return false;
        return w->findChild<QPlainTextEdit*>("Text18")->toPlainText().isEmpty() &&
               w->findChild<QComboBox*>("Combo1")->currentText().isEmpty() &&
               w->findChild<QComboBox*>("Combo1")->currentIndex() == -1;
    };

    fill();
    w->ClearTextFields(Form1::Lock::Unlock);
    EXPECT_TRUE(allEmpty());
    EXPECT_TRUE(allLocked(false));
    EXPECT_FALSE(find<QLineEdit>("Text11")->isReadOnly());

    fill();
    // Keep leaves the lock state as the previous Unlock call set it, so the fields stay unlocked.
    w->ClearTextFields(Form1::Lock::Keep);
    EXPECT_TRUE(allEmpty());
    EXPECT_TRUE(allLocked(false));

    fill();
    w->ClearTextFields(Form1::Lock::Lock);
    EXPECT_TRUE(allEmpty());
    EXPECT_TRUE(allLocked(true));
    EXPECT_TRUE(find<QPlainTextEdit>("Text18")->isReadOnly());
    // The combo's own line edit is no text box of the window.
    EXPECT_EQ(find<QComboBox>("Combo1")->count(), 6);
}

TEST_F(Form1Test, LockedComboKeepsItsUnit) {
    auto* combo = find<QComboBox>("Combo1");
    w->show();
    combo->setFocus();
    // While the combo is locked, the Down key must not select a unit.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), -1);
    Form1::setLocked(combo, false);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_NE(combo->currentIndex(), -1);
}

TEST_F(Form1Test, MouseMovesReachTheHintHandlers) {
    w->show();
    // The window must be exposed before synthetic mouse moves reach its widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // The offscreen screen is smaller than the window: bring the button in.
    find("Command1")->move(200, 100);
    // The hint is set to a different value first, so a change made by the handler can be seen.
    w->setHint("something else");
    QTest::mouseMove(find("Command1"), QPoint(5, 5));
    EXPECT_EQ(w->hint(), "Open database and show the content");
    // A label of the data panel writes nothing.
    QTest::mouseMove(find("Label3"), QPoint(3, 3));
    EXPECT_EQ(w->hint(), "Open database and show the content");
    // Moving over Frame3 itself restores the default hint.
    QTest::mouseMove(find("Frame3"), QPoint(3, 200));
    EXPECT_EQ(w->hint(), Form1::defaultHint());
}

TEST_F(Form1Test, ToolbarKeyRunsItsCommand) {
    w->show();
    ASSERT_TRUE(w->isVisible());
    // Triggering the action runs the same command as a click on the Exit key, which hides the
    // window.
    w->toolbarButton("esci")->trigger();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Form1Test, TreeUsesTheTickTree) {
    auto* tree = find<platform::ui::TickTree>("TreeView1");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree, w->treeView());
    // The tree shows no check boxes at start.
    EXPECT_FALSE(tree->checkboxes());
    // Images 1 to 3 must all be loaded for the tree.
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(w->treeImage(i).isNull()) << i;
}

} // namespace
