/*
 * Checks the lookup of a book by ISBN at NDL, first as a whole against the local server and then
 * rule by rule on short pieces of XML. A lookup asks OpenSearch, follows the first record's link
 * to its dcndl record, gathers both in a LookupResult and applies that to the book. Failures are
 * told apart by outcome, by message and by whether the second request was made. In the failing
 * cases the book must stay untouched.
 */
#include "LookupTestSupport.h"

#include "core/text/Cp932.h"

using namespace soramiru;
using namespace soramiru::test;

namespace {

QString text(const MemoryBookRecord &r, const char *field) { return r.text(QString::fromLatin1(field)); }

}  // namespace

class NdlLookup : public LookupFixture {};

TEST_F(NdlLookup, FillsTheBookFromTheFirstRecordAndItsDcndlRecord)
{
    serveAbc();
    // Twelve figures go in and the request carries thirteen. Weighted 1 and 3 in turn they add up
    // to 106, so the check digit is 4.
    EXPECT_EQ(lookup.lookupNdlByIsbn(QStringLiteral("978406512345"), record), LookupOutcome::Applied);
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join(u'|').toStdString();
    // Only the first record's book is fetched, by its identifier without any suffix.
    EXPECT_EQ(server.requests(),
              (QStringList{QStringLiteral("/api/opensearch?isbn=9784065123454"),
                           QStringLiteral("/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier="
                                          "oai:ndlsearch.ndl.go.jp:R100000002-I000012345678")}));

    EXPECT_TRUE(record.editing());
    EXPECT_EQ(text(record, "syomei1"), u"Q&A文庫");  // the dcndl series title wins, entity decoded
    EXPECT_EQ(text(record, "syomei2"), u"ABC");      // split at " : ", the separator's blanks gone
    EXPECT_EQ(text(record, "syomei3"), u"DEF 2");    // volume appended
    EXPECT_EQ(text(record, "key1"), u"ｴｰﾋﾞｰｼｰ : ﾃﾞｨｰｲｰｴﾌ");
    EXPECT_EQ(text(record, "cyosya1"), u"山田太郎 著");
    EXPECT_EQ(text(record, "cyosya2"), u"佐藤花子 絵");
    EXPECT_EQ(text(record, "cyosya3"), u"");
    EXPECT_EQ(text(record, "key2"), u"ﾔﾏﾀﾞ  ﾀﾛｳ  1970- ｻﾄｳ  ﾊﾅｺ  ");
    EXPECT_EQ(text(record, "syuppansya"), u"講談社");
    EXPECT_EQ(text(record, "syuppannen"), u"2019.5");
    EXPECT_EQ(text(record, "kakaku"), u"1500");
    EXPECT_EQ(text(record, "pageSuu"), u"205p ");
    EXPECT_EQ(text(record, "ookisa"), u"22");
    EXPECT_EQ(text(record, "kenmei1"), u"二つの話を収めた短編集。あらすじ付き");
    EXPECT_EQ(text(record, "ISBN"), u"978406512345");
    // The class 913.6 feeds four fields: the division 910, the label colour 9, the note without
    // its point as 9136, and the front of the call number.
    EXPECT_EQ(record.value(QStringLiteral("NDC_ID")).toDouble(), 910.0);
    EXPECT_EQ(record.value(QStringLiteral("yobi1_ID")).toInt(), 9);
    EXPECT_EQ(text(record, "biko"), u"9136");
    // The two characters come from the first author's reading, and no volume follows the last
    // hyphen.
    EXPECT_EQ(text(record, "seikyu"), u"913-ﾔﾏ-");
    EXPECT_TRUE(record.isEmpty(QStringLiteral("URL")));
}

// Year, price, pages and size come in full-width figures and must be changed before numbers are
// cut out of them, or the price could not be read as 330.
TEST_F(NdlLookup, FullWidthFiguresOfOldRecordsBecomeHalfWidth)
{
    serveGuri();
    EXPECT_EQ(lookup.lookupNdlByIsbn(QStringLiteral("9784834000016"), record), LookupOutcome::Applied);
    EXPECT_EQ(text(record, "syomei1"), u"こどものとも傑作集");
    EXPECT_EQ(text(record, "syomei2"), u"ぐりとぐら");
    EXPECT_EQ(text(record, "syuppannen"), u"1975");
    EXPECT_EQ(text(record, "kakaku"), u"330");
    EXPECT_EQ(text(record, "pageSuu"), u"290p ");
    EXPECT_EQ(text(record, "ookisa"), u"19");  // "㎝" is a centimetre too
    EXPECT_EQ(text(record, "key2"), u"ﾅｶｶﾞﾜ, ﾘｴｺ ｵｵﾑﾗ, ﾕﾘｺ  ");
    // The division is the class cut down to tens, 726 to 720, while the call number keeps all
    // three figures.
    EXPECT_EQ(record.value(QStringLiteral("NDC_ID")).toDouble(), 720.0);
    EXPECT_EQ(text(record, "seikyu"), u"726-ﾅｶ-");
    EXPECT_EQ(text(record, "ISBN"), u"978483400001");
}

// Each field is decided on its own: the typed class and call number stay, yet the empty note still
// takes the class found by the lookup.
TEST_F(NdlLookup, KeepsWhatTheLibrarianTypedAndFillsOnlyEmptyFields)
{
    serveAbc();
    record.setValue(QStringLiteral("syomei2"), QStringLiteral(u"手入力の書名"));
    record.setValue(QStringLiteral("kakaku"), QStringLiteral("2000"));
    record.setValue(QStringLiteral("NDC_ID"), 480.0);
    record.setValue(QStringLiteral("seikyu"), QStringLiteral("480-ｱｲ-"));
    EXPECT_EQ(lookup.lookupNdlByIsbn(QStringLiteral("9784065123454"), record), LookupOutcome::Applied);
    EXPECT_EQ(text(record, "syomei2"), u"手入力の書名");
    EXPECT_EQ(text(record, "kakaku"), u"2000");
    EXPECT_EQ(record.value(QStringLiteral("NDC_ID")).toDouble(), 480.0);
    EXPECT_EQ(text(record, "seikyu"), u"480-ｱｲ-");
    EXPECT_EQ(text(record, "biko"), u"9136");  // empty, so filled
    EXPECT_EQ(text(record, "syomei3"), u"DEF 2");
}

TEST_F(NdlLookup, AnswerWithoutBookLinkGivesOneMessageAndNoRecordRequest)
{
    // The short prefix answers any ISBN, so the request gets this reply whatever number is sent.
    server.on(QStringLiteral("/api/opensearch"), ok(fixture(QStringLiteral("ndl_opensearch_nolink.xml"), server.base())));
    // What an earlier lookup left in the result must not land in this book.
    lookup.result().title = QStringLiteral(u"前の本");
    EXPECT_EQ(lookup.lookupNdlByIsbn(QStringLiteral("9784001103014"), record), LookupOutcome::Failed);
    EXPECT_EQ(prompter.texts(), QStringList{lookupmsg::kNdl});
    EXPECT_EQ(server.count(QStringLiteral("/api/oaipmh")), 0);
    EXPECT_TRUE(record.values().isEmpty());
}

// kNdlA stands for a download that failed, kNdl for an answer that arrived but held no usable
// record. Bytes that are not UTF-8 give a message of their own and abort instead of failing.
TEST_F(NdlLookup, BadAnswersGiveTheirMessageAndLeaveTheRecordAlone)
{
    // A shorter wait than the fixture's keeps the hanging case quick. The size limit is the same
    // 64 KiB, well below the 200 KiB of the oversized answer.
    NetworkDownloader impatient(300, 64 * 1024);
    BookLookup quick(*settings, impatient, prompter, dir.filePath(QStringLiteral("access-key")));
    Reply hang;
    hang.mode = Reply::Hang;
    Reply drop;
    drop.mode = Reply::Drop;
    const struct {
        const char *name;
        Reply reply;
        QString message;
        LookupOutcome outcome;
    } cases[] = {
        {"404", status(404), lookupmsg::kNdlA, LookupOutcome::Failed},
        {"500", status(500), lookupmsg::kNdlA, LookupOutcome::Failed},
        {"closed without answer", drop, lookupmsg::kNdlA, LookupOutcome::Failed},
        {"no answer in time", hang, lookupmsg::kNdlA, LookupOutcome::Failed},
        {"too large", ok(QByteArray(200 * 1024, 'x')), lookupmsg::kNdlA, LookupOutcome::Failed},
        {"empty", ok(QByteArray()), lookupmsg::kNdl, LookupOutcome::Failed},
        {"garbage", ok("\x01\x02 not a feed {"), lookupmsg::kNdl, LookupOutcome::Failed},
        {"not UTF-8", ok(fixture(QStringLiteral("ndl_opensearch_sjis.xml"), server.base())),
         QStringLiteral("UTF-8 Unknown code."), LookupOutcome::Aborted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rules pile up under the same prefix; since the server searches from the newest, each
        // case gets its own reply.
        server.on(QStringLiteral("/api/opensearch"), c.reply);
        prompter.entries.clear();
        MemoryBookRecord fresh;
        EXPECT_EQ(quick.lookupNdlByIsbn(QStringLiteral("9784834000016"), fresh), c.outcome);
        EXPECT_EQ(prompter.texts(), QStringList{c.message});
        EXPECT_TRUE(fresh.values().isEmpty());
    }
    // Checked once after all cases, as the server's list of requests is never cleared: none of
    // them may reach the second step.
    EXPECT_EQ(server.count(QStringLiteral("/api/oaipmh")), 0);
}

TEST_F(NdlLookup, FailedRecordDownloadStopsTheWholeActionSilently)
{
    serveAbc();
    // This prefix is shorter than the one registered by serveAbc() but still wins, because the
    // newest rule counts and not the longest.
    server.on(QStringLiteral("/api/oaipmh"), status(500));
    // The first answer was good and already read, but without the second nothing may be applied,
    // not even the part that is known.
    EXPECT_EQ(lookup.lookupNdlByIsbn(QStringLiteral("9784065123454"), record), LookupOutcome::Aborted);
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_TRUE(record.values().isEmpty());
}

TEST_F(NdlLookup, OpenSearchParseTakesTheFirstRecordOnly)
{
    // The ISBN is the caller's and not part of the answer, so parsing has to leave it alone.
    lookup.result().isbn = QStringLiteral("kept");
    // Read without a server address, so the fixture's links stay as recorded; parsing alone
    // requests nothing.
    lookup.parseNdlOpenSearch(QString::fromUtf8(fixture(QStringLiteral("ndl_opensearch_isbn.xml"))));
    const LookupResult &r = lookup.result();
    EXPECT_EQ(r.isbn, u"kept");
    // Still raw here: the part after the semicolon, the birth year in the author and the comma in
    // the price are dealt with by later steps.
    EXPECT_EQ(r.seriesTitle, u"Q&A文庫 ; ヤ-12-2");
    EXPECT_EQ(r.authors[0], u"山田, 太郎, 1970-");
    EXPECT_EQ(r.authors[1], u"佐藤 花子 絵");
    EXPECT_EQ(r.authors[2], u"");  // not the second record's creators
    EXPECT_EQ(r.authorReading, u"ヤマダ, タロウ   ");
    EXPECT_EQ(r.price, u"1,500円");
    EXPECT_EQ(r.ndc, u"913.6");
    EXPECT_EQ(r.year, u"");  // the service writes the year with a type attribute
}

TEST_F(NdlLookup, OpenSearchTitleVolumeExtentAndClassRules)
{
    // A title is split at " : " and the volume follows the subtitle after a blank; without a
    // volume that blank stays, as in "C:D ". An extent is split at the semicolon, so "205p ; 22cm"
    // gives "205p " and 22, and one without a semicolon goes wholly to the pages. Of several
    // classes the newer NDC10 is taken before NDC9.
    const struct {
        const char16_t *entry;
        const char16_t *title, *subtitle, *pages, *size, *ndc;
    } cases[] = {
        {u"<dc:title>ABC : DEF</dc:title><dcndl:volume>2</dcndl:volume>", u"ABC", u"DEF 2", u"", u"", u""},
        // A colon without spaces belongs to the proper title.
        {u"<dc:title>ストラング:線形代数イントロダクション</dc:title>", u"ストラング:線形代数イントロダクション", u"", u"", u"",
         u""},
        {u"<dc:title>A:B : C:D</dc:title>", u"A:B", u"C:D ", u"", u"", u""},
        {u"<dc:title>ABC</dc:title><dcndl:volume>上</dcndl:volume>", u"ABC", u"上", u"", u"", u""},
        {u"<dc:extent>205p ; 22cm</dc:extent>", u"", u"", u"205p ", u"22", u""},
        {u"<dc:extent>22cm</dc:extent>", u"", u"", u"22cm", u"", u""},
        {u"<dc:extent>２９０ｐ ; １９㎝</dc:extent>", u"", u"", u"290p ", u"19", u""},
        {u"<dc:subject xsi:type=\"dcndl:NDC9\">913.6</dc:subject><dc:subject xsi:type=\"dcndl:NDC10\">913.7</dc:subject>",
         u"", u"", u"", u"", u"913.7"},
        {u"<dc:subject xsi:type=\"dcndl:NDC8\">４９３</dc:subject>", u"", u"", u"", u"", u"493"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.entry).toStdString());
        // The same lookup parses all the entries, so each call must also empty what the entry
        // before it had set.
        lookup.parseNdlOpenSearch(QStringView(c.entry));
        const LookupResult &r = lookup.result();
        EXPECT_EQ(r.title, QStringView(c.title));
        EXPECT_EQ(r.subtitle, QStringView(c.subtitle));
        EXPECT_EQ(r.pages, QStringView(c.pages));
        EXPECT_EQ(r.size, QStringView(c.size));
        EXPECT_EQ(r.ndc, QStringView(c.ndc));
    }
}

// The dcndl record comes second and only improves on what OpenSearch gave. A field it lacks must
// keep its value, which the four preset values make visible.
TEST_F(NdlLookup, DcndlRecordReplacesOnlyWhatItHas)
{
    const struct {
        const char16_t *record;
        const char16_t *pages, *size, *ndc, *series;
    } cases[] = {
        {u"<dcterms:extent>205p ; 22cm</dcterms:extent>", u"205p ", u"22", u"1", u"S"},
        // An extent without ";" goes wholly to the size; the pages stay.
        {u"<dcterms:extent>22cm</dcterms:extent>", u"99p", u"22", u"1", u"S"},
        {u"<dcterms:subject rdf:resource=\"http://id.ndl.go.jp/class/ndc9/913.6\"/>", u"99p", u"9", u"913.6", u"S"},
        {u"<dc:subject rdf:datatype=\"http://ndl.go.jp/dcndl/terms/NDC8\">726.6</dc:subject>", u"99p", u"9", u"726.6", u"S"},
        // A title's inner value is not a series title.
        {u"<dc:title><rdf:Description><rdf:value>T</rdf:value></rdf:Description></dc:title>", u"99p", u"9", u"1", u"S"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.record).toStdString());
        // A reference into the lookup, so the values set here are the ones completeFromDcndl()
        // works on.
        LookupResult &r = lookup.result();
        r = LookupResult();
        r.pages = QStringLiteral("99p");
        r.size = QStringLiteral("9");
        r.ndc = QStringLiteral("1");
        r.seriesTitle = QStringLiteral("S");
        // Here "22cm" alone becomes the size, whereas the OpenSearch rule above puts the same text
        // into the pages.
        lookup.completeFromDcndl(QStringView(c.record));
        EXPECT_EQ(r.pages, QStringView(c.pages));
        EXPECT_EQ(r.size, QStringView(c.size));
        EXPECT_EQ(r.ndc, QStringView(c.ndc));
        EXPECT_EQ(r.seriesTitle, QStringView(c.series));
    }
}

TEST_F(NdlLookup, ApplyingTheClassificationPriceAndIsbn)
{
    // An invalid QVariant means the field must not be set at all. For the class 4 the division is
    // 0, the colour is 4 and the call number starts with a bare 4, not padded to three figures as
    // in the MARC rules.
    const struct {
        const char16_t *ndc;
        QVariant ndcId, colour;
        const char16_t *biko, *seikyu;
    } cases[] = {
        {u"913.6", 910.0, 9, u"9136", u"913-ｱｲ-"},
        {u"4", 0.0, 4, u"4", u"4-ｱｲ-"},
        {u"KH", {}, {}, u"", u""},  // letters only: nothing touched
        {u"", {}, {}, u"", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.ndc).toStdString());
        MemoryBookRecord book;
        // The one field that does not follow the rule of filling only what is empty: its colour
        // belongs to the class, so a usable class replaces the 3 and an unusable one leaves it.
        book.setValue(QStringLiteral("yobi1_ID"), 3);  // set over all the same when the class is set
        LookupResult &r = lookup.result();
        r = LookupResult();
        r.title = QStringLiteral("T");
        r.ndc = QString::fromUtf16(c.ndc);
        r.authorReading = QStringLiteral(u"アイウ");
        r.price = QStringLiteral(u"1,500円");
        // A ten-figure ISBN loses its check character and gains 978 in front: 4834000019 becomes
        // 978483400001.
        r.isbn = QStringLiteral("4834000019");
        lookup.applyLookupResult(book);
        EXPECT_EQ(book.value(QStringLiteral("NDC_ID")), c.ndcId);
        EXPECT_EQ(book.value(QStringLiteral("yobi1_ID")).toInt(), c.colour.isValid() ? c.colour.toInt() : 3);
        EXPECT_EQ(book.text(QStringLiteral("biko")), QStringView(c.biko));
        EXPECT_EQ(book.text(QStringLiteral("seikyu")), QStringView(c.seikyu));
        // The price loses its comma and yen sign, and below the reading turns into half-width
        // kana. Neither depends on the class, so both must hold in the last two cases as well.
        EXPECT_EQ(book.text(QStringLiteral("kakaku")), u"1500");
        EXPECT_EQ(book.text(QStringLiteral("key2")), u"ｱｲｳ");
        EXPECT_EQ(book.text(QStringLiteral("ISBN")), u"978483400001");
    }
}
