/*
 * Tests three helpers. FormHolder creates its window on first touch, destroys it on unload or user
 * close, and keeps a separate value that survives loads. The twips conversions use 15 twips a
 * pixel. WaitCursor is an override cursor that does not stack.
 */
#include "platform/ui/formholder.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"

#include "tests/support/sandbox.h"

#include <QApplication>
#include <QCloseEvent>

using namespace platform::ui;

namespace {

// Counts live Probe objects. Later tests compare its absolute value, so each test must leave it at
// zero.
int g_alive = 0;

class Probe : public QWidget {
public:
    Probe() { ++g_alive; }
    ~Probe() override { --g_alive; }
    // When set, closeEvent ignores the close, and unload then returns false and keeps the window.
    bool refuse = false;
    int value = 0;

protected:
    void closeEvent(QCloseEvent* e) override {
        if (refuse)
            e->ignore();
    }
};

struct ProbeKept {
    QString lastPick;
};

TEST(FormHolder, CreatedOnFirstTouchAndDestroyedOnUnload) {
    FormHolder<Probe, ProbeKept> holder;
    EXPECT_FALSE(holder.loaded());
    EXPECT_EQ(holder.peek(), nullptr);
    EXPECT_EQ(g_alive, 0);

    // The arrow operator creates the window, so loaded turns true and g_alive becomes 1.
    holder->value = 7;
    EXPECT_TRUE(holder.loaded());
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(&holder.get(), holder.peek());
    EXPECT_EQ(holder().value, 7);
    holder.kept().lastPick = "x.png";

    EXPECT_TRUE(holder.unload());
    EXPECT_FALSE(holder.loaded());
    EXPECT_EQ(g_alive, 0);
    // A second unload, with nothing loaded, still returns true.
    EXPECT_TRUE(holder.unload()); // unloading an unloaded window does nothing

    // A new load starts from fresh form variables; kept values stay.
    EXPECT_EQ(holder->value, 0);
    EXPECT_EQ(holder.kept().lastPick, "x.png");
    holder.unload();
}

TEST(FormHolder, RefusedCloseKeepsTheWindow) {
    FormHolder<Probe> holder;
    holder->refuse = true;
    EXPECT_FALSE(holder.unload());
    EXPECT_TRUE(holder.loaded());
    holder->refuse = false;
    EXPECT_TRUE(holder.unload());
    EXPECT_EQ(g_alive, 0);
}

TEST(FormHolder, ClosedByTheUserCountsAsUnloaded) {
    FormHolder<Probe> holder;
    Probe* first = &holder.get();
    first->show();
    first->close();
    EXPECT_FALSE(holder.loaded());
    Probe* second = &holder.get();
    EXPECT_NE(first, second);
    // Flushing deferred deletes destroys the closed first window: g_alive falls from 2 to 1,
    // leaving the second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(g_alive, 1);
    holder.unload();
    EXPECT_EQ(g_alive, 0);
}

TEST(Twips, FifteenTwipsAPixel) {
    // 7335 / 15 = 489 and 8 * 15 = 120. In the rect, 480, 960 and 7935 become 32, 64 and 529.
    EXPECT_EQ(twipsToPixels(7335), 489);
    EXPECT_EQ(pixelsToTwips(8), 120);
    EXPECT_EQ(twipsRect(480, 960, 7335, 7935), QRect(32, 64, 489, 529));
}

TEST(WaitCursor, SingleValuedNeverStacked) {
    EXPECT_FALSE(WaitCursor::active());
    WaitCursor::set();
    // The second set does not stack, so the one restore below clears it. A restore with nothing
    // set leaves no override cursor.
    WaitCursor::set();
    EXPECT_TRUE(WaitCursor::active());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    WaitCursor::restore();
    EXPECT_FALSE(WaitCursor::active());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    WaitCursor::restore();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
