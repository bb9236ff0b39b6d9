/*
 * Serialises setup, repair and removal through a kernel flock on "install.lock" in the record
 * folder. take opens or creates that file, checks it is a plain file of this user's, takes an
 * exclusive lock without waiting and keeps the descriptor in m_fd, so the lock lives until
 * release, the destructor or the process's end. heldElsewhere only probes an existing file with a
 * shared lock and creates nothing. Both report a held lock with busyText, which names the
 * installation the record gives.
 */
#include "install/common/installlock.h"

#include "install/common/installpaths.h"
#include "install/common/module1.h"
#include "install/common/record.h"
#include "platform/system/filefacts.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace install {

InstallLock::~InstallLock() {
    release();
}

// Empty when the record folder is unknown; take turns that into its own message.
QString InstallLock::file() {
    const QString folder = platform::Locations::instance().recordFolder();
    return folder.isEmpty() ? QString()
                            : platform::joinPath(folder, QStringLiteral("install.lock"));
}

namespace {

// The box of a program that finds the lock held: it names the installation
// the record gives, as the one at work has written it (its record comes
// before anything it makes).
QString busyText() {
    RecordedInstall found;
    platform::skip([&] { found = ReadRecordedInstall(); });
    const QString wait = QStringLiteral("Wait until it has ended, then start this one again.");
    // Without a record, or one giving no folder, the text names no installation.
    if (!found.present || found.installDir.isEmpty())
        return QStringLiteral("Another setup or uninstaller of Valdrix 3.0 is at work.\n") + wait;
    return QStringLiteral("Another setup or uninstaller of Valdrix 3.0 is at work on the "
                          "installation recorded in\n%1\n")
               .arg(found.installDir) +
           wait;
}

} // namespace

QString InstallLock::heldElsewhere() {
    const QString path = file();
    if (path.isEmpty())
        return QString();
    // A missing file, or one that cannot be opened, counts as free.
    const int fd = platform::openRegularFile(path, platform::FileCheck::NoFollow).fd;
    if (fd < 0)
        return QString();
    int r;
    // Retried while a signal interrupts the call, so an interruption is never read as a held lock.
    while ((r = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // A shared probe fails with EWOULDBLOCK only while another open file holds the exclusive lock;
    // closing drops any shared lock this probe got.
    const bool busy = r != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? busyText() : QString();
}

QString InstallLock::take() {
    // A second take by the holder succeeds without opening the file again.
    if (held())
        return QString();
    const QString path = file();
    const auto refused = [&](const QString& why) {
        return QStringLiteral("The lock file of the installers\n%1\ncannot be used: %2, "
                              "impossible to continue")
            .arg(path, why);
    };
    if (path.isEmpty())
        return QStringLiteral("The user database gives no home folder for the install record, "
                              "impossible to continue");
    if (!MakePrivateFolder(platform::Locations::instance().recordFolder()))
        return refused(QStringLiteral("its folder cannot be made"));
    // Opened as a regular file of ours only: never through a link, never a
    // named pipe that would hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return refused(QString::fromLocal8Bit(strerror(errno)));
    // The checks run on the opened descriptor, so they concern the very file that will be locked,
    // not whatever the path names later.
    if (const platform::FileFacts facts = platform::fileFacts(fd);
        !facts.regular() || !facts.ownedByUs()) {
        ::close(fd);
        return refused(QStringLiteral("it is not a plain file of yours"));
    }
    int r;
    // LOCK_NB makes take answer at once; the loop only repeats on EINTR.
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return busyText();
        return refused(QString::fromLocal8Bit(strerror(error)));
    }
    // The lock lasts exactly as long as this descriptor stays open.
    m_fd = fd;
    return QString();
}

// Safe to call twice: m_fd is reset to -1, so a later release or the destructor closes nothing.
void InstallLock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace install
