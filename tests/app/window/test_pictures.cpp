// The enlarged picture windows: opening from the General info pictures,
// their size, and printing.

#include "tests/app/window/test_report_fixture.h"
#include "tests/support/craft.h"

#include "ui_form7.h"
#include "ui_form8.h"

#include <QPainter>

using namespace reporttest;
using valdrix::Form6;
using valdrix::Form7;
using valdrix::form7;
using valdrix::Form8;
using valdrix::form8;

namespace {

class PicturesTest : public ReportTest {
protected:
    Form6& withPictures(const QString& holders, const QString& graph) {
        Sheet s{"acme", "2001"};
        s.shareholders = holders;
        s.shareGraph = graph;
        return analyse({s});
    }
    // Two balance sheets of one firm, each with a shareholders picture of a
    // size of its own: 300x200, then 150x90.
    Form6& twoEntries() {
        Sheet a{"acme", "2001"};
        a.shareholders = picture("a.png", {300, 200}, Qt::green);
        Sheet b{"acme", "2002"};
        b.shareholders = picture("b.png", {150, 90}, Qt::yellow);
        return analyse({a, b});
    }
};

TEST_F(PicturesTest, PictureClicksOpenTheWindowsAtTheNaturalSize) {
    Form6& w = withPictures(picture("h.png", {300, 200}, Qt::green),
                            picture("g.png", {500, 120}, Qt::blue));
    w.Image1_Click();
    ASSERT_TRUE(form7().loaded());
    Form7& f7 = form7().get();
    EXPECT_TRUE(f7.isVisible());
    EXPECT_EQ(f7.parentWidget(), nullptr); // not owned by the analysis window
    EXPECT_EQ(f7.windowTitle(), "Shareholders acme 2001");
    EXPECT_EQ(f7.ui().Picture1->pixmap().size(), QSize(300, 200));
    EXPECT_EQ(f7.ui().Picture1->size(), QSize(304, 204)); // border included
    // The outer size, frame included: the picture box plus 100 x 800 twips.
    EXPECT_EQ(f7.frameGeometry().size(), QSize(310, 257));
    EXPECT_EQ(f7.ui().Command1->geometry(), QRect(0, 205, 305, 25));
    EXPECT_EQ(f7.ui().Command1->text(), "Print");
    EXPECT_EQ(f7.ui().Command1->toolTip(), "Print preview");
    EXPECT_FALSE(f7.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(f7.windowFlags() & Qt::WindowMinimizeButtonHint);

    w.Image2_Click();
    Form8& f8 = form8().get();
    EXPECT_EQ(f8.windowTitle(), "Share graph acme 2001");
    EXPECT_EQ(f8.ui().Picture1->pixmap().size(), QSize(500, 120));
    EXPECT_EQ(f8.frameGeometry().size(), QSize(510, 177));
    EXPECT_NE(f7.windowIcon().cacheKey(), f8.windowIcon().cacheKey());
}

TEST_F(PicturesTest, AStandInPictureOpensNothing) {
    Form6& w = withPictures("0", picture("g.png", {100, 80}, Qt::blue));
    w.Image1_Click();
    EXPECT_FALSE(form7().loaded());
    w.Image2_Click();
    EXPECT_TRUE(form8().loaded());
}

// The first analysis of a run whose first balance sheet has no row: no
// picture was ever shown, so a click has nothing to enlarge; the next
// entry's pictures open as usual.
TEST_F(PicturesTest, ABlankPictureOpensNothing) {
    Sheet found{"acme", "2002"};
    found.shareholders = picture("h.png", {120, 90}, Qt::green);
    found.shareGraph = picture("g.png", {130, 70}, Qt::blue);
    store({found});
    select({Sheet{"acme", "2001"}, found});
    Form6& w = valdrix::form6().get();
    w.Show();
    ASSERT_TRUE(w.model().Image1.isNull());
    ASSERT_FALSE(w.model().noimage1 == platform::Value(1)) << "the click is not refused by a flag";
    w.Image1_Click();
    w.Image2_Click();
    EXPECT_FALSE(form7().loaded());
    EXPECT_FALSE(form8().loaded());

    w.ui().List1->setCurrentRow(1);
    w.Image1_Click();
    w.Image2_Click();
    ASSERT_TRUE(form7().loaded());
    ASSERT_TRUE(form8().loaded());
    EXPECT_EQ(form7().get().ui().Picture1->pixmap().size(), QSize(120, 90));
    EXPECT_EQ(form8().get().ui().Picture1->pixmap().size(), QSize(130, 70));
}

TEST_F(PicturesTest, AnOpenWindowTakesTheNextPictureButKeepsItsButton) {
    Form6& w = twoEntries();
    w.Image1_Click();
    Form7& f7 = form7().get();
    const QRect button = f7.ui().Command1->geometry();
    w.ui().List1->setCurrentRow(1);
    w.Image1_Click();
    EXPECT_EQ(&form7().get(), &f7);
    EXPECT_EQ(f7.windowTitle(), "Shareholders acme 2002");
    EXPECT_EQ(f7.ui().Picture1->pixmap().size(), QSize(150, 90));
    EXPECT_EQ(f7.frameGeometry().size(), QSize(160, 147));
    EXPECT_EQ(f7.ui().Command1->geometry(), button);
}

TEST_F(PicturesTest, PrintCancelledPrintsNothing) {
    Form6& w = withPictures(picture("h.png", {120, 80}, Qt::green), "0");
    w.Image1_Click();
    Form7& f7 = form7().get();
    const QColor before = f7.palette().color(QPalette::Window);
    for (int i = 0; i < 2; ++i) {
        printer.setNextCancel();
        f7.on_Command1_clicked();
    }
    EXPECT_EQ(printer.dialogsShown(), 2);
    EXPECT_TRUE(printer.sent().isEmpty());
    EXPECT_EQ(printer.pagesPrinted(), 0);
    EXPECT_FALSE(f7.ui().Command1->isHidden());
    EXPECT_EQ(f7.palette().color(QPalette::Window), before);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(PicturesTest, PrintCopiesArePagesOfOneDocumentWithoutTheButton) {
    Form6& w = withPictures("0", picture("g.png", {120, 80}, Qt::blue));
    w.Image2_Click();
    Form8& f8 = form8().get();
    const QColor face = f8.palette().color(QPalette::Window);
    int hiddenWhilePrinting = 0;
    printer.onPage = [&](const QImage&) {
        hiddenWhilePrinting += f8.ui().Command1->isHidden() ? 1 : 0;
    };
    printer.setNextPrinter(3);
    f8.on_Command1_clicked();
    ASSERT_EQ(printer.sent().size(), 1);
    const auto& pages = printer.sent().first().pages;
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(hiddenWhilePrinting, 3);
    for (const QImage& page : pages) {
        EXPECT_EQ(page.size(), f8.size());
        // The picture, then a plain window-coloured field where the button was.
        EXPECT_EQ(page.pixelColor(60, 40), QColor(Qt::blue));
        EXPECT_EQ(page.pixelColor(60, f8.ui().Command1->geometry().center().y()),
                  QColor(Qt::white));
    }
    EXPECT_FALSE(f8.ui().Command1->isHidden());
    EXPECT_EQ(f8.palette().color(QPalette::Window), face);
}

TEST_F(PicturesTest, PrintingDrawsThePictureAtThePapersResolution) {
    Form6& w = withPictures(picture("h.png", {120, 80}, Qt::green), "0");
    w.Image1_Click();
    Form7& f7 = form7().get();
    const QImage page = printOnePage(300, [&] { f7.on_Command1_clicked(); });
    ASSERT_FALSE(page.isNull());
    const double scale = 300.0 / 96;
    EXPECT_EQ(page.size(), (QSizeF(f7.size()) * scale).toSize());
    EXPECT_EQ(page.pixelColor((QPointF(60, 40) * scale).toPoint()), QColor(Qt::green));
    const int buttonY = f7.ui().Command1->geometry().center().y();
    EXPECT_EQ(page.pixelColor((QPointF(60, buttonY) * scale).toPoint()), QColor(Qt::white));
}

TEST_F(PicturesTest, AFailureWhilePrintingEndsAndKillsTheJob) {
    Form6& w = withPictures(picture("h.png", {120, 80}, Qt::green), "0");
    w.Image1_Click();
    Form7& f7 = form7().get();
    printer.failOnPage(2);
    printer.setNextPrinter(3);
    f7.on_Command1_clicked();
    // Ended with the page printed before the failure, then killed.
    ASSERT_EQ(printer.sent().size(), 1);
    EXPECT_EQ(printer.sent().first().pages.size(), 1);
    EXPECT_EQ(printer.jobsKilled(), 1);
    EXPECT_FALSE(f7.ui().Command1->isHidden());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(PicturesTest, ClosingTheAnalysisWindowClosesThem) {
    Form6& w =
        withPictures(picture("h.png", {120, 80}, Qt::green), picture("g.png", {120, 80}, Qt::blue));
    w.Image1_Click();
    w.Image2_Click();
    w.close();
    EXPECT_FALSE(form7().loaded());
    EXPECT_FALSE(form8().loaded());
    // The next click of a new analysis makes them afresh.
    Form6& again = withPictures(picture("h2.png", {60, 40}, Qt::green), "0");
    again.Image1_Click();
    EXPECT_EQ(form7().get().ui().Command1->geometry(), QRect(0, 45, 65, 25));
}

// Another program holds the database when an entry is chosen: its pictures
// cannot be read, so the list goes back to the entry whose pictures are
// shown, and a message says why. Free again, the entry shows its own.
TEST_F(PicturesTest, AnEntryOfAHeldDatabaseKeepsThePicturesWithTheirEntry) {
    Form6& w = twoEntries();
    {
        testsupport::OtherProgram other(db, "BEGIN EXCLUSIVE");
        dialogs.expectMessage(platform::ui::Answer::Ok);
        w.ui().List1->setCurrentRow(1);
        EXPECT_EQ(w.ui().List1->currentRow(), 0);
        EXPECT_EQ(w.model().List1Index, 0);
        EXPECT_EQ(w.model().Image1.size(), QSize(300, 200));
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].text, "The file " + db + " is in use by another program");
        EXPECT_EQ(dialogs.messages()[0].title, "Attention");
    }
    w.ui().List1->setCurrentRow(1);
    EXPECT_EQ(w.model().Image1.size(), QSize(150, 90));
    EXPECT_EQ(dialogs.messages().size(), 1);
}

} // namespace
