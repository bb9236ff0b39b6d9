// The enlarged picture windows' outer size on a real desktop: the picture
// box plus 100 twips across and 800 twips down, frame included, as the
// window manager draws it.

#include "tests/desktop/desktopfixture.h"

#include "app/window/form7.h"
#include "app/window/form8.h"

#include "ui_form7.h"
#include "ui_form8.h"

#include <QListWidget>

using namespace desktoptest;
using reporttest::Sheet;

namespace {

class PictureWindowsTest : public DesktopTest {
protected:
    // The outer size the window manager gives the window, once it holds
    // what the program asked for.
    QSize outerSize(const QWidget* w, const QSize& wanted) {
        testsupport::waitFor([&] { return x.outerGeometry(xid(w)).size() == wanted; }, 5000);
        return x.outerGeometry(xid(w)).size();
    }
};

// 100 and 800 twips at 15 twips a pixel.
const QSize kAround(6, 53);

TEST_F(PictureWindowsTest, OuterSizeIsThePictureBoxPlusTheOpenersMargins) {
    Sheet a{"acme", "2001"};
    a.shareholders = picture("a.png", {300, 200}, Qt::green);
    a.shareGraph = picture("g.png", {500, 120}, Qt::blue);
    Sheet b{"acme", "2002"};
    b.shareholders = picture("b.png", {150, 90}, Qt::yellow);
    valdrix::Form6& analysis = analyse({a, b});
    ASSERT_TRUE(waitUntilShown(&analysis));

    analysis.Image1_Click();
    valdrix::Form7& holders = valdrix::form7().get();
    ASSERT_TRUE(waitUntilShown(&holders));
    const std::optional<QMargins> frame = x.frameExtents(xid(&holders));
    ASSERT_TRUE(frame.has_value());
    EXPECT_GT(frame->top(), 0) << "a caption bar is drawn";
    const QSize box = holders.ui().Picture1->size();
    EXPECT_EQ(box, QSize(304, 204));
    EXPECT_EQ(outerSize(&holders, box + kAround), box + kAround);
    EXPECT_TRUE(onScreen(&holders));

    analysis.Image2_Click();
    valdrix::Form8& graph = valdrix::form8().get();
    ASSERT_TRUE(waitUntilShown(&graph));
    const QSize graphBox = graph.ui().Picture1->size();
    EXPECT_EQ(outerSize(&graph, graphBox + kAround), graphBox + kAround);
    EXPECT_TRUE(onScreen(&graph));

    // Another picture into the open window: the size follows it.
    analysis.ui().List1->setCurrentRow(1);
    analysis.Image1_Click();
    const QSize smaller = holders.ui().Picture1->size();
    EXPECT_EQ(smaller, QSize(154, 94));
    EXPECT_EQ(outerSize(&holders, smaller + kAround), smaller + kAround);
    EXPECT_TRUE(onScreen(&holders));
}

} // namespace
