/*
 * Prepares each catalogue test so that its lookups go to a server inside the test program. SetUp()
 * fills the settings first and builds the lookup services on them; what that server answers is
 * then chosen in the test with serveAbc() and serveRakuten(). Books are put in with addBooks(),
 * through the same store the program uses.
 */
#pragma once
// A data database on either engine, a settings database, and the lookup
// services pointed at the local fixture server.

#include "FixtureServer.h"
#include "support/DataFixtures.h"

#include "core/books/BookStore.h"
#include "core/schema/AppConfig.h"
#include "lookup/LookupServices.h"
#include "lookup/LookupSettings.h"

#include <QTemporaryDir>

namespace soramiru::test {

class CatalogueFixture : public DataTablesTest {
protected:
    void SetUp() override
    {
        DataTablesTest::SetUp();
        if (IsSkipped())
            return;
        settings = Database::openSqlite(settingsDir.filePath(QStringLiteral("settings.sqlite")), QStringLiteral("settings"));
        // Creates the settings tables, which the appconfig::set() calls below write to.
        MakeTable(prompter).settingsStep(*settings);
        appconfig::set(*settings, lookup::kNdlSearchUrl, server.base());
        appconfig::set(*settings, lookup::kRakutenUrl, server.base());
        appconfig::set(*settings, lookup::kRakutenApplicationId, QStringLiteral("1234567890123456789"));
        const QString keyFile = settingsDir.filePath(QStringLiteral("access-key"));
        lookup::saveAccessKey(keyFile, QStringLiteral("key"));
        lookups = std::make_unique<LookupServices>(*settings, prompter, nullptr, keyFile);
    }
    void TearDown() override { lookups.reset(); }

    // NDL knows ABC : DEF (9784065123454); Rakuten answers every ISBN with it.
    void serveAbc()
    {
        server.on(QStringLiteral("/api/opensearch?isbn=9784065123454"),
                  ok(fixture(QStringLiteral("ndl_opensearch_isbn.xml"), server.base())));
        server.on(QStringLiteral("/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=oai:ndlsearch.ndl.go.jp:R100000002-I000012345678"),
                  ok(fixture(QStringLiteral("ndl_dcndl.xml"), server.base())));
    }
    void serveRakuten()
    {
        Reply r = ok(fixture(QStringLiteral("rakuten_isbn.json")));
        r.contentType = "application/json;charset=UTF-8";
        server.on(QStringLiteral("/services/api/BooksBook/Search/20170404"), r);
    }
    void addBooks(int from, int to, const BookRow &extra = {})
    {
        BookStore store(*db);
        for (int i = from; i <= to; ++i) {
            // The number is set after copying extra, so it wins over one given there, while a
            // title in extra is kept. addBooks(1, 2) alone makes 本1 and 本2.
            BookRow row = extra;
            row.insert(QStringLiteral("BOOK_ID"), i);
            if (!row.contains(QStringLiteral("syomei2")))
                row.insert(QStringLiteral("syomei2"), QStringLiteral("本%1").arg(i));
            ASSERT_TRUE(store.insert(row));
        }
    }

    // Declared before settings so that it is destroyed after it: the database file is closed
    // before its folder is removed.
    QTemporaryDir settingsDir;
    std::unique_ptr<Database> settings;
    FixtureServer server;
    std::unique_ptr<LookupServices> lookups;
};

}  // namespace soramiru::test
