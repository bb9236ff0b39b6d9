/*
 * Holds the path rules shared by setup, repair and removal: checks that a path survives the
 * file-name encoding, that an install folder or a place of the installation is acceptable,
 * normalisation of typed and recorded folders, and the wording of messages about bad names. The
 * install-folder check compares both the given path and its canonical form against the protected
 * folders and the folders of other parts, each listed in clean and canonical form, so a link on
 * either side does not slip past. The final checks read file facts, mostly without following a
 * last link, and accept a path that does not exist yet.
 */
#include "install/common/installpaths.h"

#include "install/common/module1.h"
#include "install/common/record.h"
#include "platform/system/filefacts.h"
#include "platform/system/locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace install {

namespace {

using platform::joinPath;

// Paths are compared in their clean forms.
QString trimmed(const QString& p) {
    // An empty path stays empty rather than becoming ".", so atOrAbove can reject it.
    return p.isEmpty() ? p : QDir::cleanPath(p);
}

// a is b, or a folder above b.
bool atOrAbove(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    QString x = trimmed(a), y = trimmed(b);
    // The "/" appended stops "/home/u" from counting as above "/home/user"; "/" is above every
    // path.
    return x == y || x == QLatin1String("/") || y.startsWith(x + QLatin1Char('/'));
}

bool inside(const QString& path, const QString& folder) {
    // The arguments are swapped: a path is inside a folder when the folder is at or above it.
    return atOrAbove(folder, path);
}

// The canonical form of a path whose last part may not exist yet.
QString canonical(const QString& path) {
    // Only the parent is resolved, so "/tmp/link/new" with "/tmp/link" pointing to "/real" gives
    // "/real/new"; a missing parent gives "".
    QFileInfo fi(path);
    QString parent = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return QString();
    // Avoids "//name" for an entry directly under the root.
    return parent == QLatin1String("/") ? parent + fi.fileName()
                                        : parent + QLatin1Char('/') + fi.fileName();
}

QStringList protectedFolders() {
    const platform::Locations& l = platform::Locations::instance();
    // The last entry is the temporary folder's parent, so a temp folder "/home/u/tmp" also
    // protects "/home/u".
    QStringList folders{
        l.homeFolder(),   l.windowsFolder(), l.systemFolder(),
        l.tempFolder(),   l.desktopFolder(), l.programsMenuFolder(),
        l.configFolder(), l.stateFolder(),   l.recordFolder(),
        l.dataFolder(),   l.programFolder(), QFileInfo(trimmed(l.tempFolder())).path()};
    QStringList all;
    for (const QString& f : folders) {
        // Both forms are kept so a folder reached by a path through a link is matched either way.
        all << trimmed(f);
        QString c = QFileInfo(f).canonicalFilePath();
        if (!c.isEmpty())
            all << c;
    }
    return all;
}

// The folders that hold another part of the installation (the submenu and
// the menu files, the restore set and uninstaller, the record) or are one:
// an install folder in one would take the user's files there with it when
// removed.
QStringList partFolders() {
    const platform::Locations& l = platform::Locations::instance();
    // The folder one level above the programs menu folder, which holds "desktop-directories".
    const QString data = QFileInfo(trimmed(l.programsMenuFolder())).path();
    QStringList folders{l.programsMenuFolder(),
                        joinPath(data, QStringLiteral("desktop-directories")),
                        joinPath(l.configFolder(), kMergedMenuTail),
                        l.dataFolder(),
                        l.stateFolder(),
                        l.recordFolder(),
                        SystemFolder,
                        MenuFolder,
                        QFileInfo(MenuDirectory).path(),
                        QFileInfo(MergedMenu).path()};
    QStringList all;
    for (const QString& f : folders) {
        // An empty entry, or the "." that QFileInfo::path gives for a name without a folder part,
        // would match nothing useful and is skipped.
        if (f.isEmpty() || f == QLatin1String("."))
            continue;
        all << trimmed(f);
        const QString c = QFileInfo(f).canonicalFilePath();
        if (!c.isEmpty())
            all << c;
    }
    return all;
}

} // namespace

QString UncarriedPathRefusal(const QString& path) {
    if (path.contains(QChar(0)))
        return QStringLiteral("it holds a NUL character");
    // A string that does not come back unchanged from the local file-name encoding would name a
    // different file on disk.
    if (QFile::decodeName(QFile::encodeName(path)) != path)
        return QStringLiteral("it holds characters that file names cannot carry");
    return QString();
}

QString DriveRoot(const QString& path) {
    const platform::Locations& l = platform::Locations::instance();
    // The home is cleaned, so "/home/u/" still yields "/home/u/"; the other folders are cleaned
    // inside inside.
    QString home = trimmed(l.homeFolder());
    QStringList own{home, l.dataFolder(), l.stateFolder(), l.configFolder()};
    if (l.sandboxed())
        own << l.sandbox();
    for (const QString& f : own)
        if (inside(path, f))
            return home + QLatin1Char('/');
    return QStringLiteral("/");
}

QString InstallFolderRefusal(const QString& folder) {
    const QString uncarried = UncarriedPathRefusal(folder);
    if (!uncarried.isEmpty())
        return uncarried;
    // Comparing with the cleaned form refuses a trailing "/", "//", "." and ".." parts, so
    // "/opt/Valdrix 3.0/" is refused.
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')) ||
        QDir::cleanPath(folder) != folder)
        return QStringLiteral("it is no plain absolute path");
    if (QFileInfo(folder).fileName() != QLatin1String(kInstallFolderName))
        return QStringLiteral("its name is not %1").arg(QLatin1String(kInstallFolderName));
    // Empty when the parent does not exist; then only the given path is checked.
    QString real = canonical(folder);
    // Refused when the folder is, or lies above, a protected folder; lying below one, such as
    // inside the home, is allowed.
    for (const QString& p : protectedFolders())
        if (atOrAbove(folder, p) || (!real.isEmpty() && atOrAbove(real, p)))
            return QStringLiteral("it is or holds a folder of your own or of the system");
    for (const QString& p : partFolders())
        if (inside(folder, p) || (!real.isEmpty() && inside(real, p)))
            return QStringLiteral("it lies in %1, a folder of another part of the installation")
                .arg(p);

    const platform::FileFacts facts = platform::fileFacts(folder);
    // A folder that does not exist is accepted, but only for ENOENT; an error such as EACCES means
    // its state is unknown and it is refused.
    if (!facts.exists())
        return facts.error == ENOENT ? QString() : QStringLiteral("it cannot be read");
    if (facts.link())
        return QStringLiteral("it is a symbolic link");
    if (!facts.folder())
        return QStringLiteral("it is not a folder");
    if (!facts.ownedByUs())
        return QStringLiteral("it belongs to another user");
    return QString();
}

bool IsValidatedInstallFolder(const QString& folder) {
    return InstallFolderRefusal(folder).isEmpty();
}

QString CleanFolder(const QString& folder) {
    // ".." parts are removed lexically, so "/a/b/../c" becomes "/a/c"; a relative folder gives "".
    return folder.startsWith(QLatin1Char('/')) ? QDir::cleanPath(folder) : QString();
}

QString RecordedFolder(const QString& folder) {
    if (!folder.startsWith(QLatin1Char('/')))
        return folder;
    // "//opt/./V//" becomes "/opt/V", and "/" stays "/"; ".." is left alone because removing it
    // lexically could name another folder when a link lies before it.
    QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.contains(QStringLiteral("..")))
        return folder;
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString ShownName(const QByteArray& bytes) {
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        // The expected length from the lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
        // 4; a continuation byte or 0xF8 and above gives 0.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x06 ? 2
                           : (lead >> 4) == 0x0e ? 3
                           : (lead >> 3) == 0x1e ? 4
                                                 : 0;
        const QByteArray sequence = bytes.mid(i, length);
        // A sequence is shown as text only when its lead is no control byte, all its bytes are
        // there and decoding then re-encoding gives the same bytes, which rejects any sequence the
        // decoder replaces.
        if (length > 0 && lead >= 0x20 && lead != 0x7f && sequence.size() == length &&
            QString::fromUtf8(sequence).toUtf8() == sequence) {
            shown += QString::fromUtf8(sequence);
            i += length;
            continue;
        }
        // Otherwise only the lead byte is escaped and the scan goes on at the next byte, so bytes
        // 41 FF 0A show as "A\xFF\x0A".
        shown += QStringLiteral("\\x") +
                 QString::number(lead, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        ++i;
    }
    return shown;
}

QString LocationsRefusal(bool forSetup) {
    const platform::Locations& l = platform::Locations::instance();
    // The uninstaller works from the record and needs no temporary folder.
    const QByteArray undecodable = l.undecodableFolder(forSetup);
    // A non-empty result is the raw name of a folder whose name does not decode; forSetup decides
    // which folders are looked at.
    if (!undecodable.isEmpty())
        return QStringLiteral("The name of the folder\n%1\nis not valid UTF-8 text, impossible to "
                              "continue")
            .arg(ShownName(undecodable));
    QStringList folders{l.homeFolder(),  l.dataFolder(),    l.configFolder(),
                        l.stateFolder(), l.desktopFolder(), l.programsMenuFolder()};
    if (forSetup)
        folders << l.tempFolder();
    // Every folder must be absolute before anything else is checked.
    for (const QString& folder : folders)
        if (!folder.startsWith(QLatin1Char('/')))
            return QStringLiteral("The folder\n%1\nis not an absolute path, impossible to continue")
                .arg(folder);
    // Setup writes these paths into files of lines (the directive file,
    // desktop entries), where a control character would end or split one.
    for (const QString& folder : folders) {
        // The uninstaller skips this check: it writes no files of lines from these paths.
        const QString c = forSetup ? ControlCharacterIn(folder) : QString();
        if (!c.isEmpty())
            return QStringLiteral("The name of the folder\n%1\nholds %2, impossible to continue")
                .arg(ShownName(QFile::encodeName(QDir::cleanPath(folder))), c);
    }
    // A home at the root would put the install folder and every folder of
    // ours at the top of the file system.
    if (forSetup && QDir::cleanPath(l.homeFolder()) == QLatin1String("/"))
        return QStringLiteral("The home folder is the root folder /, impossible to continue");
    return QString();
}

QString ControlCharacterIn(const QString& path) {
    // C0 controls and DEL count; a newline gives "the control character U+000A".
    for (QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("the control character U+") +
                   QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper();
    return QString();
}

QString DesktopEntryRefusal(const QString& path) {
    // The first offending character wins, so "%" before a control character is the one named.
    for (QChar c : path) {
        if (c == QLatin1Char('%'))
            return QStringLiteral("the character \"%\"");
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return ControlCharacterIn(c);
    }
    return QString();
}

QString PlaceRefusal(const QString& place, const QString& tail, int own) {
    const QString uncarried = UncarriedPathRefusal(place);
    if (!uncarried.isEmpty())
        return uncarried;
    // For place "/home/u/.wine/windows/system32" and tail "windows/system32", the ending is
    // "/windows/system32" and the walk starts at "/home/u/.wine".
    const QString ending = tail.isEmpty() ? QString() : QLatin1Char('/') + tail;
    if (!place.startsWith(QLatin1Char('/')) || QDir::cleanPath(place) != place ||
        !place.endsWith(ending) || place.size() == ending.size())
        return QStringLiteral("it is not where setup puts it");
    const QStringList parts = tail.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = place.chopped(ending.size());
    // The folder above setup's own parts, then each part; the parts that
    // setup makes itself may not be links, the others are the user's
    // folders as they are (a link among them included).
    for (qsizetype i = -1; i < parts.size(); ++i) {
        if (i >= 0)
            at += QLatin1Char('/') + parts[i];
        // With two tail parts and own = 1 only "system32" is setup's own: its facts are taken
        // without following a link, while the root and "windows" are followed to whatever they
        // lead to.
        const bool setupsOwn = i >= parts.size() - own;
        const platform::FileFacts facts =
            setupsOwn ? platform::fileFacts(at) : platform::fileFactsLedTo(at);
        if (!facts.exists())
            return facts.error == ENOENT ? QString() : QStringLiteral("%1 cannot be read").arg(at);
        if (facts.link())
            return QStringLiteral("%1 is a symbolic link").arg(at);
        if (!facts.folder())
            return QStringLiteral("%1 is not a folder").arg(at);
        if (!facts.ownedByUs())
            return QStringLiteral("%1 belongs to another user").arg(at);
    }
    return QString();
}

QString PlaceRoot(const QString& place, const QString& tail) {
    const QString ending = QLatin1Char('/') + tail;
    // For "/w/windows/system32" and tail "windows/system32" this gives "/w"; "/windows/system32"
    // gives "" because nothing lies above the tail.
    return place.endsWith(ending) && place.size() > ending.size() ? place.chopped(ending.size())
                                                                  : QString();
}

// The folder's own facts when it is a folder itself that belongs to us.
static bool ownFolder(const QString& folder, platform::FileFacts* facts) {
    *facts = platform::fileFacts(trimmed(folder));
    // The path is cleaned first, so a trailing "/" does not change which entry's facts are read.
    return facts->folder() && facts->ownedByUs();
}

bool IsPrivateFolder(const QString& folder) {
    platform::FileFacts facts;
    // Mode 0755 passes, 0775 or 0757 fails: group or other write access makes it not private.
    return ownFolder(folder, &facts) && (facts.mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsOwnFolder(const QString& folder) {
    platform::FileFacts facts;
    return ownFolder(folder, &facts);
}

QString NotOwnFolder(const QString& what, const QString& folder) {
    // e.g. "the restore folder /x (not a plain folder of yours)".
    return QStringLiteral("the %1 %2 (not a plain folder of yours)").arg(what, folder);
}

} // namespace install
