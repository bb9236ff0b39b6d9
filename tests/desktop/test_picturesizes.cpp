// The enlarged picture windows' outer size on a real desktop: the picture
// box plus 100 twips across and 800 twips down, frame included, as the
// window manager draws it; where its frame is thicker than that allows, the
// window grows so that the picture and the Print button below it are whole.

#include "tests/desktop/desktopfixture.h"

#include "app/window/form7.h"
#include "app/window/form8.h"

#include "ui_form7.h"
#include "ui_form8.h"

#include <QListWidget>

using namespace desktoptest;
using reporttest::Sheet;

namespace {

// 100 and 800 twips at 15 twips a pixel.
const QSize kAround(6, 53);
// Below the picture box: a gap of one pixel and the 25-pixel button, one
// pixel wider than the box.
const QSize kButtonRoom(1, 26);

class PictureWindowsTest : public DesktopTest {
protected:
    // The outer size the window manager gives the window, once it holds
    // what the program asked for.
    QSize outerSize(const QWidget* w, const QSize& wanted) {
        testsupport::waitFor([&] { return x.outerGeometry(xid(w)).size() == wanted; });
        return x.outerGeometry(xid(w)).size();
    }

    // The outer size for a picture box: the allowance, or more where the
    // frame the window manager reports leaves too little room inside.
    QSize expectedOuter(const QWidget* w, const QSize& box, bool withButton) {
        const QMargins frame = x.frameExtents(xid(w)).value_or(QMargins());
        const QSize inside = withButton ? box + kButtonRoom : box;
        return (box + kAround)
            .expandedTo(inside + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    }

    // The picture box, and the button where it belongs to this picture,
    // lie whole inside the window's area on screen.
    void expectWhole(QWidget* picture, QWidget* button) {
        const QRect inner = x.geometry(xid(picture->window()));
        EXPECT_TRUE(inner.contains(screenRect(picture)))
            << "the picture is cut: " << picture->width() << 'x' << picture->height()
            << " in an inner area of " << inner.width() << 'x' << inner.height();
        if (button) {
            EXPECT_TRUE(reachable(button)) << "the Print button is cut";
        }
    }
};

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
    const QSize wanted = expectedOuter(&holders, box, true);
    EXPECT_EQ(outerSize(&holders, wanted), wanted);
    expectWhole(holders.ui().Picture1, holders.ui().Command1);
    EXPECT_TRUE(onScreen(&holders));

    analysis.Image2_Click();
    valdrix::Form8& graph = valdrix::form8().get();
    ASSERT_TRUE(waitUntilShown(&graph));
    const QSize graphBox = graph.ui().Picture1->size();
    const QSize graphWanted = expectedOuter(&graph, graphBox, true);
    EXPECT_EQ(outerSize(&graph, graphWanted), graphWanted);
    expectWhole(graph.ui().Picture1, graph.ui().Command1);
    EXPECT_TRUE(onScreen(&graph));

    // Another picture into the open window: the size follows it, the
    // button stays where the first picture put it.
    analysis.ui().List1->setCurrentRow(1);
    analysis.Image1_Click();
    const QSize smaller = holders.ui().Picture1->size();
    EXPECT_EQ(smaller, QSize(154, 94));
    const QSize smallerWanted = expectedOuter(&holders, smaller, true);
    EXPECT_EQ(outerSize(&holders, smallerWanted), smallerWanted);
    expectWhole(holders.ui().Picture1, nullptr);
    EXPECT_TRUE(onScreen(&holders));
}

} // namespace
