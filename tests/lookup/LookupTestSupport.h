/*
 * Gives each lookup test its own temporary folder, settings database, server and BookLookup, wired
 * so that requests go to the local server. A test first registers answers, for instance with
 * serveAbc(), then runs the lookup and inspects record, prompter and the server's requests.
 * Nothing is shared between tests, because the framework builds a new fixture for each one.
 */
#pragma once
// A settings database, a local fixture server with the service addresses
// pointed at it, and a lookup with a recording prompter.

#include "FixtureServer.h"
#include "support/RecordingPrompter.h"
#include "core/db/Database.h"
#include "core/schema/AppConfig.h"
#include "lookup/BookLookup.h"
#include "lookup/LookupSettings.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>


namespace soramiru::test {

class LookupFixture : public ::testing::Test {
protected:
    LookupFixture()
        : settings(Database::openSqlite(dir.filePath(QStringLiteral("settings.sqlite")), QStringLiteral("settings"))),
          downloader(1500, 64 * 1024),
          lookup(*settings, downloader, prompter, dir.filePath(QStringLiteral("access-key")))
    {
        // Stored after lookup has been built, so the tests depend on the addresses being read when
        // a lookup runs.
        appconfig::set(*settings, lookup::kNdlSearchUrl, server.base());
        appconfig::set(*settings, lookup::kRakutenUrl, server.base());
        appconfig::set(*settings, lookup::kRakutenApplicationId, QStringLiteral("1234567890123456789"));
    }

    // The NDL answers of the book ABC : DEF, 9784065123454.
    void serveAbc()
    {
        // The link in this answer is rewritten to the server's address, which brings the second
        // request to the rule below.
        server.on(QStringLiteral("/api/opensearch?isbn=9784065123454"), ok(fixture(QStringLiteral("ndl_opensearch_isbn.xml"), server.base())));
        server.on(QStringLiteral("/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=oai:ndlsearch.ndl.go.jp:R100000002-I000012345678"),
                  ok(fixture(QStringLiteral("ndl_dcndl.xml"), server.base())));
    }
    // The NDL answers of ぐりとぐら, 9784834000016, with full-width figures.
    void serveGuri()
    {
        server.on(QStringLiteral("/api/opensearch?isbn=9784834000016"), ok(fixture(QStringLiteral("ndl_opensearch_old.xml"), server.base())));
        server.on(QStringLiteral("/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=oai:ndlsearch.ndl.go.jp:R100000002-I000001234567"),
                  ok(fixture(QStringLiteral("ndl_dcndl_old.xml"), server.base())));
    }

    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // database and the key file lie in it, and it is removed only after the database is closed;
    // lookup comes after the settings, downloader and prompter it is given.
    QTemporaryDir dir;
    std::unique_ptr<Database> settings;
    FixtureServer server;
    NetworkDownloader downloader;
    RecordingPrompter prompter;
    BookLookup lookup;
    MemoryBookRecord record;
};

}  // namespace soramiru::test
