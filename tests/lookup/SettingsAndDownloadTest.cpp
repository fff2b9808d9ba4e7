/*
 * Checks the settings the lookups start from, the file that holds the access key, and which
 * addresses the downloader will fetch. Values stored in the database take the place of the
 * defaults when the settings are loaded, while the key comes from a file whose path the caller
 * passes. The downloads run against a local server, so no outside service is needed.
 */
#include "LookupTestSupport.h"

#include "support/FileAccess.h"

#include <QFile>

using namespace soramiru;
using namespace soramiru::test;

TEST(LookupSettings, DefaultsAreTheRealServicesAndAddressesLoseTrailingSlashes)
{
    QTemporaryDir dir;
    auto db = Database::openSqlite(dir.filePath(QStringLiteral("s.sqlite")), QStringLiteral("s"));
    auto s = lookup::LookupSettings::load(*db, dir.filePath(QStringLiteral("key")));
    EXPECT_EQ(s.ndlSearchUrl, u"https://ndlsearch.ndl.go.jp");
    EXPECT_EQ(s.ndlOaiRepository, u"ndlsearch.ndl.go.jp");
    EXPECT_EQ(s.rakutenUrl, u"https://openapi.rakuten.co.jp");
    EXPECT_TRUE(s.ndlJsonUrl.isEmpty());
    EXPECT_TRUE(s.rakutenAccessKey.isEmpty());
    EXPECT_EQ(s.marcDatabasePath, dir.filePath(QStringLiteral("marc.sqlite")));

    // Both slashes at the end are dropped on loading, not just one.
    appconfig::set(*db, lookup::kNdlSearchUrl, QStringLiteral("http://example.test/ndl//"));
    appconfig::set(*db, lookup::kMarcDatabase, dir.filePath(QStringLiteral("x/m.sqlite")));
    s = lookup::LookupSettings::load(*db, {});
    EXPECT_EQ(s.ndlSearchUrl, u"http://example.test/ndl");
    EXPECT_EQ(s.marcDatabasePath, dir.filePath(QStringLiteral("x/m.sqlite")));
}

// Saving creates the missing conf folder and strips the blanks around the key. Saving an empty key
// removes the file.
TEST(LookupSettings, AccessKeyFileIsReadableByItsOwnerOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("conf/rakuten-access-key"));
    ASSERT_TRUE(lookup::saveAccessKey(file, QStringLiteral(" abc123 ")));
    EXPECT_EQ(lookup::loadAccessKey(file), u"abc123");
#ifdef Q_OS_WIN
    // Sealed for the user as well: the file does not hold the key in clear.
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains("abc123"));
    stored.close();
#endif
    // Has to be asked before the next line deletes the file; the answer is judged last, so that a
    // skip still leaves the deletion checked.
    const std::optional<bool> othersMayRead = test::othersMayRead(file);
    ASSERT_TRUE(lookup::saveAccessKey(file, {}));
    EXPECT_FALSE(QFile::exists(file));
    if (!othersMayRead)
        GTEST_SKIP() << test::kNoAccessListUnderWine;
    EXPECT_FALSE(*othersMayRead);
}

TEST(Downloader, OnlyWebAddressesAreFetched)
{
    QTemporaryDir dir;
    // The file exists and can be read, so a failed get comes from its scheme and not from a
    // missing file.
    QFile local(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("local");
    local.close();
    NetworkDownloader downloader(500);
    EXPECT_FALSE(downloader.get(QUrl::fromLocalFile(local.fileName())).ok);
    EXPECT_FALSE(downloader.get(QUrl(QStringLiteral("ftp://127.0.0.1/x"))).ok);

    FixtureServer server;
    server.on(QStringLiteral("/ok"), ok("body"));
    const Download good = downloader.get(QUrl(server.base() + QStringLiteral("/ok")));
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.body, "body");
    // No rule matches this path, so the server answers 404. The status is passed on, but the body
    // stays empty.
    const Download missing = downloader.get(QUrl(server.base() + QStringLiteral("/missing")));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.httpStatus, 404);
    EXPECT_TRUE(missing.body.isEmpty());
}
