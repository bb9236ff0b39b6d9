#pragma once

#include "app/data/datafile.h"
#include "app/shell/form1.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ticktree.h"
#include "tests/support/sandbox.h"

#include "ui_form1.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace datapaneltest {

using platform::ui::Answer;
using platform::ui::Icon;

// A real main window over a sample database in the sandbox, with scripted
// dialogs that fail the test on any box nobody expected. The tree is built
// here from tab1 the way the program builds it, so the panel's own work can
// be tested apart from the tree's.
class DataPanelTest : public testsupport::SandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    Ui::Form1& ui() { return w->ui(); }

    // Makes `file`, the connection string and the open dialog's file name
    // name the database, as Open leaves them.
    void openDatabase(const QString& path);

    // Direct writes, bypassing the window.
    void addFirmRow(const QString& firm, const QStringList& periods);
    // tab2 row: firm, period, then the other sixteen texts ("0" when missing).
    void addSheet(const QStringList& texts);
    // The only balance sheet, Acme 2020, with its column `column` as
    // another program stored it (`text`), opened by Edit.
    void editStored(int column, const QString& text);
    // A firm with its periods in tab1 and a tab2 row of figures for each.
    void addFirm(const QString& firm, const QStringList& periods);
    QList<QStringList> table(const QString& name) const;
    QList<QStringList> table(const QString& path, const QString& name) const;
    // Runs raw SQL on the sample database (to break it on purpose).
    void sql(const QString& statement);

    // The tree as the program builds it from tab1.
    void buildTree();
    QTreeWidgetItem* node(const QString& firm, const QString& period);
    QTreeWidgetItem* firmNode(const QString& firm);
    void click(const QString& firm, const QString& period);
    void clickRoot();
    // The tree as texts: "root", "firm", "firm/period" lines in tree order.
    QStringList treeTexts();

    // The recorded boxes as "title|icon|text" lines, and clearing them.
    QStringList boxes() const;
    void clearBoxes() { script.clear(); }

    QString focusName() const;

    // Typed key by key through the window's own key handling.
    static void typeInto(QWidget* field, const QString& keys);
    // One key event per character, as a keyboard layout or an input tool
    // sends characters beyond the plain keys.
    static void typeCharacters(QWidget* field, const QString& text);
    QLineEdit* box(const char* name) const;
    void setHintSwitch(const QString& value);
    QString hintSwitch() const;

    QString db;
    platform::ui::ScriptedDialogs script;
    std::unique_ptr<valdrix::Form1> w;
};

QString iconName(Icon icon);

} // namespace datapaneltest
