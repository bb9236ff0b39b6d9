/*
 * Writes Windows-style shortcuts as freedesktop desktop entries. desktopEntryText builds the
 * entry, quoting the target through execArgument and escaping each value with escaped.
 * saveShortcut writes the text through replaceFile, which writes a temporary beside the target and
 * renames it into place. isShortcutFile recognises an entry by the same kHeader line the writer
 * starts with.
 */
#include "platform/system/shortcut.h"

#include "platform/system/filefacts.h"
#include "platform/value/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {

// Escapes of the desktop entry "string" type.
QString escaped(const QString& s) {
    // Only backslash, newline, tab and carriage return are escaped. "a\b" becomes "a\\b", and
    // every other character passes unchanged.
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One Exec argument: quoted when it holds a reserved character, with the
// characters that stay special inside quotes escaped; "%" doubled because
// Exec gives it a meaning of its own.
QString execArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted as "" so that it still counts as an argument.
    bool quote = arg.isEmpty();
    for (QChar c : arg)
        if (reserved.contains(c))
            quote = true;
    QString a;
    for (QChar c : arg) {
        // Inside quotes, my"app becomes "my\"app".
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            a += QLatin1Char('\\');
        a += c;
    }
    // Doubled after quoting, so 50% becomes 50%%.
    a.replace(QLatin1String("%"), QLatin1String("%%"));
    return quote ? QLatin1Char('"') + a + QLatin1Char('"') : a;
}

bool isPage(const QString& target) {
    QString suffix = QFileInfo(target).suffix().toLower();
    return suffix == QLatin1String("htm") || suffix == QLatin1String("html");
}

const QString kHeader = QStringLiteral("[Desktop Entry]\n");

} // namespace

QString oldShortcutName(const QString& entryName) {
    const QString suffix = QStringLiteral(".desktop");
    return entryName.endsWith(suffix, Qt::CaseInsensitive)
               ? entryName.chopped(suffix.size()) + QStringLiteral(".lnk")
               : entryName;
}

QString desktopEntryText(const QString& linkPath, const Shortcut& s) {
    QString name = QFileInfo(linkPath).fileName();
    // Both suffixes are tried in turn, so "X.lnk.desktop" loses ".desktop" and then ".lnk", giving
    // "X".
    for (const char* suffix : {".desktop", ".lnk"})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            name.chop(int(qstrlen(suffix)));
    // A page opens in the user's browser, which menus can list as an
    // application entry (they leave out entries of other types).
    QString exec = isPage(s.targetPath) ? QStringLiteral("xdg-open ") + execArgument(s.targetPath)
                                        : execArgument(s.targetPath);
    // The arguments are appended raw, neither quoted nor %-doubled.
    if (!s.arguments.isEmpty())
        exec += QLatin1Char(' ') + s.arguments;
    QString t = kHeader;
    t += QStringLiteral("Type=Application\n");
    t += QStringLiteral("Name=%1\n").arg(escaped(name));
    // Exec is escaped again as a string, so execArgument's "a\"b" is written as "a\\"b".
    t += QStringLiteral("Exec=%1\n").arg(escaped(exec));
    if (!s.workingDirectory.isEmpty())
        t += QStringLiteral("Path=%1\n").arg(escaped(s.workingDirectory));
    if (!s.iconLocation.isEmpty())
        t += QStringLiteral("Icon=%1\n").arg(escaped(s.iconLocation));
    if (!s.description.isEmpty())
        t += QStringLiteral("Comment=%1\n").arg(escaped(s.description));
    if (!s.categories.isEmpty())
        t += QStringLiteral("Categories=%1\n").arg(escaped(s.categories));
    return t;
}

void saveShortcut(const QString& linkPath, const Shortcut& shortcut) {
    replaceFile(linkPath, desktopEntryText(linkPath, shortcut).toUtf8(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool isShortcutFile(const QString& path) {
    // NoFollow makes a symbolic link count as not ours.
    const int fd = openRegularFile(path, FileCheck::NoFollow).fd;
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // kHeader is ASCII, so its QChar count equals its UTF-8 byte count.
    return f.read(kHeader.size()) == kHeader.toUtf8();
}

void replaceFile(const QString& path, const QByteArray& data,
                 QFileDevice::Permissions permissions) {
    QFileInfo fi(path);
    // The temporary is a dot-named file in the target's own folder, so the rename stays on one
    // filesystem.
    QTemporaryFile out(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                       QStringLiteral("-XXXXXX"));
    if (!out.open() || out.write(data) != data.size() || !out.flush() ||
        !out.setPermissions(permissions))
        throw Failure(QStringLiteral("Cannot write %1").arg(path));
    // rename replaces a link found at the path rather than writing to its target.
    if (std::rename(QFile::encodeName(out.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        throw Failure(QStringLiteral("Cannot write %1").arg(path));
    // Auto-removal is turned off only after the rename succeeded. On any throw above,
    // QTemporaryFile deletes the temporary.
    out.setAutoRemove(false);
}

} // namespace platform
