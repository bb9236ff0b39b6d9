#include "platform/system/shortcut.h"

#include "platform/value/failure.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace platform {

namespace {

// Escapes of the desktop entry "string" type.
QString escaped(const QString& s) {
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
    bool quote = arg.isEmpty();
    for (QChar c : arg)
        if (reserved.contains(c))
            quote = true;
    QString a;
    for (QChar c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            a += QLatin1Char('\\');
        a += c;
    }
    a.replace(QLatin1String("%"), QLatin1String("%%"));
    return quote ? QLatin1Char('"') + a + QLatin1Char('"') : a;
}

bool isPage(const QString& target) {
    QString suffix = QFileInfo(target).suffix().toLower();
    return suffix == QLatin1String("htm") || suffix == QLatin1String("html");
}

} // namespace

QString desktopEntryText(const QString& linkPath, const Shortcut& s) {
    QString name = QFileInfo(linkPath).fileName();
    if (name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        name.chop(4);
    QString t = QStringLiteral("[Desktop Entry]\n");
    if (isPage(s.targetPath)) {
        t += QStringLiteral("Type=Link\n");
        t += QStringLiteral("Name=%1\n").arg(escaped(name));
        t += QStringLiteral("URL=%1\n")
                 .arg(escaped(QUrl::fromLocalFile(s.targetPath).toString(QUrl::FullyEncoded)));
    } else {
        QString exec = execArgument(s.targetPath);
        if (!s.arguments.isEmpty())
            exec += QLatin1Char(' ') + s.arguments;
        t += QStringLiteral("Type=Application\n");
        t += QStringLiteral("Name=%1\n").arg(escaped(name));
        t += QStringLiteral("Exec=%1\n").arg(escaped(exec));
        if (!s.workingDirectory.isEmpty())
            t += QStringLiteral("Path=%1\n").arg(escaped(s.workingDirectory));
    }
    if (!s.iconLocation.isEmpty())
        t += QStringLiteral("Icon=%1\n").arg(escaped(s.iconLocation));
    if (!s.description.isEmpty())
        t += QStringLiteral("Comment=%1\n").arg(escaped(s.description));
    return t;
}

void saveShortcut(const QString& linkPath, const Shortcut& shortcut) {
    QSaveFile f(linkPath);
    if (!f.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("Cannot write the shortcut %1").arg(linkPath));
    f.write(desktopEntryText(linkPath, shortcut).toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!f.commit())
        throw Failure(QStringLiteral("Cannot write the shortcut %1").arg(linkPath));
}

} // namespace platform
