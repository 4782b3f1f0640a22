// The hidden videos a run leaves when it is killed, and who may remove them.
#include "pipeline/OutputFolder.h"

#include "TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace Pipeline {
namespace {

QString HiddenVideoOf(const TempFolder &folder, long pid)
{
    return folder.write(QStringLiteral(".tarnwick-%1-a1B2c3.mp4").arg(pid), "part of a video");
}

// A process that has ended is gone even before it is reaped: the children
// of a killed run wait, ended, until whoever adopted them reaps them.
TEST(StaleTemporaries, OnlyThoseOfEndedProcessesAreRemoved)
{
    TempFolder folder;
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    const pid_t living = ::fork();
    ASSERT_GE(living, 0);
    if (living == 0) {
        ::pause();
        ::_exit(0);
    }
    // The first child is a zombie once its end is waitable; it stays one
    // because it is peeked at, not reaped.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(ended), &info, WEXITED | WNOWAIT), 0);

    const QString ofEnded = HiddenVideoOf(folder, ended);
    const QString ofLiving = HiddenVideoOf(folder, living);
    const QString ofOwn = HiddenVideoOf(folder, ::getpid());
    const QString notOurs = folder.write(QStringLiteral(".tarnwick-notes.mp4"), "kept");
    RemoveStaleTemporaries(folder.path());
    EXPECT_FALSE(QFile::exists(ofEnded));
    EXPECT_TRUE(QFile::exists(ofLiving));
    EXPECT_TRUE(QFile::exists(ofOwn));
    EXPECT_TRUE(QFile::exists(notOurs));

    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
    ::waitpid(ended, nullptr, 0);
    RemoveStaleTemporaries(folder.path());
    EXPECT_FALSE(QFile::exists(ofLiving));
}

} // namespace
} // namespace Pipeline
