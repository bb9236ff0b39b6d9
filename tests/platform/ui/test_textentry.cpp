// Text that reaches a box other than by typed keys passes the box's filter:
// by every road, before the box's length limit, and never through the
// program's own text.

#include "platform/ui/textentry.h"

#include "tests/platform/ui/textroads.h"
#include "tests/support/sandbox.h"

#include <QApplication>
#include <QLineEdit>

using namespace platform::ui;
using textroads::Road;

namespace {

QString digitsOnly(const QString& text) {
    QString kept;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            kept += c;
    return kept;
}

class TextEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.show();
        QApplication::setActiveWindow(&box);
        box.setFocus();
        filterEnteredText(&box, [this](const QString& text) {
            ++calls;
            return digitsOnly(text);
        });
    }

    QLineEdit box;
    int calls = 0;
};

TEST_F(TextEntryTest, EveryRoadPassesTheFilter) {
    for (Road road : textroads::allRoads()) {
        SCOPED_TRACE(textroads::name(road));
        box.clear();
        ASSERT_TRUE(textroads::enter(&box, "1a 2,3\n", road));
        EXPECT_EQ(box.text(), "123");
    }
}

// Refused characters do not count against the length limit, as refused
// keys do not.
TEST_F(TextEntryTest, TheFilterComesBeforeTheLengthLimit) {
    box.setMaxLength(4);
    for (Road road : textroads::allRoads()) {
        SCOPED_TRACE(textroads::name(road));
        box.clear();
        textroads::enter(&box, "1,2,3,4,5", road);
        EXPECT_EQ(box.text(), "1234");
    }
}

// Nothing left of the text changes nothing: a selection stays, as under a
// refused key.
TEST_F(TextEntryTest, NothingKeptLeavesTheSelection) {
    for (Road road : {Road::PasteKeys, Road::ContextMenu, Road::Drop}) {
        SCOPED_TRACE(textroads::name(road));
        box.setText("1234");
        box.setSelection(1, 2);
        textroads::enter(&box, "abc", road);
        EXPECT_EQ(box.text(), "1234");
    }
}

TEST_F(TextEntryTest, AReadOnlyBoxTakesNothing) {
    box.setText("12");
    box.setReadOnly(true);
    for (Road road : textroads::allRoads()) {
        SCOPED_TRACE(textroads::name(road));
        textroads::enter(&box, "34", road);
        EXPECT_EQ(box.text(), "12");
    }
}

// A drop the filter changed copies: what the box refused stays where it
// came from.
TEST_F(TextEntryTest, AFilteredDropNeverMovesTheText) {
    for (const auto& [text, action] :
         {std::pair{QString("12"), Qt::MoveAction}, std::pair{QString("1a2"), Qt::CopyAction}}) {
        SCOPED_TRACE(text.toStdString());
        box.clear();
        QMimeData data;
        data.setText(text);
        const QPoint at = box.rect().center();
        QDragEnterEvent over(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                             Qt::ShiftModifier);
        QApplication::sendEvent(&box, &over);
        QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::ShiftModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(&box, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), action);
        EXPECT_EQ(box.text(), "12");
    }
}

// Whatever else adds text passes the filter too (the box's own insertion
// stands for any road it may have); the program's own text stays as put,
// and so does what an edit leaves of it.
TEST_F(TextEntryTest, AnyOtherAdditionPassesTheFilterButTheProgramsTextStays) {
    box.setText("1a,5");
    EXPECT_EQ(box.text(), "1a,5");
    box.setCursorPosition(2);
    box.insert("x9y");
    EXPECT_EQ(box.text(), "1a9,5");
    EXPECT_EQ(box.cursorPosition(), 3);
    box.setSelection(0, 2);
    box.insert("77");
    EXPECT_EQ(box.text(), "779,5");
    box.backspace();
    EXPECT_EQ(box.text(), "79,5");
    box.undo();
    EXPECT_EQ(box.text(), "779,5");
}

TEST(WithoutControlCharacters, DropsWhatNoKeyTypes) {
    EXPECT_EQ(withoutControlCharacters(QString::fromUtf8("a\tb\r\nc\x7f\u0085d é€")),
              QString::fromUtf8("abcd é€"));
}

} // namespace
