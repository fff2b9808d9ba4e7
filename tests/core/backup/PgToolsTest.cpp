// The server's tools run while the window that started them keeps painting.
#include "core/backup/BackupFiles.h"
#include "core/backup/PgTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace soramiru;

namespace {

// Puts a script named pg_dump into a temporary folder and points the tool lookup there. The
// destructor resets the lookup, so the next test does not inherit a folder that is gone.
struct ToolFolder {
    QTemporaryDir dir;
    explicit ToolFolder(const QByteArray &script)
    {
        const QString path = dir.filePath(QStringLiteral("pg_dump"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(script);
        // Closed before it is run: the script must be on disk, and Linux refuses to execute a file
        // still open for writing.
        f.close();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
        backup::pgtools::setFolder(dir.path());
    }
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
    // In 0.6 seconds a 50 ms timer can fire about 12 times, but only if runTool lets events
    // through. Asking for 3 leaves room for a slow machine.
    timer.start(50);
    QString error;
    EXPECT_TRUE(backup::files::runTool(QStringLiteral("pg_dump"), {}, ServerSettings{}, &error)) << error.toStdString();
    EXPECT_GE(ticks, 3);
#endif
}

TEST(PgTools, AFailingOrMissingToolSaysWhy)
{
#ifdef _WIN32
    GTEST_SKIP() << "the stand-in tool is a shell script";
#else
    // The message goes to standard output, and the expected error has lost its line end.
    ToolFolder tool("#!/bin/sh\necho 'pg_dump: error: connection refused'\nexit 1\n");
    QString error;
    EXPECT_FALSE(backup::files::runTool(QStringLiteral("pg_dump"), {}, ServerSettings{}, &error));
    EXPECT_EQ(error, QStringLiteral("pg_dump: error: connection refused"));
    // The folder holds no pg_restore, so this is a failure to start, and its message replaces the
    // earlier one.
    EXPECT_FALSE(backup::files::runTool(QStringLiteral("pg_restore"), {}, ServerSettings{}, &error));
    EXPECT_EQ(error, QStringLiteral("pg_restore を起動できません。PostgreSQL のクライアントツールをインストールしてください。"));
#endif
}
