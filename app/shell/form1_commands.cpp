/*
 * Form1's menu and toolbar commands: running the last report again, starting and watching a
 * calculator, picking files for database export and import, toggling the toolbar and status bar,
 * opening the guide and the About window, and the status-bar hints on mouse movement. The
 * calculator's state lives in calcon and calcpid, which the menu command sets and Timer2_Timer
 * clears once the process is gone. rep marks a report run only while the analysis window it led to
 * is loaded. Toolbar buttons reach the same menu handlers through a key table, so a toolbar click
 * and its menu item do the same work.
 */
#include "app/shell/form1.h"

#include "app/data/datafile.h"
#include "app/data/form2.h"
#include "app/data/form3.h"
#include "app/data/form4.h"
#include "app/data/form5.h"
#include "app/shell/form11.h"
#include "app/window/form6.h"
#include "platform/system/locations.h"
#include "platform/system/process.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace valdrix {

namespace {

using platform::ui::Buttons;
using platform::ui::dialogs;
using platform::ui::Icon;

// The one message for both export and import when the file pick or the window opening throws
// inside the trap.
void pickFailed() {
    dialogs().message(QStringLiteral("File not selected or database not valid"), Buttons::Ok,
                      Icon::Exclamation, QStringLiteral("Attention"));
}

} // namespace

// "View and Print last report": recent analysis 1 run again in report
// mode, which goes straight to its report window.
void Form1::on_mnufilereprt_triggered() {
    // A recent slot whose caption is only its prefix holds no analysis, so there is nothing to
    // report on.
    if (recentCaption(1) == recentPrefix(1))
        return;
    rep = 1;
    on_mnufilerecenti1_triggered();
    // Ended without an analysis window: no report run is under way.
    if (!form6().loaded())
        rep = 0;
}

// Calculator programs looked for on the search path.
QStringList Form1::calculatorCandidates() {
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
            QStringLiteral("mate-calc"),        QStringLiteral("galculator"),
            QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};
}

void Form1::on_mnufilecalc_triggered() {
    const bool ok = platform::trap([&] {
        // A calculator already started and still running makes a second use of the menu do
        // nothing; the trap returns normally, so no message is shown.
        if (calcon == platform::Value(1))
            return;
        const QString program = platform::findProgramOnPath(calculatorCandidates());
        qint64 pid = 0;
        // Both a name found on no path and a start that fails throw, and the trap turns either
        // into the "not found" message.
        if (program.isEmpty() || !platform::startDetached(program, {}, &pid))
            throw platform::Failure(QStringLiteral("No calculator could be started"));
        calcpid = int(pid);
        // Raising another program's window is the window manager's call; a
        // calculator that started counts as started either way.
        calcon = 1;
        // Timer2 polls the process from here on, so calcon drops back to 0 when the user closes
        // the calculator.
        m_timer2->start();
    });
    if (!ok)
        dialogs().message(QStringLiteral("Calculator not found! Check if it is installed"),
                          Buttons::Ok, Icon::Stop, QStringLiteral("Error"));
}

void Form1::Timer2_Timer() {
    // With no process recorded the timer keeps running but does nothing.
    if (calcpid == 0)
        return;
    if (platform::IsProcessRunning(calcpid, 0))
        return;
    // The calculator has ended: polling stops and both fields clear, so the next menu use starts a
    // fresh calculator.
    m_timer2->stop();
    calcpid = 0;
    calcon = 0;
}

void Form1::on_mnumdbnuovo_triggered() {
    form2().get().show();
    ResetDataPanel();
}

void Form1::on_mnumdbelim_triggered() {
    form3().get().show();
    ResetDataPanel();
}

void Form1::on_mnumdbexp_triggered() {
    const bool ok = platform::trap([&] {
        fileexp = QString();
        CommonDialog4.fileName.clear();
        CommonDialog4.filter = DatabaseFileFilter;
        dialogs().openFile(CommonDialog4);
        // The folder is set after the dialog ran, so it applies to the next opening, not this one.
        CommonDialog4.initialFolder = platform::Locations::instance().programFolder();
        // Whatever the dialog left, even an empty name, is stored and the export window opens
        // anyway.
        fileexp = CommonDialog4.fileName;
        repaint();
        form4().get().show();
    });
    if (!ok)
        pickFailed();
}

void Form1::on_mnumdbimp_triggered() {
    const bool ok = platform::trap([&] {
        fileimp = QString();
        CommonDialog5.fileName.clear();
        CommonDialog5.filter = DatabaseFileFilter;
        // Drive A: is the exchange medium mounted now.
        CommonDialog5.initialFolder = platform::Locations::instance().exchangeDrive();
        dialogs().openFile(CommonDialog5);
        // Set again after the dialog so the next import also starts on the exchange drive.
        CommonDialog5.initialFolder = platform::Locations::instance().exchangeDrive();
        fileimp = CommonDialog5.fileName;
        repaint();
        form5().get().show();
    });
    if (!ok)
        pickFailed();
}

void Form1::on_mnuvisualbarra_triggered() {
    ResetDataPanel();
    // Shown when hidden and hidden when shown; the menu check mark follows the new state.
    const bool show = m_ui->Toolbar1->isHidden();
    m_ui->Toolbar1->setVisible(show);
    m_ui->mnuvisualbarra->setChecked(show);
}

void Form1::on_mnuvisualstato_triggered() {
    ResetDataPanel();
    const bool show = m_ui->StatusBar1->isHidden();
    m_ui->StatusBar1->setVisible(show);
    m_ui->mnuvisualstato->setChecked(show);
    // Frame7 appears and disappears together with the status bar.
    m_ui->Frame7->setVisible(show);
}

QString Form1::guidePath() {
    return platform::joinPath(platform::Locations::instance().programFolder(),
                              QStringLiteral("\\guide\\guide.htm"));
}

void Form1::on_mnusuppguida_triggered() {
    ResetDataPanel();
    const QString page = guidePath();
    // The page path is captured by value because the callback may run after this method has
    // returned.
    const auto tell = [page](const QString& text) {
        dialogs().message(text.arg(page), Buttons::Ok, Icon::Exclamation,
                          QStringLiteral("Attention"));
    };
    if (!QFileInfo(page).isFile()) {
        tell(QStringLiteral("The user guide was not found:\n\n%1"));
        return;
    }
    // Opened in the default web browser, never waited for. Without a
    // browser the user gets the page's path to open it by hand.
    platform::openWithDefaultApplication(page, [tell, alive = QPointer<Form1>(this)](bool opened) {
        // alive is null when this window was destroyed before the answer came back, and then no
        // message is shown.
        if (!opened && alive)
            tell(QStringLiteral("No program to show web pages was found. Open the user guide "
                                "with a web browser:\n\n%1"));
    });
}

void Form1::on_mnusuppinfo_triggered() {
    form11().get().show();
}

void Form1::Toolbar1_ButtonClick(const QString& key) {
    using Command = void (Form1::*)();
    // Keys are the toolbar buttons' keys; a key missing from the table does nothing.
    static const std::pair<const char*, Command> commands[] = {
        {"report", &Form1::on_mnufilereprt_triggered},
        {"calc", &Form1::on_mnufilecalc_triggered},
        {"esci", &Form1::on_mnufileesci_triggered},
        {"nuovo mdb", &Form1::on_mnumdbnuovo_triggered},
        {"elimina mdb", &Form1::on_mnumdbelim_triggered},
        {"imp mdb", &Form1::on_mnumdbimp_triggered},
        {"exp mdb", &Form1::on_mnumdbexp_triggered},
        {"ins dati", &Form1::on_mnudatins_triggered},
        {"mod dati", &Form1::on_mnudatmod_triggered},
        {"eli dati", &Form1::on_mnudatelim_triggered},
        {"periodi", &Form1::on_mnuanalper_triggered},
        {"società", &Form1::on_mnuanalsoc_triggered},
        {"guida", &Form1::on_mnusuppguida_triggered},
        {"info", &Form1::on_mnusuppinfo_triggered},
    };
    for (const auto& [k, command] : commands) {
        // Keys are UTF-8 text because one of them, "società", is not plain ASCII.
        if (key == QString::fromUtf8(k)) {
            (this->*command)();
            return;
        }
    }
}

// Hovering a background area shows the default hint, while hovering a control shows its own
// tooltip as the hint.
void Form1::Form_MouseMove() {
    setHint(defaultHint());
}

void Form1::Frame3_MouseMove() {
    setHint(defaultHint());
}

void Form1::Frame5_MouseMove() {
    setHint(defaultHint());
}

void Form1::Toolbar1_MouseMove() {
    setHint(defaultHint());
}

void Form1::Command1_MouseMove() {
    setHint(m_ui->Command1->toolTip());
}

void Form1::Command2_MouseMove() {
    setHint(m_ui->Command2->toolTip());
}

void Form1::Command13_MouseMove() {
    setHint(m_ui->Command13->toolTip());
}

void Form1::Command14_MouseMove() {
    setHint(m_ui->Command14->toolTip());
}

void Form1::Command3_MouseMove() {
    setHint(m_ui->Command3->toolTip());
}

void Form1::Command11_MouseMove() {
    setHint(m_ui->Command11->toolTip());
}

void Form1::Command8_MouseMove() {
    setHint(m_ui->Command8->toolTip());
}

void Form1::Command6_MouseMove() {
    setHint(m_ui->Command6->toolTip());
}

void Form1::Command12_MouseMove() {
    setHint(m_ui->Command12->toolTip());
}

void Form1::Command10_MouseMove() {
    setHint(m_ui->Command10->toolTip());
}

void Form1::Command7_MouseMove() {
    setHint(m_ui->Command7->toolTip());
}

void Form1::Command9_MouseMove() {
    setHint(m_ui->Command9->toolTip());
}

void Form1::Command4_MouseMove() {
    setHint(m_ui->Command4->toolTip());
}

void Form1::Command5_MouseMove() {
    setHint(m_ui->Command5->toolTip());
}

void Form1::Text15_MouseMove() {
    setHint(m_ui->Text15->toolTip());
}

void Form1::Text17_MouseMove() {
    setHint(m_ui->Text17->toolTip());
}

void Form1::Text6_MouseMove() {
    setHint(m_ui->Text6->toolTip());
}

void Form1::Text7_MouseMove() {
    setHint(m_ui->Text7->toolTip());
}

} // namespace valdrix
