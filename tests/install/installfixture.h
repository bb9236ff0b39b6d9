#pragma once

#include "platform/ui/dialogs.h"
#include "tests/support/sandbox.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Texts and lists of texts show as text in the tests' messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(l[i], os);
    }
    *os << '}';
}

// For its lifetime the test process meets file permissions as an ordinary
// user does, also when it runs as root (as CI does): the rights that
// override them are dropped from its effective set, then given back. So a
// read-only folder holds against the installer programs in every run.
class OrdinaryRights {
public:
    OrdinaryRights();
    ~OrdinaryRights();
    OrdinaryRights(const OrdinaryRights&) = delete;
    OrdinaryRights& operator=(const OrdinaryRights&) = delete;

private:
    bool m_dropped = false;
    unsigned m_effective[2] = {0, 0};
};

// A sandbox for the installer programs: scripted message boxes, an ended
// program recorded instead of quitting, guide pages recorded instead of
// opened, and the programs' module values cleared.
class InstallTest : public testsupport::SandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the sandbox (folders made on the way).
    void write(const QString& name, const QByteArray& data, bool executable = false);
    QByteArray read(const QString& absolutePath) const;
    bool exists(const QString& absolutePath) const;

    // The payload folder "vdx3" of setup, filled with stand-ins for the
    // program, resources, guide and components, and the real cabinet tools
    // of the build. Returns the payload files' contents by payload name.
    QMap<QString, QByteArray> makePayload();
    QString payload() const;
    // The 22 cabinet names and the 12 guide names.
    static QStringList guideNames();

    // Every file under a folder, relative path -> content.
    static QMap<QString, QByteArray> snapshot(const QString& folder);

    // Runs setup from a fresh payload to its finish page.
    QMap<QString, QByteArray> installProduct(bool desktop = true, bool menu = true);
    // Runs setup from the payload as it is to its finish page, without a
    // failure.
    void runSetup(bool desktop = true, bool menu = true);
    // The payload as scripts/make-payload.sh makes it of the build output.
    void makeRealPayload();
    // Calls tick every 10 ms, as a program's timer does, while running()
    // holds; gives the ticks. Still running after a minute fails the test,
    // naming what it waited for.
    static int tickWhile(const std::function<bool()>& running, const std::function<void()>& tick,
                         const char* what);

    // What GLib makes of desktop entries, one line a file: "loaded" or
    // "refused".
    QStringList glib(const QStringList& files) const;
    // The desktop IDs GLib lists for the sandbox's menus alone.
    QStringList glibDesktopIds() const;
    // The entries setup makes: the desktop's, then the menu's three.
    QStringList shortcutEntries() const;
    QString menuFolder() const;
    QString menuDirectoryFile() const; // the submenu's ".directory"
    QString mergedMenuFile() const;    // the submenu's merged ".menu"
    QString installDir() const;
    QString systemFolder() const;
    // A value of the install record, "<none>" when missing.
    QString record(const char* name) const;
    bool recordKey() const;
    void setRecord(const char* name, const QString& value);

    // Sets environment variables for the rest of the test (an empty value
    // unsets one) and reads the locations again; TearDown puts everything
    // back. Without VALDRIX_SANDBOX the locations follow HOME, XDG_* and
    // TMPDIR as on a user's desktop, so a test points them all into the
    // sandbox.
    void setEnvironment(const QList<std::pair<const char*, QByteArray>>& variables);
    // Leaves the sandbox mode: HOME is the sandbox's "home", the XDG base
    // folders and TMPDIR are unset or as given (paths under the sandbox).
    void outsideSandbox(const QList<std::pair<const char*, QByteArray>>& variables = {});
    // Every folder under the sandbox (relative paths), to see what a run made.
    QStringList folders() const;

    platform::ui::ScriptedDialogs dialogs;
    int ended = 0;
    QList<QUrl> opened;
    bool browser = true; // a program takes the pages opened
    // Ticks of setup's timer a cabinet maker may take in a test (10 ms
    // each): as long as tickWhile() waits.
    static constexpr int kTestCabinetDeadline = 6000;

private:
    QMap<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
};
