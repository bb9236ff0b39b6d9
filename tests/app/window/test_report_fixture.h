#pragma once

// Shared by the tab, picture and report tests: a database of balance sheets
// with chosen figures, an analysis of them in the analysis window, and a
// printer that records what it prints.

#include "tests/app/shell/browserfixture.h"

#include "app/shell/module1.h"
#include "app/window/form7.h"
#include "app/window/form8.h"
#include "app/window/form9.h"
#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"
#include "platform/ui/printing.h"

#include "ui_form6.h"

#include <QCoreApplication>
#include <QTabBar>

#include <array>
#include <functional>
#include <vector>

namespace reporttest {

// One balance sheet with its twelve figures in table order: total revenues,
// ebitda, ebit, income before minority interests, net income, inventories,
// fixed assets, total assets, current liabilities, shareholders' equity,
// share quantity, share price.
struct Sheet {
    QString firm;
    QString period;
    std::array<double, 12> numbers{1000, 300, 200, 120, 50, 100, 400, 1000, 200, 300, 10, 40};
    QString shareholders = QStringLiteral("0");
    QString shareGraph = QStringLiteral("0");
};

inline void makeSheets(const QString& path, const std::vector<Sheet>& sheets) {
    valdrix::CreateBalanceSheetDatabase(path);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + path);
    cn.open();
    valdrix::OpenTable(cn, rs, valdrix::Tab2, platform::LockMode::Write);
    for (const Sheet& s : sheets) {
        valdrix::BalanceSheetRow row;
        row.firm = s.firm;
        row.period = s.period;
        row.numbers = s.numbers;
        row.figuresIn = QStringLiteral("EURO");
        row.exchangeRate = 1;
        row.shareholdersLocation = s.shareholders;
        row.shareGraphLocation = s.shareGraph;
        rs.addNew();
        valdrix::WriteBalanceSheetRow(rs, row);
        rs.update();
    }
    rs.close();
    cn.close();
}

class ReportTest : public browsertest::BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        printer.install();
        db = path("sheets.mdb");
        browsertest::makePicture(programFolder() + "/noimage.jpg", Qt::gray);
        browsertest::makePicture(programFolder() + "/errimage.jpg", Qt::red);
        valdrix::ensureReportFolder();
    }
    void TearDown() override {
        valdrix::form9().unload();
        valdrix::form7().unload();
        valdrix::form8().unload();
        settle();
        BrowserTest::TearDown();
        settle();
    }

    // A picture of one colour and size, saved as PNG.
    QString picture(const QString& name, const QSize& size, const QColor& colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString file = path(name);
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }

    // Prints one copy with `print` on paper of `dpi` dots per inch and
    // returns the one page of the one document sent, drawn at that
    // resolution; a null image where anything else was sent.
    QImage printOnePage(int dpi, const std::function<void()>& print) {
        printer.setResolution(dpi);
        printer.setNextPrinter(1);
        print();
        const auto& sent = printer.sent();
        if (sent.size() != 1 || sent.first().pages.size() != 1) {
            ADD_FAILURE() << sent.size() << " documents sent, the first of "
                          << (sent.isEmpty() ? 0 : sent.first().pages.size()) << " pages";
            return {};
        }
        EXPECT_EQ(sent.first().resolutions, QList<int>{dpi});
        return sent.first().pages.first();
    }

    // Runs what waits for the event loop: deferred deletions, queued calls.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The sheets stored in db (made afresh); the chosen ones selected in
    // order, as an analysis on periods (0) or on firms (1).
    void store(const std::vector<Sheet>& sheets) {
        QFile::remove(db);
        makeSheets(db, sheets);
    }
    void select(const std::vector<Sheet>& chosen, int antype = 0) {
        dialogs.setNextFileName(db);
        main->on_Command1_clicked();
        for (int k = 1; k <= 8; ++k) {
            const bool used = k <= int(chosen.size());
            main->slotFirm(k) = used ? chosen[k - 1].firm : QString();
            main->slotPeriod(k) = used ? chosen[k - 1].period : QString();
        }
        main->antype = antype;
    }
    // Stores and selects the sheets, then loads and shows the analysis.
    valdrix::Form6& analyse(const std::vector<Sheet>& sheets, int antype = 0) {
        store(sheets);
        select(sheets, antype);
        valdrix::Form6& w = valdrix::form6().get();
        w.Show();
        return w;
    }

    static std::vector<Sheet> periods(int n) {
        std::vector<Sheet> out;
        for (int i = 0; i < n; ++i) {
            Sheet s{QStringLiteral("acme"), QString::number(2001 + i)};
            for (double& v : s.numbers)
                v *= 1 + 0.1 * i;
            out.push_back(s);
        }
        return out;
    }

    static void clickTab(valdrix::Form6& w, int k) { w.ui().TabStrip1->setCurrentIndex(k - 1); }

    QString reportPicture(int page) const {
        return platform::joinPath(valdrix::reportFolder(), QStringLiteral("ch%1.gif").arg(page));
    }

    platform::ui::RecordingPrinting printer;
    QString db;
};

} // namespace reporttest
