// The tree click's panels: the INFO DATABASE panel and the balance-sheet
// view.

#include "tests/app/data/test_datapanel_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPlainTextEdit>

using namespace datapaneltest;
using namespace valdrix;

namespace {

// Fixture for the tree-click panels, adding a snapshot of the eighteen panel fields and the
// expected locale grouping of a whole figure.
class DataPanelView : public DataPanelTest {
protected:
    // The texts of the eighteen fields in Enter order.
    QStringList panel() {
        const Ui::Form1& u = ui();
        // The combo box gives its current text, so the list can be compared in one step against
        // the expected Enter order.
        return {u.Text11->text(), u.Text10->text(), u.Text9->text(),         u.Text8->text(),
                u.Text5->text(),  u.Text1->text(),  u.Text2->text(),         u.Text3->text(),
                u.Text4->text(),  u.Text12->text(), u.Text13->text(),        u.Text14->text(),
                u.Text15->text(), u.Text16->text(), u.Combo1->currentText(), u.Text17->text(),
                u.Text6->text(),  u.Text7->text()};
    }
    // Rounds to no decimals with the system locale's group separator, so -98765.4 is expected as
    // -98,765 and -0.6 as -1 in the locale's own form.
    static QString grouped(double n) { return QLocale::system().toString(n, 'f', 0); }
};

// Clicking the root shows the file panel with its counts and file facts, and clears and locks the
// data fields.
TEST_F(DataPanelView, RootClickShowsTheFileFactsAndCounts) {
    addFirm("Acme", {"2020", "2021"});
    addFirmRow("0", {"2019"}); // a blank row counts nowhere
    addSheet({"0", "2019"});
    QStringList many;
    // Forty-one years from 1981 to 2021, split into a row of forty and a row of one, so the firm
    // Big has two rows.
    for (int i = 1; i <= 41; ++i)
        many << QString::number(1980 + i);
    addFirmRow("Big", many.mid(0, 40));
    addFirmRow("Big", many.mid(40));
    addSheet({"Big", "1981"});
    w->on_mnudatins_triggered();
    // Text typed in INSERT mode must be wiped by the root click.
    ui().Text11->setText("typed");

    clickRoot();
    EXPECT_FALSE(ui().Frame5->isHidden());
    EXPECT_TRUE(ui().Frame3->isHidden());
    EXPECT_TRUE(ui().Frame9->isHidden());
    EXPECT_EQ(ui().Frame3->title(), "INSERT"); // the caption is left alone
    EXPECT_EQ(ui().Text11->text(), "");
    EXPECT_TRUE(Form1::isLocked(ui().Text11));
    EXPECT_FALSE(ui().Command4->isEnabled());
    EXPECT_EQ(ui().Label23->text(), "3"); // N° balance sheets
    EXPECT_EQ(ui().Label24->text(), "3"); // N° firms: Big counts twice
    const QFileInfo info(db);
    EXPECT_EQ(ui().Label18->text(), "Yearly Balance Sheets.mdb");
    // The size label is the file's byte count, grouped as a whole number.
    EXPECT_EQ(ui().Label17->text(), grouped(double(info.size())));
    EXPECT_FALSE(ui().Label16->text().isEmpty());
    EXPECT_FALSE(ui().Label19->text().isEmpty());
    // The date label must name the month of the file's last change in the locale's short form.
    EXPECT_TRUE(ui().Label19->text().contains(
        QLocale().monthName(info.lastModified().date().month(), QLocale::ShortFormat)));
    EXPECT_EQ(ui().Text18->toPlainText(), db);
    EXPECT_TRUE(Form1::isLocked(ui().Text18));
    EXPECT_TRUE(boxes().isEmpty());
}

// Once the file is gone, the root click blanks every fact and count without a message box and
// leaves no connection open.
TEST_F(DataPanelView, RootClickOnAVanishedFileShowsNothingAndStaysQuiet) {
    addFirm("Acme", {"2020"});
    clickRoot();
    EXPECT_EQ(ui().Label23->text(), "1");
    ASSERT_TRUE(QFile::remove(db));
    clickRoot();
    EXPECT_EQ(ui().Label23->text(), "0");
    EXPECT_EQ(ui().Label24->text(), "0");
    EXPECT_EQ(ui().Label18->text(), "");
    EXPECT_EQ(ui().Label17->text(), "");
    EXPECT_EQ(ui().Text18->toPlainText(), "");
    EXPECT_FALSE(QFile::exists(db)); // opening never makes a file
    EXPECT_FALSE(w->cn.isOpen());
    EXPECT_TRUE(boxes().isEmpty());
}

// Whole figures are rounded and grouped, and any that round to zero show blank: "0.4" is blank,
// while "-0.6" shows -1. Text such as "abc" and the price "12.50" are shown as stored.
TEST_F(DataPanelView, BalanceSheetShowsFiguresGroupedAndZerosBlank) {
    addFirmRow("Acme", {"2020"});
    addSheet({"Acme", "2020", "1234567", "-98765.4", "0", "0.4", "-0.6", "12", "0", "1e6", "abc",
              "5", "1500", "12.50", "thousands of DOLLARS", "0", "/p/holders.jpg", "0"});
    click("Acme", "2020");
    EXPECT_EQ(panel(),
              (QStringList{"Acme", "2020", grouped(1234567), grouped(-98765), "", "", grouped(-1),
                           "12", "", grouped(1000000), "abc", "5", grouped(1500), "12.50",
                           "thousands of DOLLARS", "", "/p/holders.jpg", ""}));
    // The caret ends at the end of the path so its file name is visible.
    EXPECT_EQ(ui().Text6->cursorPosition(), ui().Text6->text().size());
    EXPECT_EQ(w->a, platform::Value("Acme"));
    EXPECT_EQ(w->b, platform::Value("2020"));
    // The whole-figure boxes accept fifteen typed characters.
    for (QLineEdit* box : {ui().Text9, ui().Text15})
        EXPECT_EQ(w->typedMaxLength(box), 15);
    EXPECT_TRUE(Form1::isLocked(ui().Text9));
    EXPECT_TRUE(Form1::isLocked(ui().Combo1));
    EXPECT_EQ(ui().Frame3->title(), "DATABASE");
    EXPECT_FALSE(ui().Frame3->isHidden());
    EXPECT_FALSE(w->cn.isOpen());
    EXPECT_TRUE(boxes().isEmpty());
}

// A stored figure longer than a number holds is shown with the digits it
// has, grouped: no digit the program made up.
TEST_F(DataPanelView, ALongFigureShowsTheDigitsItHasAndNoOthers) {
    // Figures past double precision keep their own digits: the thirty digits are all shown, and
    // "-98765432109876543210.5" rounds its last digits 210.5 up to 211.
    addFirmRow("Acme", {"2020"});
    addSheet({"Acme", "2020", "123456789012345678901234567890", "-98765432109876543210.5", "0", "0",
              "0", "0", "0", "0", "0", "0", "1234567890123456789", "1", "EURO", "0", "0", "0"});
    click("Acme", "2020");
    const QString g = QLocale().groupSeparator();
    EXPECT_EQ(ui().Text9->text(),
              QStringList({"123", "456", "789", "012", "345", "678", "901", "234", "567", "890"})
                  .join(g));
    EXPECT_EQ(ui().Text8->text(),
              "-" + QStringList({"98", "765", "432", "109", "876", "543", "211"}).join(g));
    EXPECT_EQ(ui().Text15->text(),
              QStringList({"1", "234", "567", "890", "123", "456", "789"}).join(g));
}

// Each mode is entered through its menu slot; a balance-sheet click then replaces the typed 777
// with the stored figure and locks the fields.
TEST_F(DataPanelView, BalanceSheetClickAndTheModes) {
    addFirm("Acme", {"2020", "2021"});
    struct Case {
        void (Form1::*enter)();
        const char* caption;
        const char* strip;
    };
    const Case cases[] = {
        {&Form1::on_mnudatins_triggered, "DATABASE", nullptr}, // INSERT ends
        {&Form1::on_mnudatmod_triggered, "EDIT", "Frame11"},
        {&Form1::on_mnudatelim_triggered, "DELETE", "Frame10"},
    };
    for (const Case& c : cases) {
        (w.get()->*c.enter)();
        ui().Text9->setText("777");
        click("Acme", "2021");
        EXPECT_EQ(ui().Frame3->title(), c.caption);
        EXPECT_EQ(ui().Frame9->isHidden(), true);
        // Only EDIT shows Frame11 and only DELETE shows Frame10; a null strip means neither is
        // shown.
        EXPECT_EQ(ui().Frame11->isHidden(), QString(c.strip ? c.strip : "") != "Frame11");
        EXPECT_EQ(ui().Frame10->isHidden(), QString(c.strip ? c.strip : "") != "Frame10");
        EXPECT_EQ(ui().Text9->text(), "100");
        EXPECT_EQ(ui().Text10->text(), "2021");
        EXPECT_TRUE(Form1::isLocked(ui().Text9));
        EXPECT_FALSE(ui().Command4->isEnabled());
    }
}

// A firm node leaves the panel as it was, and a balance sheet with no figures row shows only its
// firm and year.
TEST_F(DataPanelView, FirmClickChangesNothingAndAMissingRowShowsTheKeyAlone) {
    addFirm("Acme", {"2020"});
    addFirmRow("Ghost", {"2001"}); // no tab2 row
    click("Acme", "2020");
    const QString shown = ui().Text9->text();
    w->ShowNodeInPanel(firmNode("Acme"));
    EXPECT_EQ(ui().Text9->text(), shown);
    EXPECT_EQ(ui().Text11->text(), "Acme");

    click("Ghost", "2001");
    EXPECT_EQ(ui().Text11->text(), "Ghost");
    EXPECT_EQ(ui().Text10->text(), "2001");
    EXPECT_EQ(ui().Text9->text(), "");
    EXPECT_EQ(ui().Combo1->currentText(), "");
    // The lookup of the missing row leaves neither the connection nor the recordset open.
    EXPECT_FALSE(w->cn.isOpen());
    EXPECT_FALSE(w->rs.isOpen());
}

// When two figure rows share one firm and year, the panel shows the first one added.
TEST_F(DataPanelView, TheFirstOfTwoRowsWithOneKeyIsShown) {
    addFirmRow("Acme", {"2020"});
    addSheet({"Acme", "2020", "1"});
    addSheet({"Acme", "2020", "2"});
    click("Acme", "2020");
    EXPECT_EQ(ui().Text9->text(), "1");
}

} // namespace
