// Secrets are kept so that only their owner can read them, whatever was at
// the place before.
#include "core/platform/Secrets.h"
#include "core/support/OwnerOnly.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::expectOwnerOnly;

TEST(Secrets, AFileOthersCouldReadIsReplacedByAnOwnerOnlyOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pgpass.conf"));
    {
        // A plain file: the folder's access list, or mode bits for everyone.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadOther | QFile::ReadGroup));
    EXPECT_FALSE(platform::isOwnerOnly(file));

    ASSERT_TRUE(platform::writeOwnerOnlyFile(file, "host:5432:Book:library:pw\n"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("host:5432:Book:library:pw\n"));
    expectOwnerOnly(file);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pgpass.conf")});  // no working copy left
}

TEST(Secrets, ASavedSecretReadsBackAndAnEmptyOneRemovesIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("conf/key"));
    EXPECT_EQ(platform::loadSecret(file), QString());
    ASSERT_TRUE(platform::saveSecret(file, QStringLiteral("se+cret ｷｰ")));
    EXPECT_EQ(platform::loadSecret(file), QStringLiteral("se+cret ｷｰ"));
    expectOwnerOnly(file);
    ASSERT_TRUE(platform::saveSecret(file, {}));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(platform::saveSecret(QString(), QStringLiteral("x")));
}
