/*
 * Drives a title search against a fixture server, from the typed fields to the request, the pick
 * list and the details address, and then the fetch that replaces a book record. Both stages share
 * one object: search() fills rows(), and fetch() and detailsUrl() take an index into that list, so
 * a search has to come first. Answers to the confirmation question are queued in the prompter
 * before the call that asks it.
 */
#include "LookupTestSupport.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "lookup/NdlTitleSearch.h"

using namespace soramiru;
using namespace soramiru::test;

class NdlTitleSearchTest : public LookupFixture {
protected:
    NdlTitleSearchTest() : search(*settings, lookup, prompter)
    {
        server.on(QStringLiteral("/api/opensearch?"), ok(fixture(QStringLiteral("ndl_title_search.xml"), server.base())));
        // A later on() for the shorter /api/oaipmh path takes over from this entry. The fetch test
        // depends on that to turn the same request into a failure and back.
        server.on(QStringLiteral("/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=oai:ndlsearch.ndl.go.jp:R100000002-I000001234567"),
                  ok(fixture(QStringLiteral("ndl_dcndl_old.xml"), server.base())));
    }
    NdlTitleSearch search;
};

TEST_F(NdlTitleSearchTest, SearchFillsThePickListUntilAnEntryWithoutTitle)
{
    search.open();
    EXPECT_TRUE(search.rows().empty());
    search.title = QStringLiteral(u"ぐりとぐら");
    search.search();
    ASSERT_EQ(server.requests().size(), 1);
    // Lower-casing keeps the check independent of the case of the hex digits. The cnt parameter
    // goes along here because the title is the sole search field filled in.
    EXPECT_EQ(server.requests().first().toLower(),
              u"/api/opensearch?&title=%e3%81%90%e3%82%8a%e3%81%a8%e3%81%90%e3%82%89&cnt=100");

    const auto &rows = search.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].syomei, u"ぐりとぐら");
    EXPECT_EQ(rows[0].url, u"R100000002-I000001234567");
    EXPECT_EQ(rows[0].cyosya, u"なかがわりえこ 文");
    EXPECT_EQ(rows[0].publisher, u"福音館書店");
    EXPECT_EQ(rows[0].isbn, u"4-8340-0001-X");
    EXPECT_TRUE(rows[0].memo.contains(u"<dcndl:seriesTitle>"));
    EXPECT_EQ(rows[1].syomei, u"ぐりとぐら & なかまたち");
    EXPECT_EQ(rows[2].url, u"");

    // The list stays for the next opening.
    search.close();
    search.open();
    EXPECT_EQ(search.rows().size(), 3u);
    EXPECT_EQ(search.detailsUrl(0).toString(), server.base() + QStringLiteral("/books/R100000002-I000001234567"));
    // Row 2 came without an identifier, so there is no page address to build from it.
    EXPECT_FALSE(search.detailsUrl(2).isValid());
}

TEST_F(NdlTitleSearchTest, MoreThanATitleAsksWithoutTheCountAndAFailureLeavesTheListEmpty)
{
    search.title = QStringLiteral("A B");
    search.creator = QStringLiteral(u"中川");
    search.search();
    EXPECT_EQ(server.requests().last().toLower(), u"/api/opensearch?&title=a+b&creator=%e4%b8%ad%e5%b7%9d");

    server.on(QStringLiteral("/api/opensearch?"), status(500));
    search.search();
    EXPECT_EQ(prompter.texts(), QStringList{lookupmsg::kNdl});
    // The first search was answered with the fixture, so the failed one must clear what it had
    // listed.
    EXPECT_TRUE(search.rows().empty());
    EXPECT_EQ(tables::rowCount(*settings, QStringLiteral("wk")), 0);
}

TEST_F(NdlTitleSearchTest, FetchReplacesTheBookOnlyAfterYesAndOnlyOnceTheRecordArrived)
{
    search.title = QStringLiteral(u"ぐりとぐら");
    search.search();
    record.setValue(QStringLiteral("syomei2"), QStringLiteral(u"古い書名"));
    record.setValue(QStringLiteral("kakaku"), QStringLiteral("999"));
    record.setValue(QStringLiteral("NDC_ID"), 480.0);
    record.setValue(QStringLiteral("HKN_ID"), 2);
    // Comparing whole maps also catches a field that was added or removed, not just a changed
    // value.
    const QVariantMap before = record.values();

    prompter.answers = {Answer::No};
    EXPECT_EQ(search.fetch(0, record), NdlTitleSearch::After::StayOpen);
    EXPECT_EQ(record.values(), before);

    server.on(QStringLiteral("/api/oaipmh"), status(503));
    prompter.answers = {Answer::Yes};
    EXPECT_EQ(search.fetch(0, record), NdlTitleSearch::After::StayOpen);
    // Yes was answered here, so an unchanged record shows that nothing is written before the
    // download has succeeded.
    EXPECT_EQ(record.values(), before);

    server.on(QStringLiteral("/api/oaipmh"), ok(fixture(QStringLiteral("ndl_dcndl_old.xml"), server.base())));
    prompter.answers = {Answer::Yes};
    EXPECT_EQ(search.fetch(0, record), NdlTitleSearch::After::Close);
    EXPECT_EQ(prompter.texts(), (QStringList{ndlmsg::kReplace, ndlmsg::kReplace, ndlmsg::kReplace}));
    EXPECT_EQ(record.text(QStringLiteral("syomei2")), u"ぐりとぐら");
    EXPECT_EQ(record.text(QStringLiteral("syomei1")), u"こどものとも傑作集");
    EXPECT_EQ(record.text(QStringLiteral("kakaku")), u"330");
    EXPECT_EQ(record.value(QStringLiteral("NDC_ID")).toDouble(), 720.0);
    // The book keeps twelve digits: 978 and nine more, without the check digit.
    EXPECT_EQ(record.text(QStringLiteral("ISBN")), u"978483400001");
    EXPECT_EQ(record.value(QStringLiteral("HKN_ID")).toInt(), 2);  // not one of the replaced fields
}
