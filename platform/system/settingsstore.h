#pragma once

#include <QString>

#include <map>
#include <memory>

class QSettings;

namespace platform {

// The per-user settings area: texts addressed by application name, section
// and key. A missing key reads as the empty text; writing creates the
// section and key. Nothing is cached: every call goes to the store.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString get(const QString& app, const QString& section, const QString& key) = 0;
    // Returns false when the value could not be written; never throws.
    virtual bool save(const QString& app, const QString& section, const QString& key,
                      const QString& value) = 0;
    // Removes the application's whole area; false when it could not.
    virtual bool removeArea(const QString& app) = 0;

    // Between beginBatch() and its endBatch() the saves reach the store
    // together, in one write at the end, in the order they were made;
    // reads in between see them. Batches nest: the outermost end writes.
    // endBatch() returns false when the store could not be written.
    virtual void beginBatch() {}
    virtual bool endBatch() { return true; }
};

// A batch for the lifetime of the object.
class SettingsBatch {
public:
    explicit SettingsBatch(SettingsStore& store) : m_store(store) { m_store.beginBatch(); }
    ~SettingsBatch() { m_store.endBatch(); }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

private:
    SettingsStore& m_store;
};

// One INI file per application name in Locations::configFolder(), e.g.
// "Valdrix 2.0.ini".
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore();
    ~IniSettingsStore() override;

    QString get(const QString& app, const QString& section, const QString& key) override;
    bool save(const QString& app, const QString& section, const QString& key,
              const QString& value) override;
    bool removeArea(const QString& app) override;
    // A batch keeps each file it touches open and rewrites it once.
    void beginBatch() override;
    bool endBatch() override;

    static QString fileFor(const QString& app);

protected:
    // Rewrites one application's file with what it holds; every write of
    // the store goes through here. False when the file could not be written.
    virtual bool writeFile(QSettings& file);

private:
    int m_batch = 0;
    // The files open in the batch, by application name, and whether a save
    // changed them.
    struct Open {
        std::unique_ptr<QSettings> file;
        bool changed = false;
    };
    std::map<QString, Open> m_open;
    // The application's file in the batch, opened (its folder made) on the
    // first access.
    Open& opened(const QString& app);
};

// The store in use: the INI store unless a test installed another.
SettingsStore& settings();
// Installs s (not owned); nullptr goes back to the INI store.
void setSettings(SettingsStore* s);

// The empty text for a missing key.
QString GetSetting(const QString& app, const QString& section, const QString& key);
bool SaveSetting(const QString& app, const QString& section, const QString& key,
                 const QString& value);
bool DeleteSettingsArea(const QString& app);

} // namespace platform
