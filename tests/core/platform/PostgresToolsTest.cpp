// Finding pg_dump and pg_restore where PostgreSQL installs them.
#include "core/platform/PostgresTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;

namespace {

// An executable file named name in folder (made when missing).
QString makeTool(const QString &folder, const QString &name)
{
    // QFile::open does not make folders, so the whole path has to exist before the file is opened.
    QDir().mkpath(folder);
#ifdef _WIN32
    const QString path = QDir(folder).filePath(name + QStringLiteral(".exe"));
#else
    const QString path = QDir(folder).filePath(name);
#endif
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("#!/bin/sh\nexit 0\n");
    f.close();
    // The execute bits are added to whatever the new file already has. On POSIX a file just
    // created has none, so it would not count as a program.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    // Cleaned, so that it can be compared as text with a search result that went through cleanPath
    // as well.
    return QDir::cleanPath(path);
}

// A name no real installation carries, so a tool on the machine running the tests cannot be found
// by chance where an empty result is expected.
const QString kTool = QStringLiteral("soramiru_no_such_pg_tool");

}  // namespace

TEST(PostgresTools, TheNewestInstalledVersionIsFoundNotTheFirstByName)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("PostgreSQL"));
    makeTool(root + QStringLiteral("/9.6/bin"), kTool);
    const QString newest = makeTool(root + QStringLiteral("/16/bin"), kTool);
    makeTool(root + QStringLiteral("/15/bin"), kTool);
    // As text "9.6" sorts after "16", and 15 was made last, so neither name order nor creation
    // order leads to 16. By number 17 comes first, but its bin is empty, which leaves 16.
    QDir().mkpath(root + QStringLiteral("/17/bin"));  // a newer version without the tool
    EXPECT_EQ(QDir::cleanPath(platform::findPostgresTool(kTool, {}, {dir.filePath(QStringLiteral("none")), root})), newest);
}

TEST(PostgresTools, AConfiguredFolderIsTheOnlyPlaceLookedIn)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("PostgreSQL"));
    makeTool(root + QStringLiteral("/16/bin"), kTool);
    const QString chosen = makeTool(dir.filePath(QStringLiteral("chosen")), kTool);
    EXPECT_EQ(QDir::cleanPath(platform::findPostgresTool(kTool, dir.filePath(QStringLiteral("chosen")), {root})), chosen);
    // The folder "empty" was never made. The tool under root in 16/bin must still not be offered
    // in its place.
    EXPECT_EQ(platform::findPostgresTool(kTool, dir.filePath(QStringLiteral("empty")), {root}), QString());
    EXPECT_EQ(platform::findPostgresTool(kTool, {}, {dir.filePath(QStringLiteral("none"))}), QString());
}
