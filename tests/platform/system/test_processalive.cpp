#include "platform/system/process.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool isRunning(pid_t pid, int waitMs = 0) {
    return platform::IsProcessRunning(int32_t(pid), waitMs);
}

// A child that ends at once and stays unreaped: a zombie of ours. It is
// certainly a zombie once waitid has seen it end without reaping it.
pid_t ownZombie() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    siginfo_t info{};
    if (pid > 0)
        waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    return pid;
}

// A zombie that is not ours: a child of ours starts a grandchild, sees it end
// without reaping it, tells us its pid and waits to be ended itself. Neither
// we nor the host's init can reap the grandchild meanwhile.
struct ForeignZombie {
    pid_t parent = -1;
    pid_t zombie = -1;

    ForeignZombie() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        parent = fork();
        if (parent == 0) {
            close(fds[0]);
            const pid_t grandchild = fork();
            if (grandchild == 0)
                _exit(0);
            siginfo_t info{};
            waitid(P_PID, id_t(grandchild), &info, WEXITED | WNOWAIT);
            (void)!write(fds[1], &grandchild, sizeof grandchild);
            for (;;)
                pause();
        }
        close(fds[1]);
        if (parent > 0 && read(fds[0], &zombie, sizeof zombie) != sizeof zombie)
            zombie = -1;
        close(fds[0]);
    }
    ~ForeignZombie() {
        if (parent > 0) {
            kill(parent, SIGKILL);
            waitpid(parent, nullptr, 0);
        }
    }
};

} // namespace

TEST(IsProcessRunning, OwnProcessRunsNonPositiveIdsDoNot) {
    EXPECT_TRUE(isRunning(getpid()));
    EXPECT_FALSE(isRunning(0));
    EXPECT_FALSE(isRunning(-1));
}

TEST(IsProcessRunning, FollowsAChildToItsEnd) {
    // It runs until its input ends, however long the check takes.
    QProcess p;
    p.start("cat");
    ASSERT_TRUE(p.waitForStarted());
    const pid_t pid = pid_t(p.processId());
    EXPECT_TRUE(isRunning(pid));
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_FALSE(isRunning(pid));
}

TEST(IsProcessRunning, AZombieIsNotRunning) {
    {
        SCOPED_TRACE("a zombie of ours");
        const pid_t pid = ownZombie();
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(isRunning(pid));
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the ended child was reaped";
    }
    {
        SCOPED_TRACE("another process's zombie");
        ForeignZombie z;
        ASSERT_GT(z.zombie, 0);
        EXPECT_TRUE(isRunning(z.parent));
        EXPECT_FALSE(isRunning(z.zombie));
    }
}

TEST(IsProcessRunning, TheWaitEndsWhenTheProcessEnds) {
    qint64 pid = 0;
    ASSERT_TRUE(QProcess::startDetached("true", {}, QString(), &pid));
    // Generous: the answer comes as soon as it has ended, reaped or not.
    EXPECT_FALSE(isRunning(pid_t(pid), 60000));

    ForeignZombie z;
    ASSERT_GT(z.zombie, 0);
    EXPECT_TRUE(isRunning(z.parent, 50)) << "a running process outlasts the wait";
}

TEST(IsProcessRunning, AChildsExitStatusIsKeptHoweverItsEndFallsBetweenTheLooks) {
    // Polled without pause, a child's end falls now and then between the
    // reaping look and the look at /proc; its status must be kept either way.
    int lost = 0;
    for (int i = 0; i < 300; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile int spin = 0;
            while (spin < (i % 50) * 2000)
                spin = spin + 1;
            _exit(7);
        }
        ASSERT_GT(pid, 0);
        while (isRunning(pid)) {
        }
        if (platform::EndedChildExitCode(int32_t(pid)) != 7)
            ++lost;
        waitpid(pid, nullptr, WNOHANG);
    }
    EXPECT_EQ(lost, 0) << "children whose exit status was lost";
}
