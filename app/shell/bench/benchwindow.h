// The benchmarks' road into the program: the main window shown on the
// (offscreen) screen, its commands run as a user runs them, through the
// menus' actions and the buttons, each followed by the work it leaves to
// the event loop (delayed layouts, repaints); and the bare tree the tree
// build is set against.

#pragma once

#include "bench/support/benchsupport.h"
#include "bench/support/settle.h"
#include "platform/ui/dialogs.h"

#include <QIcon>
#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace valdrix {
class Form1;
}

namespace benchsupport {

// A benchmark of the windows from its start: offscreen, the command line,
// a fresh folder "name-XXXXXX" into which everything the program keeps
// goes, the application; then body, whose failure is printed and ends the
// benchmark with 1.
int runWindowBench(int argc, char** argv, const QString& name,
                   const std::function<int(const Options&, const BenchFolder&)>& body);

// Answers every box: Yes to a confirmation, Ok to the rest; a file picker
// chooses the file set for it. A message that asks nothing is a failure of
// the command: it is printed and counted.
class BenchDialogs : public platform::ui::Dialogs {
public:
    platform::ui::Answer message(const QString& text, platform::ui::Buttons buttons,
                                 platform::ui::Icon icon, const QString& title) override;
    bool openFile(platform::ui::FileRequest& request) override;
    bool printDialog(QPrinter& printer) override;

    QString nextFile;
    int failures = 0;
};

class MainWindow {
public:
    // Makes the main window and shows it; the dialogs answer as above.
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    valdrix::Form1& form() const;
    BenchDialogs& dialogs() { return m_dialogs; }

    // Runs a menu command (its QAction, by name) or presses a button, then
    // lets the window finish what it left to the event loop.
    void trigger(const char* action);
    void click(const char* button);
    // "File > Open database", the picker choosing file.
    void openDatabase(const QString& file);

    // The text of a label of the main window.
    QString label(const char* name) const;

    // A balance-sheet node by its firm's name and period (nullptr if none).
    QTreeWidgetItem* sheetNode(const QString& firm, const QString& period) const;

private:
    BenchDialogs m_dialogs;
};

// What the tree build has to do at least: every value of tab1 read by
// SQLite (the program's open flags) and the same items as the program's
// (TickNodes: root, firms, balance sheets, with their pictures) put into a
// plain tree widget in the same order, replacing what it held; then the
// tree laid out and painted, when shown. Returns the number of nodes.
qint64 bareTree(const QString& file, QTreeWidget& tree, const QIcon pictures[3]);

// Shows the plain tree of bareTree() on its own, at the size of the main
// window's tree, so that it lays out and paints what the program's does.
void showPlainTree(QTreeWidget& plain, const MainWindow& w);

} // namespace benchsupport
