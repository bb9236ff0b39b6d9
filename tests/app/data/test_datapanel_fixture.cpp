/*
 * Shared fixture for the data panel tests. SetUp creates a yearly database in the sandbox,
 * installs a dialog script that fails the test on any dialog it did not expect, shows Form1 and
 * points its file fields at the database. The seeding helpers write through their own short-lived
 * Connection, so test data goes in without involving the form, and table reads it back. buildTree
 * mirrors tab1 into TreeView1, and click or clickRoot then hands a node to ShowNodeInPanel.
 * TearDown destroys the form before checking that every scripted answer was used.
 */
#include "tests/app/data/test_datapanel_fixture.h"

#include "platform/value/failure.h"

#include <QSignalBlocker>

namespace datapaneltest {

using namespace valdrix;
using platform::Connection;
using platform::LockMode;
using platform::Recordset;

// Lower-case icon text used by boxes(); a value outside the listed cases gives an empty string.
QString iconName(Icon icon) {
    switch (icon) {
    case Icon::None:
        return QStringLiteral("none");
    case Icon::Stop:
        return QStringLiteral("stop");
    case Icon::Exclamation:
        return QStringLiteral("exclamation");
    case Icon::Question:
        return QStringLiteral("question");
    case Icon::Information:
        return QStringLiteral("information");
    }
    return {};
}

void DataPanelTest::SetUp() {
    SandboxTest::SetUp();
    // The share-quantity hint is tested on its own; elsewhere it stays off.
    setHintSwitch(QStringLiteral("1"));
    db = path(QStringLiteral("Yearly Balance Sheets.mdb"));
    CreateBalanceSheetDatabase(db);
    script.install();
    script.onUnexpected = [](const QString& what) {
        ADD_FAILURE() << "unexpected dialog: " << what.toStdString();
    };
    w = std::make_unique<Form1>();
    w->show();
    // Waiting until the window is active lets focus-based checks such as focusName see the form's
    // widgets.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    openDatabase(db);
}

void DataPanelTest::TearDown() {
    // The form is destroyed before the check, so answers used while it closes count as used.
    w.reset();
    EXPECT_EQ(script.pendingAnswers(), 0) << "scripted answers left unused";
    SandboxTest::TearDown();
}

// Sets the form's file fields, connection string and dialog file name to the same path without
// opening the connection.
void DataPanelTest::openDatabase(const QString& path) {
    w->file = path;
    w->precfile = path;
    w->cn.setConnectionString(Connection::prefix() + path);
    w->CommonDialog1.fileName = path;
}

void DataPanelTest::addFirmRow(const QString& firm, const QStringList& periods) {
    Connection cn;
    Recordset rs;
    cn.setConnectionString(Connection::prefix() + db);
    cn.open();
    OpenTable(cn, rs, Tab1, LockMode::Write);
    rs.addNew();
    rs.setValue(FirmNameColumn, firm);
    // Period i goes into column i + 1, after the firm-name column.
    for (int i = 0; i < periods.size(); ++i)
        rs.setValue(i + 1, periods[i]);
    rs.update();
    rs.close();
    cn.close();
}

void DataPanelTest::addSheet(const QStringList& texts) {
    Connection cn;
    Recordset rs;
    cn.setConnectionString(Connection::prefix() + db);
    cn.open();
    OpenTable(cn, rs, Tab2, LockMode::Write);
    rs.addNew();
    // Texts fill columns in order from 0, so a shorter list leaves the later columns untouched.
    for (int i = 0; i < texts.size(); ++i)
        rs.setValue(i, texts[i]);
    rs.update();
    rs.close();
    cn.close();
}

// Adds one tab1 row with all the periods, plus one tab2 sheet per period with the same fixed
// figures.
void DataPanelTest::addFirm(const QString& firm, const QStringList& periods) {
    addFirmRow(firm, periods);
    for (const QString& period : periods)
        addSheet({firm, period, "100", "20", "10", "8", "5", "30", "40", "200", "50", "90", "7",
                  "12.5", "EURO", "1.1", "0", "0"});
}

QList<QStringList> DataPanelTest::table(const QString& name) const {
    return table(db, name);
}

QList<QStringList> DataPanelTest::table(const QString& path, const QString& name) const {
    Connection cn;
    Recordset rs;
    cn.setConnectionString(Connection::prefix() + path);
    cn.open();
    OpenTable(cn, rs, name, LockMode::Read);
    QList<QStringList> rows;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        QStringList row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row << rs.value(i);
        // tab1 rows are shortened to the slots in use, for readable checks.
        if (name == Tab1) {
            // Only trailing EmptyValue slots are trimmed, and the firm name is always kept; an
            // empty slot between used ones stays in place.
            while (row.size() > 1 && row.last() == EmptyValue)
                row.removeLast();
        }
        rows << row;
    }
    rs.close();
    cn.close();
    return rows;
}

void DataPanelTest::sql(const QString& statement) {
    Connection cn;
    cn.setConnectionString(Connection::prefix() + db);
    cn.open();
    cn.execute(statement);
    cn.close();
}

// The root shows the file path; blank rows and empty slots get no node, matching what the form is
// expected to list.
void DataPanelTest::buildTree() {
    platform::ui::TickTree* tree = ui().TreeView1;
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, QStringList{w->file.toText()});
    root->setExpanded(true);
    for (const QStringList& row : table(Tab1)) {
        if (row.first() == EmptyValue)
            continue;
        auto* firm = new QTreeWidgetItem(root, QStringList{row.first()});
        for (int i = 1; i < row.size(); ++i)
            if (row[i] != EmptyValue)
                new QTreeWidgetItem(firm, QStringList{row[i]});
    }
}

QTreeWidgetItem* DataPanelTest::firmNode(const QString& firm) {
    QTreeWidgetItem* root = ui().TreeView1->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == firm)
            return root->child(i);
    return nullptr;
}

QTreeWidgetItem* DataPanelTest::node(const QString& firm, const QString& period) {
    QTreeWidgetItem* root = ui().TreeView1->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem* f = root->child(i);
        if (f->text(0) != firm)
            continue;
        for (int j = 0; j < f->childCount(); ++j)
            if (f->child(j)->text(0) == period)
                return f->child(j);
    }
    return nullptr;
}

void DataPanelTest::click(const QString& firm, const QString& period) {
    // The tree is rebuilt only when the node is missing, so a tree the test has already changed is
    // kept otherwise.
    if (!node(firm, period))
        buildTree();
    QTreeWidgetItem* n = node(firm, period);
    ASSERT_NE(n, nullptr) << firm.toStdString() << "/" << period.toStdString();
    ui().TreeView1->setCurrentItem(n);
    w->ShowNodeInPanel(n);
}

void DataPanelTest::clickRoot() {
    if (!ui().TreeView1->topLevelItem(0))
        buildTree();
    w->ShowNodeInPanel(ui().TreeView1->topLevelItem(0));
}

// Lists the root, then each firm followed by its periods written as "firm/period".
QStringList DataPanelTest::treeTexts() {
    QStringList out;
    QTreeWidgetItem* root = ui().TreeView1->topLevelItem(0);
    if (!root)
        return out;
    out << root->text(0);
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* f = root->child(i);
        out << f->text(0);
        for (int j = 0; j < f->childCount(); ++j)
            out << f->text(0) + "/" + f->child(j)->text(0);
    }
    return out;
}

QStringList DataPanelTest::boxes() const {
    QStringList out;
    for (const auto& m : script.messages())
        out << m.title + "|" + iconName(m.icon) + "|" + m.text;
    return out;
}

QString DataPanelTest::focusName() const {
    QWidget* f = QApplication::focusWidget();
    // Focus inside Combo1 lands on one of its child widgets, so it is reported as Combo1 itself.
    if (f && f->parentWidget() == w->ui().Combo1)
        f = f->parentWidget();
    return f ? f->objectName() : QString();
}

// Resets both tables to one Acme/2020 sheet whose given column holds text, then calls
// on_mnudatmod_triggered, clicks the node and calls on_Command12_clicked.
void DataPanelTest::editStored(int column, const QString& text) {
    QStringList row{"Acme", "2020", "100", "20", "10", "8",    "5",   "30", "40",
                    "200",  "50",   "90",  "7",  "1",  "EURO", "1.1", "0",  "0"};
    row[column] = text;
    sql("DELETE FROM tab1");
    sql("DELETE FROM tab2");
    addFirmRow("Acme", {"2020"});
    addSheet(row);
    buildTree();
    w->on_mnudatmod_triggered();
    click("Acme", "2020");
    w->on_Command12_clicked();
}

void DataPanelTest::typeInto(QWidget* field, const QString& keys) {
    // Each character is sent as a key click of its char value.
    for (QChar c : keys)
        QTest::keyClick(field, char(c.unicode()));
}

// Sends each code point as the event's text with Key_unknown, so characters without a key code
// still arrive.
void DataPanelTest::typeCharacters(QWidget* field, const QString& text) {
    for (char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
}

QLineEdit* DataPanelTest::box(const char* name) const {
    return w->findChild<QLineEdit*>(QString::fromLatin1(name));
}

void DataPanelTest::setHintSwitch(const QString& value) {
    platform::SaveSetting("Valdrix 2.0", "recenti", "help share quantity", value);
}

QString DataPanelTest::hintSwitch() const {
    return platform::GetSetting("Valdrix 2.0", "recenti", "help share quantity");
}

} // namespace datapaneltest
