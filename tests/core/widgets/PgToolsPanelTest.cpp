// The folder of pg_dump and pg_restore, typed in its settings panel.
#include "support/KeyInput.h"

#include "core/backup/PgTools.h"
#include "core/db/Database.h"
#include "core/schema/AppConfig.h"
#include "core/startup/TDM.h"
#include "core/widgets/PgToolsPanel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;

namespace {

// Puts a file with the tool's name into the folder, which is created if needed. On Windows the
// name needs .exe to count as a program.
void makeTool(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
#ifdef _WIN32
    QFile f(QDir(folder).filePath(name + QStringLiteral(".exe")));
#else
    QFile f(QDir(folder).filePath(name));
#endif
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // A newly written file has no execute permission on Unix, so it would not pass for a program
    // without this.
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

}  // namespace

TEST(PgToolsPanel, AFolderWithBothToolsIsStoredAndUsedAnEmptyOneSearchesAgain)
{
    QTemporaryDir dir;
    TDM dm;
    dm.setSettings(Database::openSqlite(dir.filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW")));
    const QString bin = dir.filePath(QStringLiteral("pg/bin"));
    makeTool(bin, QStringLiteral("pg_dump"));

    PgToolsPanel panel(dm);
    auto *folder = panel.findChild<QLineEdit *>();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->accessibleName(), QStringLiteral("pg_dump のフォルダ"));
    test::typeText(folder, QDir::toNativeSeparators(bin));
    QLabel *found = nullptr;
    // The panel has more than one label, so the right one is picked by its accessible name.
    for (QLabel *label : panel.findChildren<QLabel *>())
        if (label->accessibleName() == u"使う pg_dump")
            found = label;
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->text().startsWith(QDir::toNativeSeparators(bin))) << found->text().toStdString();

    // pg_restore is missing: refused, nothing stored.
    EXPECT_EQ(panel.store(), QStringLiteral("%1 に pg_restore がありません。").arg(bin));
    EXPECT_EQ(appconfig::get(dm.settings(), QString::fromLatin1(backup::pgtools::kFolderSetting)), QString());

    makeTool(bin, QStringLiteral("pg_restore"));
    EXPECT_EQ(panel.store(), QString());
    // The folder was typed with native separators, but is stored with Qt's forward slashes, as in
    // bin.
    EXPECT_EQ(appconfig::get(dm.settings(), QString::fromLatin1(backup::pgtools::kFolderSetting)), bin);
    EXPECT_TRUE(backup::pgtools::path(QStringLiteral("pg_dump")).startsWith(bin));

    // The next start takes it from the settings database.
    backup::pgtools::setFolder({});
    backup::pgtools::loadSetting(dm.settings());
    EXPECT_EQ(backup::pgtools::folder(), bin);

    folder->clear();
    // An empty field is valid and clears the folder, so no check for the two tools applies.
    EXPECT_EQ(panel.store(), QString());
    EXPECT_EQ(backup::pgtools::folder(), QString());
}
