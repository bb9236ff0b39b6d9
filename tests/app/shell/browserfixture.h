#pragma once

// Shared by the browser, launch and analysis-window tests: the main window
// made through its holder, scripted dialogs, and small databases.

#include "app/data/datafile.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/window/form6.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ticktree.h"
#include "platform/ui/waitcursor.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace browsertest {

// One row of tab1: a firm's name and its forty slots ("" = free, stored "0").
struct FirmRow {
    QString firm;
    QStringList periods; // slot 1 first; missing slots are free
};

// One row of tab2 with the columns the tests care about.
struct SheetRow {
    QString firm;
    QString period;
    QString shareholders = QStringLiteral("0");
    QString shareGraph = QStringLiteral("0");
    QString totalRevenues = QStringLiteral("1000");
};

inline void makeDatabase(const QString& path, const std::vector<FirmRow>& firms,
                         const std::vector<SheetRow>& sheets = {}) {
    valdrix::CreateBalanceSheetDatabase(path);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + path);
    cn.open();
    valdrix::OpenTable(cn, rs, valdrix::Tab1, platform::LockMode::Write);
    for (const FirmRow& row : firms) {
        rs.addNew();
        rs.setValue(valdrix::FirmNameColumn, row.firm);
        for (int i = 0; i < row.periods.size(); ++i)
            rs.setValue(i + 1,
                        row.periods.at(i).isEmpty() ? QStringLiteral("0") : row.periods.at(i));
        rs.update();
    }
    rs.close();
    valdrix::OpenTable(cn, rs, valdrix::Tab2, platform::LockMode::Write);
    for (const SheetRow& s : sheets) {
        valdrix::BalanceSheetRow row;
        row.firm = s.firm;
        row.period = s.period;
        row.numbers = {1000, 300, 200, 120, 50, 100, 400, 1000, 200, 300, 10, 40};
        row.figuresIn = QStringLiteral("EURO");
        row.exchangeRate = 1;
        rs.addNew();
        valdrix::WriteBalanceSheetRow(rs, row);
        rs.setValue(valdrix::tab2::TotalRevenues, s.totalRevenues);
        rs.setValue(valdrix::tab2::ShareholdersLocation, s.shareholders);
        rs.setValue(valdrix::tab2::ShareGraphLocation, s.shareGraph);
        rs.update();
    }
    rs.close();
    cn.close();
}

// A picture file of one colour.
inline void makePicture(const QString& path, const QColor& colour, const char* format = "JPG") {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

class BrowserTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        QDir().mkpath(programFolder());
        platform::Locations::instance().setProgramFolder(programFolder());
        dialogs.onUnexpected = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
        dialogs.install();
        main = &valdrix::form1().get();
    }
    void TearDown() override {
        valdrix::form6().unload();
        valdrix::form1().unload();
        valdrix::form6().kept().model.reset();
        platform::ui::WaitCursor::restore();
        SandboxTest::TearDown();
    }

    platform::ui::TickTree* tree() const { return main->treeView(); }

    // The tree as "text" lines indented by level, in index order.
    QStringList treeLines() const {
        QStringList out;
        for (QTreeWidgetItem* node : main->treeNodes()) {
            int depth = 0;
            for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
                ++depth;
            out << QString(depth * 2, QLatin1Char(' ')) + node->text(0);
        }
        return out;
    }

    void open(const QString& path) {
        dialogs.setNextFileName(path);
        main->on_Command1_clicked();
    }

    // The node of a balance sheet (firm, period); the first one in index order.
    QTreeWidgetItem* sheetNode(const QString& firm, const QString& period) const {
        for (QTreeWidgetItem* node : main->treeNodes())
            if (node->parent() && node->parent()->parent() && node->parent()->text(0) == firm &&
                node->text(0) == period)
                return node;
        ADD_FAILURE() << "no node " << firm.toStdString() << " " << period.toStdString();
        return nullptr;
    }

    // A tick or untick as the user makes it: through the tick box.
    void userTick(QTreeWidgetItem* node, bool on = true) {
        ASSERT_NE(node, nullptr);
        node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }

    QStringList selection() const {
        QStringList out;
        for (int k = 1; k <= 8; ++k)
            out << main->slotFirm(k).toText() + "|" + main->slotPeriod(k).toText();
        return out;
    }

    QStringList tickedTexts() const {
        QStringList out;
        for (QTreeWidgetItem* node : main->treeNodes())
            if (tree()->ticked(node))
                out << node->text(0);
        return out;
    }

    platform::ui::ScriptedDialogs dialogs;
    valdrix::Form1* main = nullptr;
};

} // namespace browsertest
