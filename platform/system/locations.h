#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Every place outside the program's own folder comes from here. Defaults
// suit a per-user Linux install (XDG folders). When VALDRIX_SANDBOX names a
// folder, every location moves under it, so tests never touch the user's
// own files.
class Locations {
public:
    static Locations& instance();

    // Reads the environment again (tests set VALDRIX_SANDBOX and call this).
    void reset();

    // The folder of the running program: its resources, report folder and
    // default databases live here. Tests point it into their sandbox.
    QString programFolder() const;
    void setProgramFolder(const QString& folder);

    // The user's home, standing in for a drive root: HOME when it is an
    // absolute path, else the account's home from the user database.
    QString homeFolder() const;
    QString configFolder() const; // settings store files
    QString stateFolder() const;  // private state of ours
    // The registry stand-in with the install record, and the installers'
    // lock: in the account's own home from the system's user database,
    // whatever HOME or XDG_STATE_HOME say, so that every run finds the
    // record where setup wrote it.
    QString recordFolder() const;
    // The home the user database gives this account; tests put it in their
    // folder ("" gives the user database's back).
    QString accountHome() const;
    void setAccountHome(const QString& folder);
    QString dataFolder() const;    // private data of ours
    QString windowsFolder() const; // private stand-in for the Windows folder
    QString systemFolder() const;  // private stand-in for the Windows system folder
    // Private per-user temporary folder under TMPDIR (when absolute) or
    // /tmp; ends with '/'.
    QString tempFolder() const;
    QString desktopFolder() const;      // the user's desktop
    QString programsMenuFolder() const; // the user's applications menu folder
    // The floppy-exchange drive: the first medium mounted under
    // /media/<account> or /run/media/<account> that answers as a folder
    // within two seconds, or "" when there is none.
    QString exchangeDrive() const;
    // A folder of these locations whose name the environment gives in bytes
    // that are not UTF-8 text, as those bytes; empty when there is none.
    // Paths here are text, so such a folder cannot be reached by its name.
    // The temporary folder counts only `withTemp`.
    QByteArray undecodableFolder(bool withTemp = true) const;

    bool sandboxed() const { return !m_sandbox.isEmpty(); }
    QString sandbox() const { return m_sandbox; }

private:
    Locations();
    QString under(const QString& sandboxPart, const QString& normal) const;

    QString m_sandbox;
    QString m_programFolder;
    QString m_home;
    QString m_accountHome;
};

// The login name of the account the program runs as (its effective user),
// from the system's user database; "" when the database has none.
QString accountName();

// The mount points of /proc/self/mountinfo text that lie right inside one
// of `roots` (a medium mounted in a folder of its own there), in the order
// listed. Points whose names are not UTF-8 text are left out.
QStringList mountedMedia(const QByteArray& mountInfo, const QStringList& roots);

// Joins path parts with the platform separator, never doubling it. A part
// may be given with Windows separators ("\\guide\\guide.htm").
QString joinPath(const QString& folder, const QString& name);

} // namespace platform
