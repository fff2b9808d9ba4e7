// The server's tools run while the window that started them keeps painting.
#include "core/backup/BackupFiles.h"
#include "core/backup/PgTools.h"
#include "core/platform/ForTests.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace soramiru;

namespace {

// Writes a script as pg_dump into a temporary folder and points pgtools at it while the object
// lives. That setting outlasts any one call, so a test keeps the object until its last runTool.
struct ToolFolder {
    QTemporaryDir dir;
    explicit ToolFolder(const QByteArray &script)
    {
        const QString path = dir.filePath(QStringLiteral("pg_dump"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(script);
        f.close();
        // A newly written file carries no execute bit, so the system would refuse to start the
        // script. The bits it already has are kept.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
        backup::pgtools::setFolder(dir.path());
    }
    // This body runs before the member dir is destroyed, so the setting is cleared while the
    // folder still exists.
    ~ToolFolder() { backup::pgtools::setFolder({}); }
};

}  // namespace

TEST(PgTools, EventsAreHandledWhileTheDumpRuns)
{
#ifdef _WIN32
    GTEST_SKIP() << "the stand-in tool is a shell script";
#else
    ToolFolder tool("#!/bin/sh\nsleep 0.6\nexit 0\n");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    QString error;
    EXPECT_TRUE(backup::files::runTool(QStringLiteral("pg_dump"), {}, ServerSettings{}, &error)) << error.toStdString();
    // The timer lives in this thread, so it ticks only if runTool lets events through. A 0.6 s
    // sleep has room for about 12 ticks of 50 ms; asking for 3 allows for a slow machine.
    EXPECT_GE(ticks, 3);
#endif
}

TEST(PgTools, AFailingOrMissingToolSaysWhy)
{
#ifdef _WIN32
    GTEST_SKIP() << "the stand-in tool is a shell script";
#else
    // The message goes to standard output, and echo ends it with a newline that the expected text
    // lacks.
    ToolFolder tool("#!/bin/sh\necho 'pg_dump: error: connection refused'\nexit 1\n");
    QString error;
    EXPECT_FALSE(backup::files::runTool(QStringLiteral("pg_dump"), {}, ServerSettings{}, &error));
    EXPECT_EQ(error, QStringLiteral("pg_dump: error: connection refused"));
    // The folder holds only pg_dump, so this start fails. Reusing error also shows that the
    // earlier message is replaced.
    EXPECT_FALSE(backup::files::runTool(QStringLiteral("pg_restore"), {}, ServerSettings{}, &error));
    EXPECT_EQ(error, QStringLiteral("pg_restore を起動できません。PostgreSQL のクライアントツールをインストールしてください。"));
#endif
}

namespace {

// Polls for a condition another process brings about, up to the deadline.
bool becomes(const std::function<bool()> &condition, int seconds = 30)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!condition()) {
        // Checked after the condition, which is therefore tried at least once, even with 0
        // seconds.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

// A restore killed in the task manager must take its pg_restore with it:
// left running, it would replace the data without the program's lock.
TEST(PgTools, AToolEndsWithTheProgramThatRanIt)
{
    const QString helper = QStandardPaths::findExecutable(QStringLiteral("tool_helper"), {QCoreApplication::applicationDirPath()});
    ASSERT_FALSE(helper.isEmpty());
    QTemporaryDir tools;
    // The stand-in pg_dump is the helper itself, which then waits for its end.
    const QString suffix = QFileInfo(helper).suffix();  // ".exe" on Windows
    ASSERT_TRUE(QFile::copy(helper, tools.filePath(suffix.isEmpty() ? QStringLiteral("pg_dump") : QStringLiteral("pg_dump.") + suffix)));
    const QString pidFile = tools.filePath(QStringLiteral("tool.pid"));
    QProcess program;
    program.start(helper, {QStringLiteral("run"), tools.path(), pidFile});
    ASSERT_TRUE(program.waitForStarted());
    // An early exit of the helper ends the wait too, instead of using up the 30 seconds; the
    // second look for the file tells the two outcomes apart.
    const bool toolStarted = becomes([&] { return QFile::exists(pidFile) || program.state() == QProcess::NotRunning; })
                             && QFile::exists(pidFile);
    if (!toolStarted) {
        program.kill();
        program.waitForFinished();
        FAIL() << "the tool never started: " << program.readAllStandardError().toStdString();
    }
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qint64 tool = f.readAll().toLongLong();
    // toLongLong gives 0 for empty or non-numeric text, so this stops a bad id before it is used.
    ASSERT_GT(tool, 0);
    // Without this, a tool that had already ended by itself would pass the final check.
    EXPECT_TRUE(platform::fortests::processRunning(tool));

    program.kill();  // SIGKILL, TerminateProcess: nothing of the program runs after it
    ASSERT_TRUE(program.waitForFinished());
    const bool ended = becomes([tool] { return !platform::fortests::processRunning(tool); });
    // The result is taken first, then a surviving tool is ended so that it does not outlive the
    // test.
    if (!ended)
        platform::fortests::endProcess(tool);
    EXPECT_TRUE(ended) << "the tool went on running after the program that ran it was killed";
}
