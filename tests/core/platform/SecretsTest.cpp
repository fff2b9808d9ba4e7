// Secrets are kept so that only their owner can read them, whatever was at
// the place before.
#include "core/platform/Secrets.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;

namespace {

// Permission bits beyond the owner's own (on POSIX "User" is the owner too).
[[maybe_unused]] QFileDevice::Permissions othersCan(const QString &file)
{
    // Mode 0644 leaves the group and other read bits, 0600 leaves nothing. The owner's execute bit
    // is not masked out, so it would show up here too.
    return QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

TEST(Secrets, AFileOthersCouldReadIsReplacedByAnOwnerOnlyOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("postgresql/pgpass.conf"));
    ASSERT_TRUE(platform::writeOwnerOnlyFile(file, "old\n"));
    // Widens the rights on the existing file first, so the second write meets a looser file than
    // it would have made itself.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadOther | QFile::ReadGroup));
    ASSERT_TRUE(platform::writeOwnerOnlyFile(file, "host:5432:Book:library:pw\n"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The new text is shorter or longer than the old one without mattering: nothing of "old" may
    // remain.
    EXPECT_EQ(f.readAll(), QByteArray("host:5432:Book:library:pw\n"));
#ifndef _WIN32
    EXPECT_EQ(othersCan(file), QFileDevice::Permissions());
#endif
}

TEST(Secrets, ASavedSecretReadsBackAndAnEmptyOneRemovesIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("conf/key"));
    // Nothing was saved yet: a missing file reads as an empty string, not as an error the caller
    // must handle.
    EXPECT_EQ(platform::loadSecret(file), QString());
    // A plus sign, a blank and half-width kana show that the text comes back unaltered by any
    // encoding on the way.
    ASSERT_TRUE(platform::saveSecret(file, QStringLiteral("se+cret ｷｰ")));
    EXPECT_EQ(platform::loadSecret(file), QStringLiteral("se+cret ｷｰ"));
#ifndef _WIN32
    EXPECT_EQ(othersCan(file), QFileDevice::Permissions());
#endif
    // Saving an empty secret deletes the file instead of leaving an empty one behind.
    ASSERT_TRUE(platform::saveSecret(file, {}));
    EXPECT_FALSE(QFile::exists(file));
    // Without a path there is nowhere to save, and that is reported as false.
    EXPECT_FALSE(platform::saveSecret(QString(), QStringLiteral("x")));
}
