// The analysis window's frame, its General info pictures and its closing.

#include "tests/app/shell/browserfixture.h"

#include "app/shell/module1.h"
#include "app/window/form7.h"
#include "app/window/form8.h"
#include "app/window/form9.h"

#include "ui_form6.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTabBar>

using namespace browsertest;
using platform::Value;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;
using valdrix::Form6;
using valdrix::form6;

namespace {

// Pictures are told apart by their centre colour. noimage.jpg is gray, errimage.jpg is red, and
// the two PNGs are green and blue, so each expected colour names the file that ended up in the
// model.
class Form6Test : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        noimage = programFolder() + "/noimage.jpg";
        errimage = programFolder() + "/errimage.jpg";
        makePicture(noimage, Qt::gray);
        makePicture(errimage, Qt::red);
        holders = path("holders.png");
        graph = path("graph.png");
        makePicture(holders, Qt::green, "PNG");
        makePicture(graph, Qt::blue, "PNG");
        // Only a path is set here; each test builds the database with the rows it needs.
        db = path("pics.mdb");
    }

    // Opens db in the main window and selects the given slots (firm, period).
    void select(const std::vector<std::pair<QString, QString>>& chosen, int antype = 0) {
        // The database is opened before the slots are filled. Entry k of chosen goes into slot k +
        // 1, because slots count from 1.
        open(db);
        for (size_t k = 0; k < chosen.size(); ++k) {
            main->slotFirm(int(k) + 1) = chosen[k].first;
            main->slotPeriod(int(k) + 1) = chosen[k].second;
        }
        // With antype 0 the title is the firm in capitals; with 1 it is the period in capitals.
        main->antype = antype;
    }

    // The tests load the window through get(), and loading leaves it hidden until Show().
    Form6& load() { return form6().get(); }

    // The colour in the middle of a picture the model holds.
    static QColor centre(const QImage& image) {
        // A null image gives an invalid QColor, so a picture that failed to load fails the
        // comparison instead of reading a pixel.
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }

    QString noimage, errimage, holders, graph, db;
};

TEST_F(Form6Test, LoadBuildsTheFrame) {
    makeDatabase(db, {{"acme", {"2001", "2002"}}}, {{"acme", "2001"}, {"acme", "2002"}});
    select({{"acme", "2001"}, {"acme", "2002"}});
    Form6& w = load();

    EXPECT_FALSE(w.isVisible()); // loading does not show it
    // While the window is loaded the main window is disabled.
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(main->cn.isOpen()); // left open for the first display
    // Minimum and maximum size are equal, so the 878 by 602 size cannot be changed.
    EXPECT_EQ(w.size(), QSize(878, 602));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowIcon().isNull());

    QTabBar* tabs = w.ui().TabStrip1;
    ASSERT_EQ(tabs->count(), 5);
    // The captions and keys are parallel arrays indexed by tab position.
    const char* captions[5] = {"General info", "Statements of income", "Balance sheet", "Ratios",
                               "Valuation measures"};
    const char* keys[5] = {"dati", "conto", "stato", "indici", "multipli"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        EXPECT_EQ(tabs->tabData(i).toString(), keys[i]);
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(w.ui().Picture1->isHidden());
    for (QFrame* page : {w.ui().Picture2, w.ui().Picture3, w.ui().Picture4, w.ui().Picture5}) {
        EXPECT_TRUE(page->isHidden());
        EXPECT_EQ(page->frameShape(), QFrame::NoFrame);
    }
    EXPECT_TRUE(w.ui().Command1->isHidden());
    EXPECT_TRUE(w.ui().Command2->isHidden());
    EXPECT_EQ(w.ui().Command6->text(), "View and Print report");

    EXPECT_EQ(w.ui().Label1->text(), "ACME");
    // Rows 0 and 1 are the chosen slots, written as firm, two spaces and period. Row 2, an
    // unchosen slot, holds just the two spaces.
    ASSERT_EQ(w.ui().List1->count(), 8);
    EXPECT_EQ(w.ui().List1->item(0)->text(), "acme  2001");
    EXPECT_EQ(w.ui().List1->item(1)->text(), "acme  2002");
    EXPECT_EQ(w.ui().List1->item(2)->text(), "  ");
    EXPECT_EQ(w.ui().List1->currentRow(), 0);

    // Show() is the first display; afterwards the connection and recordset are closed and the
    // maximize hint is still absent.
    w.Show();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.firstDisplayDone());
    EXPECT_FALSE(main->cn.isOpen());
    EXPECT_FALSE(main->rs.isOpen());
    EXPECT_EQ(w.windowFlags() & Qt::WindowMaximizeButtonHint, Qt::WindowFlags());
}

// antype 1 turns "q1 2001" into the title "Q1 2001".
TEST_F(Form6Test, TitleOnFirmsIsThePeriodInCapitals) {
    makeDatabase(db, {{"acme", {"q1 2001"}}}, {{"acme", "q1 2001"}});
    select({{"acme", "q1 2001"}}, 1);
    EXPECT_EQ(load().ui().Label1->text(), "Q1 2001");
}

TEST_F(Form6Test, PicturesOfTheChosenBalanceSheet) {
    const QString notAPicture = path("notes.png");
    QFile f(notAPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    const QString missing = path("nowhere/missing.png");

    // Each case gives the two picture paths stored for the balance sheet, the expected centre
    // colours, the expected noimage flags and the number of error boxes.
    struct Case {
        const char* name;
        QString shareholders, shareGraph;
        QColor image1, image2;
        int flag1, flag2;
        int messages;
    };
    const QColor gray = centre(QImage(noimage));
    const QColor red = centre(QImage(errimage));
    // A path of "0" means no picture: gray, flag 1 and no message. A missing file gives red, flag
    // 1 and one message.
    const Case cases[] = {
        {"both pictures", holders, graph, Qt::green, Qt::blue, 0, 0, 0},
        {"no pictures", "0", "0", gray, gray, 1, 1, 0},
        {"missing file", missing, graph, red, Qt::blue, 1, 0, 1},
        {"both missing", missing, missing, red, red, 1, 1, 2},
        // Not a picture: the error picture too, but no message.
        {"not a picture", notAPicture, holders, red, Qt::green, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is unloaded and the database rebuilt, so each case loads from scratch with
        // only its own row.
        form6().unload();
        QFile::remove(db);
        makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001", c.shareholders, c.shareGraph}});
        dialogs.clear();
        // The answers are queued before loading because the error boxes appear during load.
        for (int i = 0; i < c.messages; ++i)
            dialogs.expectMessage(Answer::Ok);
        select({{"acme", "2001"}});
        Form6& w = load();
        const valdrix::AnalysisModel& m = w.model();
        EXPECT_EQ(centre(m.Image1), c.image1);
        EXPECT_EQ(centre(m.Image2), c.image2);
        EXPECT_EQ(m.noimage1, Value(c.flag1));
        EXPECT_EQ(m.noimage2, Value(c.flag2));
        ASSERT_EQ(dialogs.messages().size(), c.messages);
        for (const auto& box : dialogs.messages()) {
            EXPECT_EQ(box.text, "File not found, directory provided is not right\n"
                                "modify directory provided");
            EXPECT_EQ(box.title, "Error");
            EXPECT_EQ(box.icon, Icon::Stop);
            EXPECT_EQ(box.buttons, Buttons::Ok);
        }
        // Whichever file supplied it, the Image1 widget always ends up with a pixmap.
        EXPECT_FALSE(w.ui().Image1->pixmap().isNull());
    }
}

// With rep set to 1, a missing file still gives the red picture and flag 1, but no message box.
TEST_F(Form6Test, ReportModeShowsNoPictureMessage) {
    makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001", path("missing.png"), "0"}});
    select({{"acme", "2001"}});
    main->rep = 1;
    Form6& w = load();
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(w.model().noimage1, Value(1));
    EXPECT_EQ(centre(w.model().Image1), centre(QImage(errimage)));
}

// The row "ACME" does not match "acme", and of the two matching rows the last one wins, giving
// blue for Image1 and green for Image2.
TEST_F(Form6Test, LastMatchingRowWinsAndCaseCounts) {
    makeDatabase(db, {{"acme", {"2001"}}},
                 {{"acme", "2001", holders, "0"},
                  {"ACME", "2001", "0", "0"},
                  {"acme", "2001", graph, holders}});
    select({{"acme", "2001"}});
    Form6& w = load();
    EXPECT_EQ(centre(w.model().Image1), QColor(Qt::blue));
    EXPECT_EQ(centre(w.model().Image2), QColor(Qt::green));
    EXPECT_EQ(w.model().selfirm, "acme");
}

// The shareholders path is "0", so after load noimage1 is 1. Choosing row 3, an empty slot, zeroes
// both flags but keeps the pictures and selfirm, and leaves the database closed.
TEST_F(Form6Test, ChoosingAnEmptySlotKeepsThePicturesAndClearsTheFlags) {
    makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001", "0", graph}});
    select({{"acme", "2001"}});
    Form6& w = load();
    w.Show();
    ASSERT_EQ(w.model().noimage1, Value(1));
    w.ui().List1->setCurrentRow(3); // "  "
    EXPECT_EQ(w.model().List1Index, 3);
    EXPECT_EQ(w.model().noimage1, Value(0));
    EXPECT_EQ(w.model().noimage2, Value(0));
    EXPECT_EQ(w.model().selfirm, "acme");
    EXPECT_EQ(centre(w.model().Image2), QColor(Qt::blue));
    EXPECT_FALSE(main->cn.isOpen());
}

// The database file is deleted after the slots are chosen; loading still fills the title and eight
// rows without any message.
TEST_F(Form6Test, AMissingDatabaseStillLoads) {
    makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001"}});
    select({{"acme", "2001"}});
    QFile::remove(db);
    Form6& w = load();
    w.Show();
    EXPECT_EQ(w.ui().Label1->text(), "ACME");
    EXPECT_EQ(w.ui().List1->count(), 8);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_FALSE(main->cn.isOpen());
}

// Tab 3 shows Picture4 with Command1 visible but disabled and Command2 enabled. Returning to tab 0
// hides both buttons.
TEST_F(Form6Test, TabsSwitchPagesAndHints) {
    makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001"}});
    select({{"acme", "2001"}});
    Form6& w = load();
    w.Show();
    w.ui().TabStrip1->setCurrentIndex(3);
    EXPECT_EQ(main->hint(), "Table showing the RATIOS");
    EXPECT_FALSE(w.ui().Picture4->isHidden());
    EXPECT_TRUE(w.ui().Picture1->isHidden());
    EXPECT_FALSE(w.ui().Command1->isHidden());
    EXPECT_FALSE(w.ui().Command1->isEnabled());
    EXPECT_TRUE(w.ui().Command2->isEnabled());
    w.ui().TabStrip1->setCurrentIndex(0);
    EXPECT_EQ(main->hint(), "Table showing the SHAREHOLDERS and the SHARE GRAPH");
    EXPECT_TRUE(w.ui().Command1->isHidden());
    EXPECT_TRUE(w.ui().Command2->isHidden());
}

TEST_F(Form6Test, MouseMovesWriteHints) {
    makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001"}});
    select({{"acme", "2001"}});
    Form6& w = load();
    w.Show();
    // The move event is built at local point (2, 2) and sent straight to the widget, so no real
    // cursor is needed.
    const auto move = [](QWidget* target) {
        QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    };
    move(w.ui().Image1);
    EXPECT_EQ(main->hint(), "Click here in order to enlarge the picture and to print it out");
    move(w.ui().List1->viewport());
    EXPECT_EQ(main->hint(), "Select a balance sheet in order to see the related graphs");
    // Uses ChartSpace3's first child widget if it has one, since that child is what the mouse
    // would be over; otherwise it uses ChartSpace3 itself.
    move(w.ui().ChartSpace3->findChildren<QWidget*>().value(0, w.ui().ChartSpace3));
    EXPECT_EQ(main->hint(), "Table showing the RATIOS");
    move(w.ui().Spreadsheet4->viewport());
    EXPECT_EQ(main->hint(), "Table showing the VALUATION MEASURES");
    move(w.ui().Picture2);
    EXPECT_EQ(main->hint(), "Table showing the STATEMENTS OF INCOME");
    move(w.ui().Command6);
    EXPECT_EQ(main->hint(), "Show report with the chance to print it out");
}

TEST_F(Form6Test, ReportModeHidesTheWindow) {
    makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001"}});
    select({{"acme", "2001"}});
    valdrix::ensureReportFolder(); // the report command writes there
    // Whatever the report then does, the window is never shown.
    dialogs.onUnexpected = nullptr;
    main->rep = 1;
    Form6& w = load();
    w.Show();
    EXPECT_TRUE(w.firstDisplayDone());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(main->cn.isOpen());
}

// Runs two passes, with darecenti 0 and 1. Before each load, the file and connection point at
// other, and closing must restore them to db. Pass 0 keeps a1 and the tick on 2001. Pass 1 clears
// the ticks, resets the eight slots to "|" and sets darecenti back to 0.
TEST_F(Form6Test, ClosingHandsEverythingBack) {
    makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001"}});
    const QString other = path("other.mdb");
    makeDatabase(other, {{"acme", {"2001"}}}, {{"acme", "2001"}});
    select({{"acme", "2001"}});
    main->on_mnuanalper_triggered();
    userTick(sheetNode("acme", "2001"));

    for (int darecenti : {0, 1}) {
        SCOPED_TRACE(darecenti);
        main->darecenti = darecenti;
        main->file = other; // as a re-run points it
        main->cn.setConnectionString(platform::Connection::prefix() + other);
        Form6& w = load();
        w.Show();
        // Loads forms 7, 8 and 9 so the test can check that closing this window unloads them as
        // well.
        valdrix::form7().get();
        valdrix::form8().get();
        valdrix::form9().get();
        w.close();
        EXPECT_FALSE(form6().loaded());
        EXPECT_FALSE(valdrix::form7().loaded());
        EXPECT_FALSE(valdrix::form8().loaded());
        EXPECT_FALSE(valdrix::form9().loaded());
        EXPECT_TRUE(main->isEnabled());
        EXPECT_EQ(main->file.toText(), db);
        EXPECT_EQ(main->cn.connectionString(), platform::Connection::prefix() + db);
        if (darecenti == 0) {
            EXPECT_EQ(main->a1.toText(), "acme");
            EXPECT_EQ(tickedTexts(), QStringList{"2001"});
        } else {
            EXPECT_EQ(selection(), QStringList(8, "|"));
            EXPECT_TRUE(tickedTexts().isEmpty());
            EXPECT_EQ(main->darecenti, Value(0));
        }
    }
}

// When the window is unloaded before its first Show(), the connection and recordset it left open
// are closed and the main window is enabled again.
TEST_F(Form6Test, ClosingBeforeTheFirstDisplayClosesTheDatabase) {
    makeDatabase(db, {{"acme", {"2001"}}}, {{"acme", "2001"}});
    select({{"acme", "2001"}});
    load();
    ASSERT_TRUE(main->cn.isOpen());
    form6().unload();
    EXPECT_FALSE(main->cn.isOpen());
    EXPECT_FALSE(main->rs.isOpen());
    EXPECT_TRUE(main->isEnabled());
    // Unloading a window that is not loaded does nothing.
    form6().unload();
    EXPECT_FALSE(form6().loaded());
}

// noimage1 stays 1 in the model kept after the window is unloaded. The next load, of the 2002
// sheet, starts with flag 0 and gets the green holders picture.
TEST_F(Form6Test, FlagsSurviveTheWindowButStartAtZeroEachLoad) {
    makeDatabase(db, {{"acme", {"2001", "2002"}}},
                 {{"acme", "2001", "0", "0"}, {"acme", "2002", holders, graph}});
    select({{"acme", "2001"}});
    load();
    form6().unload();
    EXPECT_EQ(form6().kept().model->noimage1, Value(1)); // kept with the closed window
    select({{"acme", "2002"}});
    Form6& w = load();
    EXPECT_EQ(w.model().noimage1, Value(0));
    EXPECT_EQ(centre(w.model().Image1), QColor(Qt::green));
}

} // namespace
