/*
 * Tests RecentStore, the store of up to four recent analyses, against an in-memory settings store
 * and a fake host. RecordingStore logs every single-key read and save, and it groups the saves
 * made inside a batch into one entry of flushes, so the tests can check the exact order of
 * accesses and how many writes reach the store. FakeHost holds the sixteen selection texts, the
 * file, antype, the menu text and the captions. The tests drive first-run setup, caption refresh,
 * comparison with slot 1, shifting, writing, reading a slot and moving a slot to the front.
 */
#include "app/shell/recent.h"

#include "tests/app/shell/qtprint.h"
#include "tests/support/sandbox.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

using platform::Value;
using valdrix::RecentStore;

namespace {

// Keeps the settings in memory and logs every single-key access, and the
// writes that reach the store together (one entry per write of the store).
class RecordingStore : public platform::SettingsStore {
public:
    QString get(const QString& app, const QString& section, const QString& key) override {
        log << QStringLiteral("R %1/%2").arg(section, key);
        // Keys join app, section and key with '|'. A key never saved reads as an empty QString.
        return values.value(app + '|' + section + '|' + key);
    }
    // Outside a batch each save flushes at once, as a write of one value. Inside a batch the
    // values pile up in pending until the batch ends.
    bool save(const QString& app, const QString& section, const QString& key,
              const QString& value) override {
        log << QStringLiteral("W %1/%2=%3").arg(section, key, value);
        values.insert(app + '|' + section + '|' + key, value);
        ++pending;
        if (depth == 0)
            flush();
        return true;
    }
    // Always reports failure.
    bool removeArea(const QString&) override { return false; }
    void beginBatch() override { ++depth; }
    // Only the outermost endBatch flushes, so nested batches make a single write.
    bool endBatch() override {
        if (--depth == 0)
            flush();
        return true;
    }
    void flush() {
        // Empty flushes are not recorded, so flushes lists only writes that carried values.
        if (pending)
            flushes << pending;
        pending = 0;
    }

    // put and at seed and read values directly, with no log entry and no flush.
    void put(const QString& section, const QString& key, const QString& value) {
        values.insert("Valdrix 2.0|" + section + '|' + key, value);
    }
    QString at(const QString& section, const QString& key) const {
        return values.value("Valdrix 2.0|" + section + '|' + key);
    }
    QStringList writes() const { return log.filter(QRegularExpression("^W ")); }

    QHash<QString, QString> values;
    QStringList log;
    QList<int> flushes; // the number of values of each write of the store
    int depth = 0;
    int pending = 0;
};

// selection[2k] holds a firm and selection[2k+1] its period. captions is indexed by slot 1 to 4,
// and index 0 is unused.
struct FakeHost : valdrix::RecentHost {
    Value selection[16];
    Value file, antype;
    QString menu;
    QString captions[5];

    Value& selectionValue(int i) override { return selection[i]; }
    Value& fileValue() override { return file; }
    Value& antypeValue() override { return antype; }
    QString& menuText() override { return menu; }
    void setRecentCaption(int slot, const QString& caption) override { captions[slot] = caption; }

    // A selection of n balance sheets of one firm named firm.
    void select(const QString& firm, int n) {
        // All sixteen are cleared first. For example, select("ACME", 2) gives ACME 2000 and ACME
        // 2001, and the other twelve stay unset.
        for (int i = 0; i < 16; ++i)
            selection[i] = Value();
        for (int k = 0; k < n; ++k) {
            selection[2 * k] = Value(firm);
            selection[2 * k + 1] = Value(QString::number(2000 + k));
        }
    }
};

// Indexes 3 to 18 are the sixteen selection keys a1 to b8, the ones compared and read back.
const QStringList kKeys = {"menù", "database", "antype", "a1", "b1", "a2", "b2", "a3", "b3", "a4",
                           "b4",   "a5",       "b5",     "a6", "b6", "a7", "b7", "a8", "b8"};

// Fills slot N with a recognisable analysis called name.
void fillSlot(RecordingStore& store, int slot, const QString& name) {
    // Each key gets name:key, and then menù becomes name alone. This way a test can tell which
    // slot's value ended up where.
    for (const QString& key : kKeys)
        store.put(QStringLiteral("recenti %1").arg(slot), key, name + ":" + key);
    store.put(QStringLiteral("recenti %1").arg(slot), "menù", name);
}

QString slotName(RecordingStore& store, int slot) {
    return store.at(QStringLiteral("recenti %1").arg(slot), "menù");
}

class RecentTest : public testsupport::SandboxTest {
protected:
    RecordingStore store;
    RecentStore recent{store};
    FakeHost host;
};

TEST_F(RecentTest, SlotKeysInTheirFixedOrder) {
    EXPECT_EQ(valdrix::recentSlotKeys(), kKeys);
    EXPECT_EQ(valdrix::recentSection(3), "recenti 3");
    EXPECT_EQ(valdrix::recentPrefix(2), "2- ");
}

// Two markers plus 4 slots times 19 keys give 78, all in a single write.
TEST_F(RecentTest, FirstRunWritesSeventyEightValuesInOrder) {
    recent.InitSettingsStore();
    QStringList expected{"W recenti/cercareg=1", "W recenti/help share quantity=0"};
    for (int slot = 1; slot <= 4; ++slot)
        for (const QString& key : kKeys)
            expected << QStringLiteral("W recenti %1/%2=").arg(slot).arg(key);
    EXPECT_EQ(store.writes(), expected);
    EXPECT_EQ(store.writes().size(), 78);
    EXPECT_EQ(store.flushes, QList<int>{78}); // in one write

    recent.RefreshRecentMenu(host);
    EXPECT_EQ(host.captions[1], "1- ");
    EXPECT_EQ(host.captions[2], "2- ");
    EXPECT_EQ(host.captions[3], "3- ");
    EXPECT_EQ(host.captions[4], "4- ");
}

TEST_F(RecentTest, InitialisedStoreIsLeftAlone) {
    // Any stored marker counts as set up, even "0": only that one read is made, and nothing is
    // written.
    for (const char* marker : {"1", "0", "anything"}) {
        store.values.clear();
        store.log.clear();
        store.put("recenti", "cercareg", marker);
        store.put("recenti", "help share quantity", "1");
        fillSlot(store, 1, "kept");
        recent.InitSettingsStore();
        EXPECT_TRUE(store.writes().isEmpty()) << marker;
        EXPECT_EQ(store.log, QStringList{"R recenti/cercareg"});
        EXPECT_EQ(slotName(store, 1), "kept");
        EXPECT_EQ(store.at("recenti", "help share quantity"), "1");
    }
}

TEST_F(RecentTest, CaptionsAreReadBackFromTheStore) {
    store.put("recenti 1", "menù", "Periods: ACME");
    store.put("recenti 3", "menù", "Firms: 2001");
    recent.RefreshRecentMenu(host);
    EXPECT_EQ(host.captions[1], "1- Periods: ACME");
    EXPECT_EQ(host.captions[2], "2- ");
    EXPECT_EQ(host.captions[3], "3- Firms: 2001");
    EXPECT_EQ(host.captions[4], "4- ");
    EXPECT_EQ(store.log, (QStringList{"R recenti 1/menù", "R recenti 2/menù", "R recenti 3/menù",
                                      "R recenti 4/menù"}));
}

TEST_F(RecentTest, SameAsSlot1ComparesSixteenTextsExactly) {
    host.select("ACME", 3);
    recent.WriteRecentSlot1(host, "x");
    store.log.clear();

    EXPECT_TRUE(recent.SameAsRecentSlot1(host));
    // All sixteen are read, in key order, even when the first pair differs.
    QStringList reads;
    for (int i = 3; i < 19; ++i)
        reads << "R recenti 1/" + kKeys[i];
    EXPECT_EQ(store.log, reads);

    // Another database or analysis type does not count.
    host.file = Value("/other.mdb");
    host.antype = Value(1);
    EXPECT_TRUE(recent.SameAsRecentSlot1(host));

    host.select("acme", 3); // letter case counts
    store.log.clear();
    EXPECT_FALSE(recent.SameAsRecentSlot1(host));
    EXPECT_EQ(store.log, reads);

    host.select("ACME", 3);
    // Index 5 is b3.
    host.selection[5] = Value("2002 "); // a blank counts
    EXPECT_FALSE(recent.SameAsRecentSlot1(host));

    // Unset slots equal stored empty texts.
    host.select("ACME", 3);
    // Index 6 is a4, already unset after select 3. An empty text still equals the stored empty
    // value.
    host.selection[6] = Value(QString());
    EXPECT_TRUE(recent.SameAsRecentSlot1(host));
}

TEST_F(RecentTest, LaunchMakesOneHundredFiftyThreeAccessesInOrder) {
    recent.InitSettingsStore();
    host.select("ACME", 2);
    host.file = Value("/data/Yearly Balance Sheets.mdb");
    host.antype = Value(0);
    store.log.clear();
    store.flushes.clear();

    // The launch: compare, then shift, write and refresh.
    ASSERT_FALSE(recent.SameAsRecentSlot1(host));
    recent.ShiftRecentSlots(4);
    recent.WriteRecentSlot1(host, "Periods: ACME (2 balance sheets)");
    recent.RefreshRecentMenu(host);

    QStringList expected;
    for (int i = 3; i < 19; ++i)
        expected << "R recenti 1/" + kKeys[i];
    // The shift copies slot k-1 into slot k for k from 4 down to 2, reading each key just before
    // writing it. Each slot is therefore copied before it is overwritten.
    for (int k = 4; k >= 2; --k)
        for (const QString& key : kKeys)
            expected << QStringLiteral("R recenti %1/%2").arg(k - 1).arg(key)
                     << QStringLiteral("W recenti %1/%2=").arg(k).arg(key);
    expected << "W recenti 1/menù=Periods: ACME (2 balance sheets)"
             << "W recenti 1/database=/data/Yearly Balance Sheets.mdb"
             << "W recenti 1/antype=0"
             << "W recenti 1/a1=ACME"
             << "W recenti 1/b1=2000"
             << "W recenti 1/a2=ACME"
             << "W recenti 1/b2=2001";
    for (int k = 3; k <= 8; ++k)
        expected << QStringLiteral("W recenti 1/a%1=").arg(k)
                 << QStringLiteral("W recenti 1/b%1=").arg(k);
    for (int k = 1; k <= 4; ++k)
        expected << QStringLiteral("R recenti %1/menù").arg(k);
    EXPECT_EQ(store.log, expected);
    // 16 comparison reads, plus 3 times 19 read-and-write pairs (114), plus 19 writes to slot 1,
    // plus 4 caption reads, give 153.
    EXPECT_EQ(store.log.size(), 153);
    // The shift and the new slot 1 reach the store in one write each.
    EXPECT_EQ(store.flushes, (QList<int>{57, 19}));
    EXPECT_EQ(host.captions[1], "1- Periods: ACME (2 balance sheets)");
}

TEST_F(RecentTest, FifthLaunchDropsTheOldest) {
    for (int slot = 1; slot <= 4; ++slot)
        fillSlot(store, slot, QStringLiteral("old%1").arg(slot));
    host.select("NEW", 1);
    // Slot 4's old4 is overwritten by the shift and is lost.
    recent.ShiftRecentSlots(4);
    recent.WriteRecentSlot1(host, "new");
    EXPECT_EQ(slotName(store, 1), "new");
    EXPECT_EQ(slotName(store, 2), "old1");
    EXPECT_EQ(slotName(store, 3), "old2");
    EXPECT_EQ(slotName(store, 4), "old3");
    EXPECT_EQ(store.at("recenti 2", "b8"), "old1:b8");
    EXPECT_EQ(store.at("recenti 1", "a1"), "NEW");
}

TEST_F(RecentTest, ShiftOnlyTouchesSlotsUpToN) {
    for (int slot = 1; slot <= 4; ++slot)
        fillSlot(store, slot, QStringLiteral("old%1").arg(slot));
    // Only slot 1 is copied into slot 2. Slot 1 stays as it was until WriteRecentSlot1 replaces
    // it.
    recent.ShiftRecentSlots(2);
    EXPECT_EQ(slotName(store, 1), "old1");
    EXPECT_EQ(slotName(store, 2), "old1");
    EXPECT_EQ(slotName(store, 3), "old3");
    EXPECT_EQ(slotName(store, 4), "old4");
}

TEST_F(RecentTest, ReRunMovesTheSlotToTheFront) {
    struct Case {
        int n;
        QStringList after;
    };
    const Case cases[] = {
        {2, {"old2", "old1", "old3", "old4"}},
        {3, {"old3", "old1", "old2", "old4"}},
        {4, {"old4", "old1", "old2", "old3"}},
    };
    for (const Case& c : cases) {
        store.values.clear();
        for (int slot = 1; slot <= 4; ++slot)
            fillSlot(store, slot, QStringLiteral("old%1").arg(slot));
        store.flushes.clear();
        FakeHost h;
        recent.ReadRecentSlot(h, c.n);
        recent.MoveRecentToFront(h, c.n);
        // The shift and slot 1, in one write.
        EXPECT_EQ(store.flushes, QList<int>{19 * (c.n - 1) + 19}) << "re-run of " << c.n;
        for (int slot = 1; slot <= 4; ++slot)
            EXPECT_EQ(slotName(store, slot), c.after[slot - 1]) << "re-run of " << c.n;
        // The moved slot keeps all its keys.
        EXPECT_EQ(store.at("recenti 1", "b8"), c.after[0] + ":b8");
        EXPECT_EQ(store.at("recenti 1", "database"), c.after[0] + ":database");
        EXPECT_EQ(h.captions[1], "1- " + c.after[0]);
    }
}

TEST_F(RecentTest, ReadSlotLoadsTextsAndMenuOnlyFromSlotTwoOn) {
    fillSlot(store, 1, "one");
    fillSlot(store, 2, "two");
    store.put("recenti 1", "antype", "1");
    host.menu = "before";
    store.log.clear();
    // Slot 1 leaves the menu text alone. Slot 2 on loads it, as the last check shows.
    recent.ReadRecentSlot(host, 1);
    EXPECT_EQ(host.menu, "before");
    EXPECT_EQ(host.selection[0].toText(), "one:a1");
    EXPECT_EQ(host.selection[15].toText(), "one:b8");
    EXPECT_EQ(host.file.toText(), "one:database");
    // The stored text "1" reads as the number 1.
    EXPECT_TRUE(host.antype.isText());
    EXPECT_TRUE(host.antype == Value(1));
    QStringList reads;
    for (int i = 3; i < 19; ++i)
        reads << "R recenti 1/" + kKeys[i];
    // After the sixteen pair reads, antype is read and then database.
    reads << "R recenti 1/antype"
          << "R recenti 1/database";
    EXPECT_EQ(store.log, reads);

    recent.ReadRecentSlot(host, 2);
    EXPECT_EQ(host.menu, "two");
}

TEST_F(RecentTest, TextFormsOfValues) {
    host.select("  Spaced Firm ", 1);
    host.antype = Value(1);
    host.file = Value();
    recent.WriteRecentSlot1(host, "c");
    // Blanks around the firm are kept as they are.
    EXPECT_EQ(store.at("recenti 1", "a1"), "  Spaced Firm ");
    EXPECT_EQ(store.at("recenti 1", "antype"), "1");
    // An unset file value is stored as an empty text.
    EXPECT_EQ(store.at("recenti 1", "database"), "");
    host.antype = Value(0);
    recent.WriteRecentSlot1(host, "c");
    EXPECT_EQ(store.at("recenti 1", "antype"), "0");
}

TEST_F(RecentTest, MissingKeysBehaveAsEmptySlots) {
    // In an empty store every caption is just its prefix. An empty selection equals the absent
    // slot 1.
    recent.RefreshRecentMenu(host);
    EXPECT_EQ(host.captions[1], "1- ");
    host.select("", 0);
    EXPECT_TRUE(recent.SameAsRecentSlot1(host));
}

} // namespace
