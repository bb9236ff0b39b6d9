#include "platform/system/settingsstore.h"

#include "platform/system/locations.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace platform {

namespace {

SettingsStore* g_store = nullptr;

// QSettings reads "/" and "\" in a key as a group separator; the stored
// names never hold them, but a stray one must not reach another section.
QString safeName(QString name) {
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name;
}

QString keyPath(const QString& section, const QString& key) {
    return safeName(section) + QLatin1Char('/') + safeName(key);
}

} // namespace

QString IniSettingsStore::fileFor(const QString& app) {
    return joinPath(Locations::instance().configFolder(), safeName(app) + QStringLiteral(".ini"));
}

IniSettingsStore::IniSettingsStore() = default;

IniSettingsStore::~IniSettingsStore() {
    if (m_batch) {
        m_batch = 1;
        endBatch();
    }
}

// Every access goes through a batch (one of its own outside any other), so
// that a file is opened once per batch and written once at its end.
QString IniSettingsStore::get(const QString& app, const QString& section, const QString& key) {
    if (m_open.find(app) == m_open.end() && !QFile::exists(fileFor(app)))
        return {};
    const SettingsBatch batch(*this);
    return opened(app).file->value(keyPath(section, key)).toString();
}

bool IniSettingsStore::save(const QString& app, const QString& section, const QString& key,
                            const QString& value) {
    beginBatch();
    Open& open = opened(app);
    open.file->setValue(keyPath(section, key), value);
    open.changed = true;
    return endBatch();
}

IniSettingsStore::Open& IniSettingsStore::opened(const QString& app) {
    Open& open = m_open[app];
    if (!open.file) {
        const QString file = fileFor(app);
        QDir().mkpath(QFileInfo(file).absolutePath());
        open.file = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return open;
}

void IniSettingsStore::beginBatch() {
    ++m_batch;
}

bool IniSettingsStore::endBatch() {
    if (m_batch == 0 || --m_batch > 0)
        return true;
    bool ok = true;
    for (auto& [app, open] : m_open)
        if (open.changed)
            ok = writeFile(*open.file) && ok;
    m_open.clear();
    return ok;
}

bool IniSettingsStore::writeFile(QSettings& file) {
    file.sync();
    return file.status() == QSettings::NoError;
}

bool IniSettingsStore::removeArea(const QString& app) {
    const QString file = fileFor(app);
    // A link in the file's place (dotfile managers make them) goes itself:
    // what it points to is another file of the user's, never emptied.
    if (QFileInfo(file).isSymLink())
        return QFile::remove(file);
    if (!QFile::exists(file))
        return true;
    {
        // Empties QSettings' own cache of the file as well.
        QSettings store(file, QSettings::IniFormat);
        store.clear();
        store.sync();
    }
    return QFile::remove(file) || !QFile::exists(file);
}

SettingsStore& settings() {
    static IniSettingsStore ini;
    return g_store ? *g_store : ini;
}

void setSettings(SettingsStore* s) {
    g_store = s;
}

QString GetSetting(const QString& app, const QString& section, const QString& key) {
    return settings().get(app, section, key);
}

bool SaveSetting(const QString& app, const QString& section, const QString& key,
                 const QString& value) {
    return settings().save(app, section, key, value);
}

bool DeleteSettingsArea(const QString& app) {
    return settings().removeArea(app);
}

} // namespace platform
