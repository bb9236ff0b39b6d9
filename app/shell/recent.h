#pragma once

#include "platform/system/settingsstore.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

namespace valdrix {

// The settings area of the analysis program (the store keeps "2.0").
inline const QString kSettingsApp = QStringLiteral("Valdrix 2.0");
inline const QString kRecentSection = QStringLiteral("recenti");

// "recenti 1" .. "recenti 4".
QString recentSection(int slot);
// The 19 keys of a recent slot in the order they are always read, copied
// and written: "menù", "database", "antype", "a1", "b1", ..., "a8", "b8".
const QStringList& recentSlotKeys();
// "1- " .. "4- ".
QString recentPrefix(int slot);

// What the recent-list operations read and write of the main window.
class RecentHost {
public:
    virtual ~RecentHost() = default;
    // The selection slots in key order: 0 = a1, 1 = b1, ..., 15 = b8.
    virtual platform::Value& selectionValue(int index) = 0;
    virtual platform::Value& fileValue() = 0;
    virtual platform::Value& antypeValue() = 0;
    virtual QString& menuText() = 0;
    virtual void setRecentCaption(int slot, const QString& caption) = 0;
};

// The recent-analysis store, one key at a time through the given settings
// store; nothing is cached. Each operation that writes keys reaches the
// store in one write; batch() makes several operations one write.
class RecentStore {
public:
    explicit RecentStore(platform::SettingsStore& store) : m_store(store) {}

    platform::SettingsBatch batch() { return platform::SettingsBatch(m_store); }

    void InitSettingsStore();
    void RefreshRecentMenu(RecentHost& host);
    bool SameAsRecentSlot1(RecentHost& host);
    void ShiftRecentSlots(int n);
    void WriteRecentSlot1(RecentHost& host, const QString& caption);
    void ReadRecentSlot(RecentHost& host, int n);
    void MoveRecentToFront(RecentHost& host, int n);

private:
    QString get(const QString& section, const QString& key);
    void put(const QString& section, const QString& key, const QString& value);

    platform::SettingsStore& m_store;
};

} // namespace valdrix
