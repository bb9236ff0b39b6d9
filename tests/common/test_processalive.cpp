/*
 * Tests common::IsProcessRunning: the test's own id counts as running while 0 and -1 do not; a
 * QProcess child runs until waited for, then does not; a detached `true`, given 2000 as second
 * argument, is not.
 */
#include "common/processalive.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(IsProcessRunning, OwnProcessRunsNonPositiveIdsDoNot)
{
    EXPECT_TRUE(common::IsProcessRunning(getpid(), 0));
    EXPECT_FALSE(common::IsProcessRunning(0, 0));
    EXPECT_FALSE(common::IsProcessRunning(-1, 0));
}

TEST(IsProcessRunning, FollowsAChildToItsEnd)
{
    QProcess p;
    p.start("sleep", {"0.3"});
    ASSERT_TRUE(p.waitForStarted());
    int pid = int(p.processId());
    EXPECT_TRUE(common::IsProcessRunning(pid, 0));
    p.waitForFinished();
    EXPECT_FALSE(common::IsProcessRunning(pid, 0));
}

TEST(IsProcessRunning, ExitedDetachedProcessIsNotRunning)
{
    qint64 pid = 0;
    ASSERT_TRUE(QProcess::startDetached("true", {}, QString(), &pid));
    EXPECT_FALSE(common::IsProcessRunning(int(pid), 2000));
}
