#include "platform/system/locations.h"

#include "platform/system/filefacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

Locations& Locations::instance() {
    static Locations locations;
    return locations;
}

Locations::Locations() {
    reset();
}

namespace {

// The entry of the account the program runs as (its effective user) in the
// system's user database; nullptr when there is none.
const passwd* account(passwd& entry, std::vector<char>& buffer) {
    // sysconf's size is a suggestion: an entry with a long comment field
    // needs more, and the call says so with ERANGE.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    for (size_t size = suggested > 0 ? size_t(suggested) : 16384; size <= (size_t(1) << 24);
         size *= 2) {
        buffer.assign(size, '\0');
        passwd* found = nullptr;
        const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error != ERANGE)
            return error == 0 ? found : nullptr;
    }
    return nullptr;
}

// A field of /proc/self/mountinfo as the bytes it stands for: blanks,
// tabs, line feeds and backslashes come as three octal digits.
QByteArray unescapedMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The account's home in the user database, as bytes.
QByteArray accountHomeBytes() {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* me = account(entry, buffer);
    return me && me->pw_dir ? QByteArray(me->pw_dir) : QByteArray();
}

// The home as bytes: HOME when it is an absolute path, else the account's
// own. An unset HOME must not make the root the home, nor a relative one
// the current folder.
QByteArray homeBytes() {
    const QByteArray home = qgetenv("HOME");
    return home.startsWith('/') ? home : accountHomeBytes();
}

// The system's temporary folder: TMPDIR when it is an absolute path (a
// relative one is ignored, as relative XDG folders are), else /tmp.
QByteArray tempBytes() {
    const QByteArray tmp = qgetenv("TMPDIR");
    return tmp.startsWith('/') ? tmp : QByteArrayLiteral("/tmp");
}

// Whether each path is a folder, asked on helper threads: stat on a
// network share that no longer answers can wait forever. A path that has
// not answered within `limit` counts as no folder; its thread is left to
// end whenever the share answers (or with the program).
std::vector<bool> foldersAnswering(const QStringList& paths, std::chrono::milliseconds limit) {
    struct Answers {
        std::mutex mutex;
        std::condition_variable answered;
        std::vector<int> folder; // -1 not yet, 0 no, 1 yes
        qsizetype open = 0;      // threads started that have not answered
    };
    const auto answers = std::make_shared<Answers>();
    answers->folder.assign(size_t(paths.size()), -1);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QByteArray path = QFile::encodeName(paths[i]);
        {
            const std::lock_guard<std::mutex> lock(answers->mutex);
            ++answers->open;
        }
        try {
            std::thread([answers, path, i] {
                const bool folder = fileFactsLedToAt(AT_FDCWD, path.constData()).folder();
                const std::lock_guard<std::mutex> lock(answers->mutex);
                answers->folder[size_t(i)] = folder ? 1 : 0;
                --answers->open;
                answers->answered.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to ask with: the path is passed over.
            const std::lock_guard<std::mutex> lock(answers->mutex);
            --answers->open;
        }
    }
    std::unique_lock<std::mutex> lock(answers->mutex);
    // Every thread started has answered.
    answers->answered.wait_for(lock, limit, [&] { return answers->open == 0; });
    std::vector<bool> folders;
    for (int answer : answers->folder)
        folders.push_back(answer == 1);
    return folders;
}

} // namespace

void Locations::reset() {
    m_sandbox = qEnvironmentVariable("VALDRIX_SANDBOX");
    if (!m_sandbox.isEmpty())
        m_sandbox = QDir(m_sandbox).absolutePath();
    m_home = m_sandbox.isEmpty() ? QDir::cleanPath(QFile::decodeName(homeBytes()))
                                 : joinPath(m_sandbox, "home");
    m_programFolder.clear();
}

QString Locations::programFolder() const {
    if (!m_programFolder.isEmpty())
        return m_programFolder;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void Locations::setProgramFolder(const QString& folder) {
    m_programFolder = folder;
}

QString Locations::under(const QString& sandboxPart, const QString& normal) const {
    return m_sandbox.isEmpty() ? normal : joinPath(m_sandbox, sandboxPart);
}

// An XDG base folder; a relative value is ignored, as the base-directory
// rules ask.
static QString xdg(const char* variable, const QString& home, const QString& fallback) {
    QString v = qEnvironmentVariable(variable);
    return v.isEmpty() || QDir::isRelativePath(v) ? joinPath(home, fallback) : v;
}

QString Locations::homeFolder() const {
    return m_home;
}

QString Locations::configFolder() const {
    return under("config", xdg("XDG_CONFIG_HOME", m_home, ".config"));
}

QString Locations::stateFolder() const {
    return under("state", joinPath(xdg("XDG_STATE_HOME", m_home, ".local/state"), "valdrix"));
}

QString Locations::accountHome() const {
    return m_accountHome.isEmpty() ? QDir::cleanPath(QFile::decodeName(accountHomeBytes()))
                                   : m_accountHome;
}

void Locations::setAccountHome(const QString& folder) {
    m_accountHome = folder;
}

QString Locations::recordFolder() const {
    // The default state folder, where an earlier setup wrote the record when
    // XDG_STATE_HOME was unset.
    const QString home = accountHome();
    return under("state", home.startsWith(QLatin1Char('/'))
                              ? joinPath(home, QStringLiteral(".local/state/valdrix"))
                              : QString());
}

QString Locations::dataFolder() const {
    return under("data", joinPath(xdg("XDG_DATA_HOME", m_home, ".local/share"), "valdrix"));
}

QString Locations::windowsFolder() const {
    return joinPath(dataFolder(), "windows");
}

QString Locations::systemFolder() const {
    return joinPath(windowsFolder(), "system32");
}

QString Locations::tempFolder() const {
    QString t = m_sandbox.isEmpty() ? joinPath(QDir::cleanPath(QFile::decodeName(tempBytes())),
                                               QStringLiteral("valdrix-%1").arg(getuid()))
                                    : joinPath(m_sandbox, "tmp");
    return t + QLatin1Char('/');
}

QString Locations::desktopFolder() const {
    if (!m_sandbox.isEmpty())
        return joinPath(m_home, "Desktop");
    QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return d.isEmpty() || QDir::isRelativePath(d) ? joinPath(m_home, "Desktop") : d;
}

QByteArray Locations::undecodableFolder(bool withTemp) const {
    QList<QByteArray> given;
    if (!m_sandbox.isEmpty()) {
        given << qgetenv("VALDRIX_SANDBOX");
    } else {
        given << homeBytes();
        if (m_accountHome.isEmpty())
            given << accountHomeBytes();
        if (withTemp)
            given << tempBytes();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            if (!QDir::isRelativePath(qEnvironmentVariable(v)))
                given << qgetenv(v);
    }
    for (const QByteArray& folder : given)
        if (QString::fromUtf8(folder).toUtf8() != folder)
            return folder;
    // The desktop comes from the user's folder settings, read as text.
    const QString desktop = desktopFolder();
    return desktop.contains(QChar::ReplacementCharacter) ? desktop.toUtf8() : QByteArray();
}

QString Locations::programsMenuFolder() const {
    return m_sandbox.isEmpty()
               ? joinPath(xdg("XDG_DATA_HOME", m_home, ".local/share"), "applications")
               : joinPath(m_home, ".local/share/applications");
}

QStringList mountedMedia(const QByteArray& mountInfo, const QStringList& roots) {
    QStringList found;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // ID, parent ID, device, root, then the mount point.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray point = unescapedMountField(fields[4]);
        // A name that is not UTF-8 text has no path here that reaches it.
        const QString path = QString::fromUtf8(point);
        if (path.toUtf8() != point)
            continue;
        for (const QString& root : roots) {
            const QString prefix = root + QLatin1Char('/');
            if (!path.startsWith(prefix))
                continue;
            // One name right inside the folder; "." and ".." name no medium.
            const QString name = path.mid(prefix.size());
            if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
                name != QLatin1String("..") && !found.contains(path))
                found << path;
        }
    }
    return found;
}

QString Locations::exchangeDrive() const {
    if (!m_sandbox.isEmpty()) {
        QDir dir(joinPath(m_sandbox, "media"));
        const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        return entries.isEmpty() ? QString() : dir.filePath(entries.first());
    }
    // The account's name is one folder name, as it stands ("DOMAIN\\user"
    // included); one that could climb or name a path finds nothing.
    const QString user = accountName();
    if (user.isEmpty() || user.contains(QLatin1Char('/')) || user == QLatin1String(".") ||
        user == QLatin1String(".."))
        return QString();
    const QStringList roots{QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user};
    // The mounts as the kernel lists them: asking each mount for its
    // details (as statvfs does) can wait forever on a dead network share.
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return QString();
    const QStringList media = mountedMedia(info.readAll(), roots);
    // The media of the first folder, then of the next, in name order.
    QStringList ordered;
    for (const QString& root : roots) {
        QStringList under;
        for (const QString& path : media)
            if (path.startsWith(root + QLatin1Char('/')))
                under << path;
        under.sort();
        ordered << under;
    }
    // The first that is a folder (a file can be mounted too), asked with a
    // bound: the same wait as statvfs's could come from stat.
    const std::vector<bool> folders = foldersAnswering(ordered, std::chrono::seconds(2));
    for (qsizetype i = 0; i < ordered.size(); ++i)
        if (folders[size_t(i)])
            return ordered[i];
    return QString();
}

QString accountName() {
    // Not $USER: unset in a root shell and under some service managers, and
    // free to name anyone.
    passwd entry{};
    std::vector<char> buffer;
    const passwd* me = account(entry, buffer);
    return me && me->pw_name ? QFile::decodeName(me->pw_name) : QString();
}

QString joinPath(const QString& folder, const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    if (folder.isEmpty())
        return n;
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (n.isEmpty())
        return f;
    return f.endsWith(QLatin1Char('/')) ? f + n : f + QLatin1Char('/') + n;
}

} // namespace platform
