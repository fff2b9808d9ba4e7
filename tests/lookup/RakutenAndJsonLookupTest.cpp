/*
 * Checks two ISBN lookups that fill a book record from JSON: Rakuten's book search, and the older
 * NDL service that is first searched for a record address and then asked for that record. The
 * fixture server stands in for both and keeps the list of requests, so the tests can check what
 * was sent as well as what was stored. The lookup object carries state from one call to the next,
 * such as the ISBN of the latest NDL lookup, which makes the order of calls matter. Outcomes
 * separate Applied, Failed and Aborted, and the prompter records the messages shown on the way.
 */
#include "LookupTestSupport.h"

using namespace soramiru;
using namespace soramiru::test;

class RakutenLookup : public LookupFixture {
protected:
    void serveRakuten(const char *file = "rakuten_isbn.json")
    {
        Reply r = ok(fixture(QString::fromLatin1(file)));
        r.contentType = "application/json;charset=UTF-8";
        // Registered without a query, so the same answer serves whatever parameters a test causes
        // to be sent.
        server.on(QStringLiteral("/services/api/BooksBook/Search/20170404"), r);
    }
};

TEST_F(RakutenLookup, FillsTheBookFromTheJsonAnswer)
{
    serveRakuten();
    // The key holds a plus sign and a space on purpose: a bare plus in a query can be read back as
    // a space, so it has to travel as %2B and the space as %20.
    ASSERT_TRUE(lookup::saveAccessKey(dir.filePath(QStringLiteral("access-key")), QStringLiteral("se+cret key")));
    // The ISBN passed in ends in a wrong check digit. The first twelve digits weighted 1 and 3 in
    // turn add up to 106, and 4 brings that to 110, so the request carries 9784065123454.
    EXPECT_EQ(lookup.lookupRakutenByIsbn(QStringLiteral("9784065123450"), record), LookupOutcome::Applied);
    EXPECT_TRUE(prompter.entries.empty());
    // The check digit is computed afresh; id and key travel encoded.
    EXPECT_EQ(server.requests(),
              QStringList{QStringLiteral("/services/api/BooksBook/Search/20170404?format=json&isbn=9784065123454"
                                         "&booksGenreId=001&applicationId=1234567890123456789&accessKey=se%2Bcret%20key")});

    const auto t = [this](const char *f) { return record.text(QString::fromLatin1(f)); };
    EXPECT_EQ(t("syomei2"), u"ABC \"完全版\"");  // escaped quotes do not end the value
    EXPECT_EQ(t("syomei3"), u"DEF");
    EXPECT_EQ(t("cyosya1"), u"山田 太郎");
    EXPECT_EQ(t("cyosya3"), u"鈴木 一郎");
    EXPECT_EQ(t("cyosya4"), u"田中 次郎/高橋 三郎");  // the fifth name stays with the fourth
    // The readings of the authors share this one field, in half-width kana and joined by a slash,
    // while the names are spread over the cyosya fields.
    EXPECT_EQ(t("key2"), u"ﾔﾏﾀﾞ ﾀﾛｳ/ｻﾄｳ ﾊﾅｺ");
    EXPECT_EQ(t("syuppansya"), u"講談社");
    EXPECT_EQ(t("syuppannen"), u"2024年05月15日");  // "頃" does not fit the field
    EXPECT_EQ(t("kakaku"), u"1540");
    EXPECT_EQ(t("URL"), u"https://books.rakuten.co.jp/rb/17654321/");
    EXPECT_EQ(t("kenmei1"), u"「ABC」の続編。\nあらすじ: 旅に出る  そして帰る。");
    EXPECT_TRUE(record.isEmpty(QStringLiteral("syomei1")));
    EXPECT_TRUE(record.isEmpty(QStringLiteral("ISBN")));  // no NDL lookup has set one
}

TEST_F(RakutenLookup, WithoutAccessKeyTheParameterIsLeftOut)
{
    serveRakuten();
    // Twelve digits without a check digit are enough for a request.
    lookup.lookupRakutenByIsbn(QStringLiteral("978406512345"), record);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().first().contains(u"accessKey"));
}

TEST_F(RakutenLookup, WithoutAnApplicationIdItSaysWhereToSetOneOnceAndAsksNothing)
{
    serveRakuten();
    appconfig::set(*settings, lookup::kRakutenApplicationId, QString());
    // Not a stop: the entry goes on, and the next book is not asked about again.
    EXPECT_EQ(lookup.lookupRakutenByIsbn(QStringLiteral("9784065123454"), record), LookupOutcome::Failed);
    EXPECT_EQ(lookup.lookupRakutenByIsbn(QStringLiteral("9784065123454"), record), LookupOutcome::Failed);
    // Two calls and one message: the lookup object remembers that it has already told the user.
    EXPECT_EQ(prompter.texts(), QStringList({lookupmsg::kRakutenNoId}));
    EXPECT_TRUE(prompter.texts()[0].contains(u"オンライン検索の設定"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RakutenLookup, FailuresAndEmptyAnswers)
{
    server.on(QStringLiteral("/services"), status(403));
    EXPECT_EQ(lookup.lookupRakutenByIsbn(QStringLiteral("9784065123454"), record), LookupOutcome::Aborted);
    serveRakuten("rakuten_none.json");
    // An answer without a book gives Failed, while the refused request before it and the unusable
    // ISBN after it give Aborted. A caller can therefore go on after the first kind and stop at
    // the other.
    EXPECT_EQ(lookup.lookupRakutenByIsbn(QStringLiteral("9784065123454"), record), LookupOutcome::Failed);
    EXPECT_EQ(lookup.lookupRakutenByIsbn(QStringLiteral("97840"), record), LookupOutcome::Aborted);
    ASSERT_EQ(prompter.texts().size(), 3);
    EXPECT_EQ(prompter.texts()[0], lookupmsg::kRakutenA);
    EXPECT_EQ(prompter.texts()[1], lookupmsg::kRakutenB);
    EXPECT_TRUE(record.values().isEmpty());
    EXPECT_EQ(server.requests().size(), 2);  // a short ISBN is never sent
}

TEST_F(RakutenLookup, AfterNdlOnlyTheFieldsNdlLeftEmptyAreFilled)
{
    serveAbc();
    serveRakuten();
    // This call has two effects the rest of the test needs: it fills part of the record, and it
    // leaves its ISBN in the lookup object for the next book.
    lookup.lookupNdlByIsbn(QStringLiteral("9784065123454"), record);
    EXPECT_EQ(lookup.lookupRakutenByIsbn(QStringLiteral("9784065123454"), record), LookupOutcome::Applied);
    EXPECT_EQ(record.text(QStringLiteral("syomei2")), u"ABC");
    // NDL's form of the name stays, although Rakuten also delivers this author. The third author
    // was empty after NDL and is filled from Rakuten.
    EXPECT_EQ(record.text(QStringLiteral("cyosya1")), u"山田太郎 著");
    EXPECT_EQ(record.text(QStringLiteral("cyosya3")), u"鈴木 一郎");
    EXPECT_EQ(record.text(QStringLiteral("URL")), u"https://books.rakuten.co.jp/rb/17654321/");

    // The next book takes the ISBN of the latest NDL lookup when its own is empty.
    MemoryBookRecord next;
    lookup.lookupRakutenByIsbn(QStringLiteral("9784065123454"), next);
    EXPECT_EQ(next.text(QStringLiteral("ISBN")), u"978406512345");
}

class NdlJsonLookup : public LookupFixture {
protected:
    void serveJson()
    {
        // The address is stored with a trailing slash, yet the requests are expected with a single
        // one, so the slash has to be dropped before paths are appended.
        appconfig::set(*settings, lookup::kNdlJsonUrl, server.base() + u'/');
        server.on(QStringLiteral("/api/opensearch?isbn=9784033280011"),
                  ok(fixture(QStringLiteral("ndl_json_search.xml"), server.base())));
        server.on(QStringLiteral("/books/R100000002-I000002345678-00.json"), ok(fixture(QStringLiteral("ndl_json_record.json"))));
    }
};

TEST_F(NdlJsonLookup, ReadsTheRecordInOrderOnOneCursor)
{
    serveJson();
    EXPECT_EQ(lookup.lookupNdlJson(QStringLiteral("978403328001"), record), LookupOutcome::Applied);
    EXPECT_TRUE(prompter.entries.empty());
    // The twelve digits passed in gain the check digit 1: their weighted sum is 79, and 1 more
    // makes 80. The record is asked for after the search has supplied its address.
    EXPECT_EQ(server.requests(), (QStringList{QStringLiteral("/api/opensearch?isbn=9784033280011"),
                                               QStringLiteral("/books/R100000002-I000002345678-00.json")}));
    const auto t = [this](const char *f) { return record.text(QString::fromLatin1(f)); };
    // A title over 60 bytes is cut at a character; the next bytes up to 120 are the subtitle.
    EXPECT_EQ(t("syomei2"), u"はらぺこあおむしのとてもながいおはなしのほんだいめいはろくじ");
    // The main title above is 30 kana of two bytes each in Shift-JIS, exactly 60 bytes. These 18
    // characters take 36 more, which stays within the second 60.
    EXPECT_EQ(t("syomei3"), u"ゅうばいとをこえるのでここできれます");
    EXPECT_EQ(t("key1"), u"ﾊﾗﾍﾟｺ ｱｵﾑｼ");
    EXPECT_EQ(t("syomei1"), u"エリック・カールの絵本改訂版");
    EXPECT_EQ(t("cyosya1"), u"カール  エリック");
    EXPECT_EQ(t("cyosya2"), u"もり  ひさし");
    // Each reading is followed by a slash and a blank, the last one too, unlike the Rakuten field,
    // where the slash stands between names.
    EXPECT_EQ(t("key2"), u"ｶｰﾙ  ｴﾘｯｸ/ ﾓﾘ  ﾋｻｼ/ ");
    EXPECT_EQ(t("syuppansya"), u"偕成社");
    EXPECT_EQ(t("syuppannen"), u"1976");
    EXPECT_EQ(t("kakaku"), u"1200");  // "１，２００円（税別）": one number, not "1"
    EXPECT_EQ(t("pageSuu"), u"25");
    EXPECT_EQ(t("ookisa"), u"29");
    EXPECT_TRUE(record.isEmpty(QStringLiteral("NDC_ID")));  // class "E" has no digits
}

TEST_F(NdlJsonLookup, FailuresStopTheWholeAction)
{
    // Not configured: the older service is not asked at all.
    EXPECT_EQ(lookup.lookupNdlJson(QStringLiteral("9784033280011"), record), LookupOutcome::Aborted);
    serveJson();
    // The search still succeeds here, so the failure comes from the second request, the one for
    // the record.
    server.on(QStringLiteral("/books/"), status(404));
    EXPECT_EQ(lookup.lookupNdlJson(QStringLiteral("9784033280011"), record), LookupOutcome::Aborted);
    // A record address that leaves the book pages is not followed.
    server.on(QStringLiteral("/api/opensearch"),
              ok("<link>" + server.base().toUtf8() + "/books/../../admin?x=1-00</link>"));
    EXPECT_EQ(lookup.lookupNdlJson(QStringLiteral("9784033280011"), record), LookupOutcome::Aborted);
    // Well-formed JSON that holds no book data. It gets a message of its own, kNdlC, apart from
    // the one for a failed download.
    server.on(QStringLiteral("/books/"), ok("{\"link\":\"x\"}"));
    // The search answer was replaced for the previous case and must be put back, or the record
    // would never be asked for.
    server.on(QStringLiteral("/api/opensearch"), ok(fixture(QStringLiteral("ndl_json_search.xml"), server.base())));
    EXPECT_EQ(lookup.lookupNdlJson(QStringLiteral("9784033280011"), record), LookupOutcome::Aborted);
    EXPECT_EQ(prompter.texts(), (QStringList{lookupmsg::kNdlB, lookupmsg::kNdlA, lookupmsg::kNdlA, lookupmsg::kNdlC}));
    // Both spellings are counted, the path as written and the path after the dots are resolved, so
    // neither form may have reached the server.
    EXPECT_EQ(server.count(QStringLiteral("/books/..")) + server.count(QStringLiteral("/admin")), 0);
    EXPECT_TRUE(record.values().isEmpty());
}

TEST_F(NdlJsonLookup, QuickRegistrationUsesNdlSearchWhileTheOlderServiceIsNotConfigured)
{
    serveAbc();
    EXPECT_EQ(lookup.lookupNdlForQuickRegistration(QStringLiteral("9784065123454"), record), LookupOutcome::Applied);
    EXPECT_EQ(record.text(QStringLiteral("syomei2")), u"ABC");
    serveJson();
    MemoryBookRecord other;
    EXPECT_EQ(lookup.lookupNdlForQuickRegistration(QStringLiteral("9784033280011"), other), LookupOutcome::Applied);
    // The same lookup object changed services once the address was set, so the setting is read at
    // the time of the call.
    EXPECT_EQ(server.count(QStringLiteral("/books/R100000002-I000002345678-00.json")), 1);
}
