#include "platform/system/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {

namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// "scheme:..." with a scheme of two letters or more ("C:" is no URL).
bool looksLikeUrl(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && !target.startsWith(QLatin1Char('-'));
}

// Starts a program in a session of its own (no terminal signal reaches
// it), stdin from /dev/null, no descriptor of ours but stdout and stderr.
// Returns its pid, or -1.
pid_t spawnOnItsOwn(const QString& program, const QStringList& args) {
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
#endif
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return failed ? -1 : pid;
}

// Whether /proc says the process has ended but is not reaped yet: the
// state letter follows the last ')' of its stat line (the name may hold
// one). A process that cannot be looked at is taken as it is.
bool endedUnreaped(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X';
}

// How the children that alive() reaped ended, until asked.
std::map<pid_t, int>& endedChildren() {
    static std::map<pid_t, int> ended;
    return ended;
}

bool alive(pid_t pid) {
    // An ended child of ours is reaped, so it does not linger as a zombie.
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        endedChildren()[pid] = status;
        return false;
    }
    if (kill(pid, 0) != 0 && errno != EPERM) // EPERM: it runs as someone else
        return false;
    if (!endedUnreaped(pid))
        return true;
    // It ended after the first look: a child of ours is reaped now, or its
    // status would be lost and a clean exit read as a failure.
    if (waitpid(pid, &status, WNOHANG) == pid)
        endedChildren()[pid] = status;
    return false;
}

// Watches a started opener without blocking: gives the verdict and reaps
// the process when it ends, however late that is. Its end is looked for
// often at first, when most openers end, then less often.
class OpenerWatch : public QObject {
public:
    OpenerWatch(pid_t pid, std::function<void(bool)> verdict)
        : QObject(QCoreApplication::instance()), m_pid(pid), m_verdict(std::move(verdict)) {
        connect(&m_timer, &QTimer::timeout, this, &OpenerWatch::poll);
        m_timer.start(50);
    }

private:
    void poll() {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno != EINTR)) {
            // Reaped already by IsProcessRunning, which kept how it ended.
            const bool opened = r == m_pid ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                                           : EndedChildExitCode(m_pid) == 0;
            m_timer.stop();
            if (auto verdict = std::exchange(m_verdict, nullptr))
                verdict(opened);
            deleteLater();
        } else if (++m_polls == 100) {
            m_timer.setInterval(250);
        }
    }

    pid_t m_pid;
    std::function<void(bool)> m_verdict;
    int m_polls = 0;
    QTimer m_timer;
};

} // namespace

bool IsProcessRunning(int32_t pid, int32_t waitMs) {
    if (pid <= 0)
        return false;
    if (waitMs > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (alive(pid) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return alive(pid);
}

int EndedChildExitCode(int32_t pid) {
    const auto it = endedChildren().find(pid);
    if (it == endedChildren().end())
        return -1;
    const int status = it->second;
    endedChildren().erase(it);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool startDetached(const QString& program, const QStringList& args, qint64* pid,
                   const QString& workingFolder) {
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, args, workingFolder, pid);
}

QString findProgramOnPath(const QStringList& candidates) {
    const QStringList folders =
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        if (candidate.contains(QLatin1Char('/'))) {
            if (isExecutableFile(candidate))
                return QFileInfo(candidate).absoluteFilePath();
            continue;
        }
        for (const QString& folder : folders) {
            const QString path = QDir(folder).absoluteFilePath(candidate);
            if (isExecutableFile(path))
                return path;
        }
    }
    return {};
}

bool openWithDefaultApplication(const QString& target, std::function<void(bool)> verdict) {
    const QString opener =
        target.isEmpty() ? QString() : findProgramOnPath({QStringLiteral("xdg-open")});
    const QString argument = looksLikeUrl(target) ? target : QFileInfo(target).absoluteFilePath();
    const pid_t pid = opener.isEmpty() ? -1 : spawnOnItsOwn(opener, {argument});
    QCoreApplication* app = QCoreApplication::instance();
    if (pid < 0) {
        if (verdict && app)
            QTimer::singleShot(0, app, [verdict = std::move(verdict)] { verdict(false); });
        else if (verdict)
            verdict(false);
        return false;
    }
    // Without an event loop nobody watches; the opener is left to itself.
    if (app)
        new OpenerWatch(pid, std::move(verdict));
    return true;
}

} // namespace platform
