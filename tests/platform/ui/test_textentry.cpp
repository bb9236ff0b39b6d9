// Text that reaches a box other than by typed keys passes the box's filter:
// by every road, before the box's length limit, and never through the
// program's own text.

#include "platform/ui/textentry.h"

#include "tests/platform/ui/textroads.h"
#include "tests/support/sandbox.h"

#include <QApplication>
#include <QLineEdit>

#include <vector>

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

// The roads of a box whose filter takes text alone: what it sets with
// setText is the program's.
std::vector<Road> textRoads() {
    return {Road::PasteKeys, Road::ContextMenu, Road::Drop, Road::InputMethod};
}

TEST_F(TextEntryTest, EveryRoadPassesTheFilter) {
    for (Road road : textRoads()) {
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
    for (Road road : textRoads()) {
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
    for (Road road : textRoads()) {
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

// A box whose entries are judged whole: each entry is recorded, "no" is
// refused with a word, and what is taken is taken in capitals.
class WholeEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.show();
        QApplication::setActiveWindow(&box);
        box.setFocus();
        EntryRules rules;
        rules.filter = [this](const Entry& entry) {
            entries.push_back(entry);
            if (entry.text.contains(QLatin1String("no")))
                return EntryResult{false, {}, "refused: " + entry.text};
            // Typed text was the key handlers' to filter.
            if (entry.road == EntryRoad::Typed)
                return EntryResult{true, entry.text, {}};
            return EntryResult{true, entry.text.toUpper(), {}};
        };
        rules.refused = [this](const QString& why) {
            // Never while the box handles the event that brought it.
            EXPECT_FALSE(handling) << why.toStdString();
            reports << why;
        };
        filterEnteredText(&box, std::move(rules));
    }

    bool enter(const QString& text, Road road) {
        // (A click in the context menu runs the events after it.)
        handling = road != Road::ContextMenu;
        const bool entered = textroads::enter(&box, text, road);
        handling = false;
        QCoreApplication::processEvents();
        return entered;
    }

    QLineEdit box;
    std::vector<Entry> entries;
    QStringList reports;
    bool handling = false;
};

TEST_F(WholeEntryTest, EveryRoadBringsItsEntryWhole) {
    const std::pair<Road, EntryRoad> roads[] = {
        {Road::PasteKeys, EntryRoad::Paste},
        {Road::ContextMenu, EntryRoad::Paste},
        {Road::Drop, EntryRoad::Drop},
        {Road::InputMethod, EntryRoad::InputMethod},
        {Road::Accessible, EntryRoad::Accessibility},
    };
    for (const auto& [road, expected] : roads) {
        SCOPED_TRACE(textroads::name(road));
        setProgramText(&box, "ab");
        box.setCursorPosition(2);
        const int dropAt = box.cursorPositionAt(box.rect().center());
        entries.clear();
        ASSERT_TRUE(enter("cd", road));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].road, expected);
        EXPECT_EQ(entries[0].before, "ab");
        // An assistive technology sets the box's whole text: the entry is
        // what changed in it, where it changed.
        if (road == Road::Accessible) {
            EXPECT_EQ(entries[0].text, "cd");
            EXPECT_EQ(entries[0].start, 2);
            EXPECT_EQ(box.text(), "abCD");
        } else {
            EXPECT_EQ(entries[0].text, "cd");
            EXPECT_EQ(entries[0].start, road == Road::Drop ? dropAt : 2);
            EXPECT_EQ(box.text(), road == Road::Drop && dropAt == 0 ? "CDab" : "abCD");
        }
        EXPECT_TRUE(reports.isEmpty());
    }
}

// A refused entry leaves the box as it was, by every road, and is said
// once, after the event.
TEST_F(WholeEntryTest, ARefusedEntryChangesNothingAndSaysWhy) {
    for (Road road : textroads::allRoads()) {
        SCOPED_TRACE(textroads::name(road));
        setProgramText(&box, "ab");
        box.setSelection(0, 1);
        reports.clear();
        ASSERT_TRUE(enter("no", road));
        EXPECT_EQ(box.text(), "ab");
        EXPECT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.value(0).startsWith("refused: ")) << reports.value(0).toStdString();
    }
}

// setText from outside the program is an entry of the box's whole text;
// the program's own text stands as given, and a locked box takes nothing.
TEST_F(WholeEntryTest, OnlyTheProgramsTextStandsAsGiven) {
    setProgramText(&box, "no, as stored");
    EXPECT_EQ(box.text(), "no, as stored");
    EXPECT_TRUE(entries.empty());
    box.setText("x no");
    QCoreApplication::processEvents();
    EXPECT_EQ(box.text(), "no, as stored");
    EXPECT_EQ(reports, QStringList{"refused: x no"});
    box.setText("xy");
    EXPECT_EQ(box.text(), "XY");
    box.clear(); // taking text away is no entry
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(entries.size(), 2u);

    setProgramText(&box, "kept");
    box.setReadOnly(true);
    QAccessible::queryAccessibleInterface(&box)->setText(QAccessible::Value, "new");
    QAccessible::queryAccessibleInterface(&box)->editableTextInterface()->insertText(0, "x");
    EXPECT_EQ(box.text(), "kept");
}

// Typed keys are the program's key handlers' to filter: what the box's
// own key handling adds comes as typed, and undo may bring back the
// program's text, never text the filter refused.
TEST_F(WholeEntryTest, TypedTextAndUndo) {
    setProgramText(&box, "no");
    box.selectAll();
    QTest::keyClicks(&box, "ab");
    EXPECT_EQ(box.text(), "ab");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().road, EntryRoad::Typed);
    for (int i = 0; i < 3 && box.text() != "no"; ++i)
        textroads::controlKey(&box, Qt::Key_Z);
    EXPECT_EQ(box.text(), "no");
    EXPECT_TRUE(reports.isEmpty());

    // Text added by a road not named is judged; its undo brings back
    // nothing refused.
    box.clear();
    box.insert("no");
    EXPECT_EQ(box.text(), "");
    box.insert("x");
    EXPECT_EQ(box.text(), "X");
    for (int i = 0; i < 4; ++i) {
        textroads::controlKey(&box, Qt::Key_Z);
        EXPECT_FALSE(box.text().contains("no")) << box.text().toStdString();
    }
}

// Characters that the key handlers let through are typed as keys type
// them, cut to the box's length only after.
TEST_F(WholeEntryTest, TypedTextIsCutToTheLengthAfterwards) {
    box.setMaxLength(3);
    typeText(&box, "ab");
    typeText(&box, "cd");
    EXPECT_EQ(box.text(), "abc");
    box.setReadOnly(true);
    typeText(&box, "e");
    EXPECT_EQ(box.text(), "abc");
}

} // namespace
