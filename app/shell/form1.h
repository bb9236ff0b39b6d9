#pragma once

#include "app/shell/recent.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/ui/dialogs.h"
#include "platform/value/value.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidgetItem;

namespace Ui {
class Form1;
}

namespace platform::ui {
class TickTree;
struct Entry;
struct EntryResult;
} // namespace platform::ui

namespace valdrix {

// The main window: the open database as a tree, the information and data
// panels, every command of the program, and the state that all windows
// share. Its handlers are split over several files by area:
//   form1.cpp                    state, shared steps, activation, shutdown
//   form1_browser.cpp            open, refresh, tree, info panel, selection
//   form1_launch.cpp             analysis launch, recent analyses
//   app/data/form1_datapanel.cpp data panel modes, fields, save and delete
//   form1_commands.cpp           toolbar, menus, hints, calculator, guide
class Form1 : public QMainWindow, public RecentHost {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // ---- Public variables: the state every window shares ----------------
    platform::Connection cn;
    platform::Recordset rs;
    platform::Value a;  // firm's name of the balance sheet shown or saved
    platform::Value b;  // its period
    platform::Value q;  // "figures in" of the balance sheet being saved
    platform::Value av; // old key while editing
    platform::Value bv;
    platform::Value spunta; // group key of the tick event in progress
    QString spuntx;         // group key of the current selection
    platform::Value a1, b1, a2, b2, a3, b3, a4, b4, a5, b5, a6, b6, a7, b7, a8, b8;
    QString menù;             // caption of a recent analysis moving to the front
    platform::Value file;     // path of the open database; empty = none
    platform::Value precfile; // the database the tree shows, handed back after an analysis
    platform::Value fileimp;
    platform::Value fileexp;
    platform::Value antype; // 0 on periods, 1 on firms
    platform::Value darecenti;
    platform::Value rep;

    // Selection slot k (1 to 8): firm's name and period.
    platform::Value& slotFirm(int k);
    platform::Value& slotPeriod(int k);

    // The window's file pickers; CommonDialog1's file name is the lasting
    // record of the database opened last.
    platform::ui::FileRequest CommonDialog1;
    platform::ui::FileRequest CommonDialog2;
    platform::ui::FileRequest CommonDialog3;
    platform::ui::FileRequest CommonDialog4;
    platform::ui::FileRequest CommonDialog5;

    // ---- Shared steps ------------------------------------------------------
    enum class Lock { Lock, Unlock, Keep };
    void ResetDataPanel();
    void ClearTextFields(Lock lock);
    // The activation step: Frame7 just above the status bar.
    void Form_Activate();

    // ---- What other windows and the handlers use ---------------------------
    Ui::Form1& ui() const { return *m_ui; }
    platform::ui::TickTree* treeView() const;
    QTimer* Timer1() const { return m_timer1; }
    QTimer* Timer2() const { return m_timer2; }
    // Panel 1 of StatusBar1 is the hint line; panel 2 shows the date and
    // carries the start time in its tooltip.
    QLabel* statusPanel(int n) const;
    void setHint(const QString& text);
    QString hint() const;
    static QString defaultHint();
    // A text box's or Combo1's lock (read-only) state.
    static void setLocked(QWidget* control, bool locked);
    static bool isLocked(const QWidget* control);
    // The recent menu item's caption as stored (no mnemonic escaping).
    QString recentCaption(int slot) const;
    QAction* toolbarButton(const QString& key) const;
    // ImageList1: 1 database, 2 firm, 3 balance sheet.
    QIcon treeImage(int index) const;
    // The recent-list operations on the settings store in use.
    RecentStore recent();

    // RecentHost
    platform::Value& selectionValue(int index) override;
    platform::Value& fileValue() override { return file; }
    platform::Value& antypeValue() override { return antype; }
    QString& menuText() override { return menù; }
    void setRecentCaption(int slot, const QString& caption) override;

public slots:
    // ==== start-up and shutdown (form1.cpp) ====
    void on_mnufileesci_triggered();

    // ==== browser (form1_browser.cpp) ====
    void on_Command1_clicked();
    void on_mnufileapri_triggered();
    void on_Command2_clicked();
    void on_mnufileagg_triggered();
    void on_mnuanalper_triggered();
    void on_mnuanalsoc_triggered();

    // ==== launch and recent analyses (form1_launch.cpp) ====
    void on_Command13_clicked();
    void on_Command14_clicked();
    void on_mnufilerecenti1_triggered();
    void on_mnufilerecenti2_triggered();
    void on_mnufilerecenti3_triggered();
    void on_mnufilerecenti4_triggered();

    // ==== data panel (app/data/form1_datapanel.cpp) ====
    void on_mnudatins_triggered();
    void on_mnudatmod_triggered();
    void on_mnudatelim_triggered();
    void on_Command3_clicked();
    void on_Command11_clicked();
    void on_Command8_clicked();
    void on_Command4_clicked();
    void on_Command5_clicked();
    void on_Command6_clicked();
    void on_Command12_clicked();
    void on_Command10_clicked();
    void on_Command7_clicked();
    void on_Command9_clicked();

    // ==== commands, hints, calculator, guide, About (form1_commands.cpp) ====
    void on_mnufilereprt_triggered();
    void on_mnufilecalc_triggered();
    void on_mnumdbnuovo_triggered();
    void on_mnumdbelim_triggered();
    void on_mnumdbimp_triggered();
    void on_mnumdbexp_triggered();
    void on_mnuvisualbarra_triggered();
    void on_mnuvisualstato_triggered();
    void on_mnusuppguida_triggered();
    void on_mnusuppinfo_triggered();

public:
    // Event handlers that are no auto-connected slots; form1.cpp routes the
    // events to them.

    // ==== browser (form1_browser.cpp) ====
    // The three forms of the tree build: Open's (sets the connection string
    // from `file`, failures thrown), the rebuild (tests `file`, failures
    // skipped), and the rebuild over a `cn` already open (rs moved to tab1,
    // cn left open, failures thrown).
    enum class TreeBuild { Opening, Rebuild, RebuildOnOpenConnection };
    void BuildDatabaseTree(TreeBuild form = TreeBuild::Rebuild);
    // Makes path the database of the main window: `file`, `precfile`, the
    // open-database dialog's file name and the connection string of `cn`
    // all name it, so that every write goes where the tree reads from.
    void setCurrentDatabase(const QString& path);
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void TreeView1_NodeCheck(QTreeWidgetItem* node);
    void TreeView1_MouseMove();
    void Timer1_Timer();
    // The number of ticks counted by the last accepted tick event.
    int tickedAtLastCheck() const { return nspunte; }
    // The nodes in index order (index 1 = the root) and their ticks.
    QList<QTreeWidgetItem*> treeNodes() const;
    int countTicked() const;
    // Unticks every ticked node, in index order, raising no tick event.
    void untickAll();

    // ==== launch and recent analyses (form1_launch.cpp) ====
    void OpenAnalysisWindow(int t);
    // Hands the main window back when an analysis window goes (or a recent
    // re-run ends without one): enabled, `file` and the connection string
    // back from `precfile`, and after a recent re-run the selection and the
    // ticks emptied and `darecenti` 0.
    void RestoreAfterAnalysis();
    // The confirmation text of a launch: the eight selection slots.
    QString confirmationText();

    // ==== data panel (app/data/form1_datapanel.cpp) ====
    // Key press of a field: KeyAscii is the character code; setting it to 0
    // discards the key.
    void Text1_KeyPress(int& KeyAscii);
    void Text2_KeyPress(int& KeyAscii);
    void Text3_KeyPress(int& KeyAscii);
    void Text4_KeyPress(int& KeyAscii);
    void Text5_KeyPress(int& KeyAscii);
    void Text6_KeyPress(int& KeyAscii);
    void Text7_KeyPress(int& KeyAscii);
    void Text8_KeyPress(int& KeyAscii);
    void Text9_KeyPress(int& KeyAscii);
    void Text10_KeyPress(int& KeyAscii);
    void Text11_KeyPress(int& KeyAscii);
    void Text12_KeyPress(int& KeyAscii);
    void Text13_KeyPress(int& KeyAscii);
    void Text14_KeyPress(int& KeyAscii);
    void Text15_KeyPress(int& KeyAscii);
    void Text16_KeyPress(int& KeyAscii);
    void Text17_KeyPress(int& KeyAscii);
    void Combo1_KeyPress(int& KeyAscii);
    // The tree click's panel part, for TreeView1_NodeClick to call: the
    // INFO DATABASE panel for the root, the balance-sheet view for a
    // balance-sheet node, nothing for a firm node.
    void ShowNodeInPanel(QTreeWidgetItem* node);
    void ShowDatabaseInfo();
    void ShowBalanceSheet(QTreeWidgetItem* node);
    // The number of characters a field takes from typing; text the program
    // puts into a field is never cut to it.
    int typedMaxLength(const QWidget* field) const;

    // ==== commands, hints, calculator (form1_commands.cpp) ====
    void Toolbar1_ButtonClick(const QString& key);
    void Timer2_Timer();
    void Form_MouseMove();
    void Frame3_MouseMove();
    void Frame5_MouseMove();
    void Toolbar1_MouseMove();
    void Command1_MouseMove();
    void Command2_MouseMove();
    void Command13_MouseMove();
    void Command14_MouseMove();
    void Command3_MouseMove();
    void Command11_MouseMove();
    void Command8_MouseMove();
    void Command6_MouseMove();
    void Command12_MouseMove();
    void Command10_MouseMove();
    void Command7_MouseMove();
    void Command9_MouseMove();
    void Command4_MouseMove();
    void Command5_MouseMove();
    void Text15_MouseMove();
    void Text17_MouseMove();
    void Text6_MouseMove();
    void Text7_MouseMove();
    // The desktop calculators that stand for "calc", in order of choice.
    static QStringList calculatorCandidates();
    // The user guide's page beside the program.
    static QString guidePath();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct Form1Access; // tests

    void wireEvents();
    void makeToolbarIcons();
    void makeStripIcons();
    void layOutAlignedBars();
    // Shutdown steps shared by Exit and the window's own closing.
    void shutdownSteps();

    std::unique_ptr<Ui::Form1> m_ui;
    QTimer* m_timer1 = nullptr; // 1 ms one-shot: deferred untick
    QTimer* m_timer2 = nullptr; // 250 ms: calculator watch
    QLabel* m_panel1 = nullptr;
    QLabel* m_panel2 = nullptr;
    QHash<QObject*, void (Form1::*)()> m_mouseMove;
    QHash<QObject*, void (Form1::*)(int&)> m_keyPress;
    QIcon m_treeImages[3];

    // ---- Private values of the window --------------------------------------
    // ==== browser (form1_browser.cpp) ====
    int nspunte = 0;                   // ticks counted by the last accepted tick
    QTreeWidgetItem* untick = nullptr; // node Timer1 unticks
    int nsheets = 0;
    int nfirms = 0;
    void enterSelectionMode(bool onPeriods);
    bool onPeriodsMode() const;

    // ==== launch and recent analyses (form1_launch.cpp) ====
    void launch(int t);
    void rerunRecent(int n);

    // ==== data panel (app/data/form1_datapanel.cpp) ====
    platform::Value hintshown; // share-quantity hint shown since INSERT/EDIT
    QHash<const QWidget*, int> m_typedMaxLength;
    bool m_fieldGuards = false;
    void installFieldGuards();
    void setTypedMaxLength(QWidget* field, int length);
    // A key press in a text box of the panel: its Enter chain and filter.
    void fieldKeyPress(QLineEdit* field, int& KeyAscii);
    void filterKey(QLineEdit* field, int& KeyAscii);
    // What a box takes of text entered other than by typed keys (pasted,
    // dropped, from an input method or an assistive technology).
    platform::ui::EntryResult enteredText(QLineEdit* field, const platform::ui::Entry& entry);
    // Whether `text` is another program's text in the field, as Edit
    // showed it.
    bool holdsStoredText(const QLineEdit* field, const QString& text) const;
    // The share-quantity hint of Text15's key press.
    void shareQuantityHint();
    // Puts the program's text into a one-line field, uncut.
    void putText(QWidget* field, const QString& text);
    enum class DataMode { Insert, Edit, Delete };
    void enterDataMode(DataMode mode);
    void cancelDataMode();
    // The tree stops showing a node as current when the panel forgets the
    // balance sheet it showed.
    void forgetShownSheet();
    void browsePicture(platform::ui::FileRequest& picker, QWidget* field);
    static QString groupedFigure(const QString& stored);
    void showUnit(const QString& unit);
    QString m_shownUnit; // a stored unit the list lacks, shown as stored
    // The number boxes' stored texts, each with what "Edit" showed of it:
    // saved as they stand, byte for byte, while their boxes still show
    // that (a box may hold less than the stored text).
    struct Untouched {
        QString shown;
        QString stored;
    };
    QHash<const QWidget*, Untouched> m_untouched;
    // Whether "Edit" read the balance sheet it opened for a change: one it
    // could not read is never saved over.
    bool m_editRead = false;
    // The whole stored row Edit read (none: Edit found no row), which Save
    // finds unchanged before it writes.
    std::optional<QStringList> m_editReadRow;
    void emptyZeroFields();
    bool keyFieldsMissing();
    void rebuildTreeAfterStore();

    // ==== commands, hints, calculator (form1_commands.cpp) ====
    int calcpid = 0;        // the calculator started from here; 0 = none
    platform::Value calcon; // 1 while that calculator is watched
};

} // namespace valdrix
