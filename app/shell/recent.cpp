/*
 * Keeps up to four recent analyses in the settings store, each as section "recenti N" with 19
 * keys. Slot 1 is the newest. MoveRecentToFront shifts the slots down, writes the host's current
 * state into slot 1 and refreshes the captions, all in one batch. InitSettingsStore seeds the
 * sections once, guarded by "cercareg". ReadRecentSlot copies a slot back into the host.
 */
#include "app/shell/recent.h"

namespace valdrix {

QString recentSection(int slot) {
    return QStringLiteral("recenti %1").arg(slot);
}

const QStringList& recentSlotKeys() {
    static const QStringList keys = [] {
        QStringList k{QStringLiteral("menù"), QStringLiteral("database"), QStringLiteral("antype")};
        // For i from 1 to 8 this appends ai then bi, so keys 3 to 18 run a1, b1, ..., a8, b8.
        for (int i = 1; i <= 8; ++i)
            k << QStringLiteral("a%1").arg(i) << QStringLiteral("b%1").arg(i);
        return k;
    }();
    return keys;
}

QString recentPrefix(int slot) {
    return QStringLiteral("%1- ").arg(slot);
}

QString RecentStore::get(const QString& section, const QString& key) {
    return m_store.get(kSettingsApp, section, key);
}

// A write that fails is passed over: the program has no handling for a
// settings area it cannot write, and the recent list is not worth a crash.
void RecentStore::put(const QString& section, const QString& key, const QString& value) {
    m_store.save(kSettingsApp, section, key, value);
}

void RecentStore::InitSettingsStore() {
    // A non-empty marker means the store was seeded before; seeding again would blank every slot.
    if (!get(kRecentSection, QStringLiteral("cercareg")).isEmpty())
        return;
    const platform::SettingsBatch batch(m_store);
    put(kRecentSection, QStringLiteral("cercareg"), QStringLiteral("1"));
    put(kRecentSection, QStringLiteral("help share quantity"), QStringLiteral("0"));
    for (int slot = 1; slot <= 4; ++slot)
        for (const QString& key : recentSlotKeys())
            put(recentSection(slot), key, QString());
}

void RecentStore::RefreshRecentMenu(RecentHost& host) {
    for (int slot = 1; slot <= 4; ++slot)
        host.setRecentCaption(slot, recentPrefix(slot) +
                                        get(recentSection(slot), QStringLiteral("menù")));
}

bool RecentStore::SameAsRecentSlot1(RecentHost& host) {
    const QString section = recentSection(1);
    // All sixteen are read before any is compared. Keys 3.. of a slot are
    // a1, b1, ..., b8.
    QStringList stored;
    for (int i = 0; i < 16; ++i)
        stored << get(section, recentSlotKeys().at(3 + i));
    for (int i = 0; i < 16; ++i)
        if (stored.at(i) != host.selectionValue(i).toText())
            return false;
    return true;
}

void RecentStore::ShiftRecentSlots(int n) {
    const platform::SettingsBatch batch(m_store);
    // Copies from the top down, so each slot is read before it is overwritten. For n = 3, slot 3
    // takes slot 2, then slot 2 takes slot 1. Slot n's old content is dropped.
    for (int k = n; k >= 2; --k)
        for (const QString& key : recentSlotKeys())
            put(recentSection(k), key, get(recentSection(k - 1), key));
}

void RecentStore::WriteRecentSlot1(RecentHost& host, const QString& caption) {
    const QString section = recentSection(1);
    const QStringList& keys = recentSlotKeys();
    const platform::SettingsBatch batch(m_store);
    put(section, keys.at(0), caption);
    put(section, keys.at(1), host.fileValue().toText());
    put(section, keys.at(2), host.antypeValue().toText());
    for (int i = 0; i < 16; ++i)
        put(section, keys.at(3 + i), host.selectionValue(i).toText());
}

void RecentStore::ReadRecentSlot(RecentHost& host, int n) {
    const QString section = recentSection(n);
    const QStringList& keys = recentSlotKeys();
    for (int i = 0; i < 16; ++i)
        host.selectionValue(i) = platform::Value(get(section, keys.at(3 + i)));
    host.antypeValue() = platform::Value(get(section, keys.at(2)));
    host.fileValue() = platform::Value(get(section, keys.at(1)));
    // Slot 1's caption is not copied back. For slots 2 to 4 it goes to the host's menu text, which
    // MoveRecentToFront then writes into slot 1.
    if (n >= 2)
        host.menuText() = get(section, keys.at(0));
}

void RecentStore::MoveRecentToFront(RecentHost& host, int n) {
    const platform::SettingsBatch batch(m_store);
    ShiftRecentSlots(n);
    WriteRecentSlot1(host, host.menuText());
    RefreshRecentMenu(host);
}

} // namespace valdrix
