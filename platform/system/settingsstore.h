#pragma once

#include <QString>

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
};

// One INI file per application name in Locations::configFolder(), e.g.
// "Valdrix 2.0.ini".
class IniSettingsStore : public SettingsStore {
public:
    QString get(const QString& app, const QString& section, const QString& key) override;
    bool save(const QString& app, const QString& section, const QString& key,
              const QString& value) override;
    bool removeArea(const QString& app) override;

    static QString fileFor(const QString& app);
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
