/*
 * Drives the real main window for benchmarks. runWindowBench sets the offscreen platform, the
 * options and the sandbox folder, then builds the application and runs the body. BenchDialogs
 * stands in for every dialog so that commands run without a user. MainWindow installs those
 * dialogs, shows Form1 and reaches its controls by object name, settling after each command.
 * bareTree builds the same kind of tree straight from SQLite as the floor the program's tree build
 * is measured against.
 */
#include "app/shell/bench/benchwindow.h"

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/shell/module1.h"
#include "bench/support/benchsupport.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTreeWidget>

#include <sqlite3.h>

#include <cstdio>

using namespace platform::ui;

namespace benchsupport {

int runWindowBench(int argc, char** argv, const QString& name,
                   const std::function<int(const Options&, const BenchFolder&)>& body) {
    // Set before QApplication is constructed, because Qt picks its platform when the application
    // is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = parseOptions(argc, argv);
    const BenchFolder folder(options, name);
    if (!folder.isValid())
        return 1;
    sandboxInto(folder);
    QApplication app(argc, argv);
    // Lives until body returns, so it spans the whole benchmark.
    const platform::ui::FormsScope forms;
    return reportFailures([&] { return body(options, folder); });
}

Answer BenchDialogs::message(const QString& text, Buttons buttons, Icon, const QString&) {
    // Confirmations get Yes without being counted, so commands run on; any other box is taken as
    // an error report, printed and counted in failures.
    if (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel)
        return Answer::Yes;
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    ++failures;
    return Answer::Ok;
}

bool BenchDialogs::openFile(FileRequest& request) {
    // Each file is given once: nextFile is consumed, so a second picker in the same command gets
    // false, as if cancelled.
    if (nextFile.isEmpty())
        return false;
    request.fileName = nextFile;
    nextFile.clear();
    return true;
}

bool BenchDialogs::printDialog(QPrinter&) {
    // Printing is always declined.
    return false;
}

MainWindow::MainWindow() {
    // The bench dialogs go in before the main window exists, so any box it raises while loading is
    // answered by them.
    setDialogs(&m_dialogs);
    // As the start-up does: the report's pictures go there.
    valdrix::ensureReportFolder();
    valdrix::Form1& w = valdrix::form1().get();
    w.show();
    settle();
}

MainWindow::~MainWindow() {
    // The window is unloaded before the dialogs pointer is cleared, because m_dialogs dies with
    // this object.
    valdrix::form1().unload();
    setDialogs(nullptr);
}

valdrix::Form1& MainWindow::form() const {
    return valdrix::form1().get();
}

namespace {

// Finds a child by object name and type; a missing or differently typed control throws instead of
// returning null, which ends the benchmark with a message.
template <class Control> Control& control(const valdrix::Form1& form, const char* name) {
    auto* found = form.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        throw platform::Failure(QStringLiteral("the main window has no ") +
                                QString::fromLatin1(name));
    return *found;
}

} // namespace

void MainWindow::trigger(const char* action) {
    control<QAction>(form(), action).trigger();
    settle();
}

void MainWindow::click(const char* button) {
    control<QAbstractButton>(form(), button).click();
    settle();
}

void MainWindow::openDatabase(const QString& file) {
    // Set before the action runs, so the file dialog that the open command raises finds it.
    m_dialogs.nextFile = file;
    trigger("mnufileapri");
}

QString MainWindow::label(const char* name) const {
    return control<QLabel>(form(), name).text();
}

QTreeWidgetItem* MainWindow::sheetNode(const QString& firm, const QString& period) const {
    // A sheet node is a grandchild of a top-level item: its parent is the firm and the firm's
    // parent is the root. The first match in treeNodes order wins.
    for (QTreeWidgetItem* node : form().treeNodes())
        if (node->parent() && node->parent()->parent() && node->parent()->text(0) == firm &&
            node->text(0) == period)
            return node;
    return nullptr;
}

qint64 bareTree(const QString& file, QTreeWidget& tree, const QIcon pictures[3]) {
    tree.clear();
    const BareDatabase db(file);
    sqlite3_stmt* st = nullptr;
    // Ordering by rowid makes the nodes come in the table's stored order.
    sqlite3_prepare_v2(db, "SELECT * FROM \"tab1\" ORDER BY rowid", -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    auto text = [&](int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    };
    // The program's own kind of node.
    auto node = [](const QString& text, const QIcon& picture) -> QTreeWidgetItem* {
        return new platform::ui::TickNode(text, picture);
    };
    QTreeWidgetItem* root = node(file, pictures[0]);
    tree.addTopLevelItem(root);
    root->setExpanded(true);
    qint64 nodes = 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString name = text(0);
        // Column 0 holds the firm name and the other columns hold periods; "0" marks an empty
        // entry. A row whose name is "0" adds nothing, even when its periods are filled.
        QTreeWidgetItem* firm = name == QLatin1String("0") ? nullptr : node(name, pictures[1]);
        for (int i = 1; i < columns; ++i) {
            const QString period = text(i);
            if (firm && period != QLatin1String("0"))
                firm->addChild(node(period, pictures[2]));
        }
        if (firm) {
            root->addChild(firm);
            // Example: a firm with three filled periods adds 1 + 3 = 4, so the root plus that firm
            // gives 5.
            nodes += 1 + firm->childCount();
        }
    }
    sqlite3_finalize(st);
    settle();
    return nodes;
}

void showPlainTree(QTreeWidget& plain, const MainWindow& w) {
    plain.setHeaderHidden(true);
    // Same font and size as the program's tree, so both do equal layout and paint work.
    plain.setFont(w.form().treeView()->font());
    plain.resize(w.form().treeView()->size());
    plain.show();
    settle();
}

} // namespace benchsupport
