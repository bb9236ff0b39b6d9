#include "platform/db/heldfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// A folder open as a descriptor of its own, and how messages show it.
class HeldFolder {
public:
    HeldFolder(int fd, const QString& shown);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int fd() const { return m_fd; }
    const QString& shown() const { return m_shown; }
    // "/proc/self/fd/N": the folder itself, not a name of it.
    const QByteArray& proc() const { return m_proc; }

private:
    int m_fd;
    QString m_shown;
    QByteArray m_proc;
};

namespace {

constexpr char ProcFolders[] = "/proc/self/fd/";

// How messages show each held folder, by its descriptor, for the names
// SQLite gives back.
std::mutex shownLock;
std::map<int, QString> shownFolders;

// Opens a folder to hold: for reading where it may be read (its entries
// listed, its changes synced), else only to reach names in it.
int openFolder(int at, const char* name) {
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The path the system keeps for a held folder, as text.
QString systemPath(int fd) {
    char path[PATH_MAX];
    const QByteArray proc = ProcFolders + QByteArray::number(fd);
    const ssize_t length = ::readlink(proc.constData(), path, sizeof path);
    return length > 0 ? QFile::decodeName(QByteArray(path, int(length))) : QString();
}

// The folder part and the last part of a path's bytes, the folder never
// cleaned.
std::pair<QByteArray, QByteArray> split(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {".", path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

} // namespace

HeldFolder::HeldFolder(int fd, const QString& shown)
    : m_fd(fd), m_shown(shown), m_proc(ProcFolders + QByteArray::number(fd)) {
    const std::lock_guard<std::mutex> lock(shownLock);
    shownFolders[fd] = shown;
}

HeldFolder::~HeldFolder() {
    {
        const std::lock_guard<std::mutex> lock(shownLock);
        shownFolders.erase(m_fd);
    }
    ::close(m_fd);
}

HeldName HeldName::resolve(const QString& path) {
    HeldName name;
    name.m_shown = path;
    const auto [folder, leaf] = split(QFile::encodeName(path));
    name.m_leaf = leaf;
    const int fd = path.isEmpty() ? -1 : openFolder(AT_FDCWD, folder.constData());
    if (fd < 0) {
        name.m_facts.error = path.isEmpty() ? ENOENT : errno;
        return name;
    }
    name.m_folder = std::make_shared<const HeldFolder>(fd, QFileInfo(path).absolutePath());
    name.m_facts = fileFactsAt(fd, leaf.constData());
    if (!name.m_facts.link())
        return name;

    // The file the link leads to, each folder on the way resolved once from
    // the one the link lies in (as many links as the system follows).
    HeldName at = name;
    for (int hop = 0; hop < 40 && at.m_facts.link(); ++hop) {
        char target[PATH_MAX];
        const ssize_t length =
            ::readlinkat(at.folder(), at.m_leaf.constData(), target, sizeof target);
        HeldName next;
        if (length <= 0 || length >= ssize_t(sizeof target)) {
            next.m_facts.error = length < 0 ? errno : ENAMETOOLONG;
            at = next;
            break;
        }
        const QByteArray to(target, int(length));
        const auto [toFolder, toLeaf] = split(to);
        const int toFd =
            openFolder(to.startsWith('/') ? AT_FDCWD : at.folder(), toFolder.constData());
        next.m_leaf = toLeaf;
        if (toFd < 0) {
            next.m_facts.error = errno;
        } else {
            const QString shown = systemPath(toFd);
            next.m_folder = std::make_shared<const HeldFolder>(toFd, shown);
            next.m_shown = shown + QLatin1Char('/') + QFile::decodeName(toLeaf);
            next.m_facts = fileFactsAt(toFd, toLeaf.constData());
        }
        at = next;
    }
    if (at.m_facts.link()) { // a loop
        at = HeldName();
        at.m_facts.error = ELOOP;
    }
    name.m_ledTo = std::make_shared<const HeldName>(at);
    return name;
}

bool HeldName::held() const {
    return m_folder != nullptr;
}

int HeldName::folderError() const {
    return m_folder ? 0 : m_facts.error;
}

int HeldName::folder() const {
    return m_folder ? m_folder->fd() : -1;
}

QString HeldName::shownFolder() const {
    return m_folder ? m_folder->shown() : QFileInfo(m_shown).absolutePath();
}

FileFacts HeldName::factsNow() const {
    if (!m_folder)
        return m_facts;
    return fileFactsAt(m_folder->fd(), m_leaf.constData());
}

const HeldName& HeldName::ledTo() const {
    return m_ledTo ? *m_ledTo : *this;
}

HeldName HeldName::withSuffix(const char* suffix) const {
    HeldName side = sibling(m_leaf + suffix);
    side.m_shown = m_shown + QLatin1String(suffix);
    return side;
}

HeldName HeldName::sibling(const QByteArray& leaf) const {
    HeldName other;
    other.m_folder = m_folder;
    other.m_leaf = leaf;
    other.m_shown = shownFolder() + QLatin1Char('/') + QFile::decodeName(leaf);
    other.m_facts = m_folder ? fileFactsAt(m_folder->fd(), leaf.constData()) : m_facts;
    return other;
}

QByteArray HeldName::sqliteName() const {
    if (!m_folder)
        return QFile::encodeName(m_shown);
    return m_folder->proc() + '/' + m_leaf;
}

bool HeldName::sameFolder(const HeldName& other) const {
    return m_folder && other.m_folder &&
           fileFacts(m_folder->fd()).sameFile(fileFacts(other.m_folder->fd()));
}

QString shownName(const char* sqliteName) {
    const QByteArray name(sqliteName ? sqliteName : "");
    if (name.startsWith(ProcFolders)) {
        const qsizetype slash = name.indexOf('/', qsizetype(sizeof ProcFolders) - 1);
        bool number = false;
        const int fd =
            name.mid(qsizetype(sizeof ProcFolders) - 1, slash - qsizetype(sizeof ProcFolders) + 1)
                .toInt(&number);
        if (slash > 0 && number) {
            const std::lock_guard<std::mutex> lock(shownLock);
            if (const auto found = shownFolders.find(fd); found != shownFolders.end())
                return found->second + QLatin1Char('/') + QFile::decodeName(name.mid(slash + 1));
        }
    }
    return QFile::decodeName(name);
}

void syncFolder(const HeldName& name) {
    if (name.folder() >= 0)
        ::fsync(name.folder());
}

} // namespace platform
