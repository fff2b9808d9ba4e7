// What the pupils' catalogue answers, on both engines, read through a
// read-only connection beside a writing one (the desk).

#include "opac/OpacFixture.h"

#include "opac/CatalogueReaderTest.h"
#include "support/DataFixtures.h"

#include "core/db/DbError.h"
#include "opac/CatalogueQuery.h"
#include "search/WordIndex.h"

#include <QJsonArray>

using namespace soramiru;
using namespace soramiru::opac;
using namespace soramiru::test;
namespace fx = soramiru::test::opacfixture;

namespace {

// JSON holds numbers as doubles, so each id is read as one and turned back into an integer. The
// order of the answer is kept, so comparing with a list checks the sorting as well as the books.
// An answer without "books" gives an empty list.
QList<qint64> idsOf(const QJsonObject &answer)
{
    QList<qint64> ids;
    for (const auto &b : answer.value(QStringLiteral("books")).toArray())
        ids << qint64(b.toObject().value(QStringLiteral("id")).toDouble());
    return ids;
}

class CatalogueQueryTest : public CatalogueReaderTest {
protected:
    // Starts without the desk's change log, so a test that wants the word index has to install the
    // log itself, through the writing connection.
    void SetUp() override { setUpReader(false); }
};

TEST_P(CatalogueQueryTest, SearchesByWordsAndByKanaReadings)
{
    // Each input is paired with the exact ids expected. The same number is compared with "total",
    // which counts every match and not just the page, so an expected list must fit on page 1.
    const QList<std::pair<QString, QList<qint64>>> cases{
        // the title's reading (ｸﾞﾘﾄｸﾞﾗ) and the title's words alike
        {QStringLiteral("ぐり"), {fx::Guri}},
        {QStringLiteral("グリ"), {fx::Guri}},
        // found by its reading only: the title is in kanji
        {QStringLiteral("うちゅう"), {fx::Space}},
        {QStringLiteral("宇宙"), {fx::Space}},
        // the author's reading and name
        {QStringLiteral("なかがわ"), {fx::Guri}},
        {QStringLiteral("ﾅｶｶﾞﾜ"), {fx::Guri}},
        // every word must be there
        {QStringLiteral("ぐり　ぐら"), {fx::Guri}},
        {QStringLiteral("ぐり うちゅう"), {}},
        // the discarded ねこ book is not in the catalogue
        {QStringLiteral("ねこ"), {fx::Cats}},
        {QStringLiteral("IMG"), {fx::Markup}},
        {QStringLiteral("%"), {}},
        {QStringLiteral("   "), {}},
    };
    // The same cases run over both ways of searching, so that neither can drift from the other.
    // The path name only labels a failure.
    const auto runAll = [&](const char *path) {
        for (const auto &[input, expected] : cases) {
            const QJsonObject answer = query->search(input, 1);
            EXPECT_EQ(idsOf(answer), expected) << path << ": " << input.toStdString();
            EXPECT_EQ(answer.value(QStringLiteral("total")).toInt(), expected.size()) << input.toStdString();
        }
    };
    // No change log yet: the plain statements, and nothing is created for one.
    runAll("statements");
    // A count of 0 after all the searches shows that they were answered without building the
    // index. The empty field list then shows that the reader made no SRCHLOG table on the way.
    EXPECT_EQ(index.rebuildCount(), 0);
    EXPECT_TRUE(reader->fields(QStringLiteral("SRCHLOG")).empty());
    // The desk has set up the log: the index answers the same.
    search::WordIndex::installChangeLog(*db);
    runAll("index");
    // Twelve searches, one rebuild: the index is built for the first and reused by the others.
    EXPECT_EQ(index.rebuildCount(), 1);
}

TEST_P(CatalogueQueryTest, TheConnectionRefusesWritesAndTheIndexFollowsTheDesk)
{
    // The reader's session was made read-only in the set-up, so the statement must fail in the
    // database itself. It has no WHERE, so had it passed, every title would have changed and the
    // searches below would have shown it.
    EXPECT_THROW(reader->exec(QStringLiteral("UPDATE BOOK SET syomei2='x'")), DbError);
    search::WordIndex::installChangeLog(*db);
    // This search finds nothing, but it makes the index build before the book exists. Book 40 then
    // has to reach the index through the change log.
    EXPECT_EQ(idsOf(query->search(QStringLiteral("きょうりゅう"), 1)), QList<qint64>{});
    fx::addBook(*db, {{QStringLiteral("BOOK_ID"), 40}, {QStringLiteral("syomei2"), QStringLiteral("きょうりゅうの たまご")}});
    EXPECT_EQ(idsOf(query->search(QStringLiteral("きょうりゅう"), 1)), QList<qint64>{40});
    // Still 1 after the second search: the new book was added to the built index, not picked up by
    // building it again.
    EXPECT_EQ(index.rebuildCount(), 1);
}

TEST_P(CatalogueQueryTest, ABookDiscardedAtTheDeskLeavesTheNextSearch)
{
    // The discarded books are kept between searches: a discard or its undoing
    // (a flag the word index does not follow) must still show at once.
    const auto found = [&] { return idsOf(query->search(QStringLiteral("ねこ"), 1)); };
    EXPECT_EQ(found(), QList<qint64>{fx::Cats});
    // The flag is set and then cleared on the same book, so both directions are tried after a
    // search has already filled what is kept. The update goes through the desk's connection, and
    // the catalogue is not told of it.
    for (const auto &[flag, expected] : {std::pair{true, QList<qint64>{}}, std::pair{false, QList<qint64>{fx::Cats}}}) {
        Query(*db, QStringLiteral("UPDATE BOOK SET haikiF=:PM1 WHERE BOOK_ID=:PM2"))
            .bind(QStringLiteral("PM1"), flag)
            .bind(QStringLiteral("PM2"), qint64(fx::Cats))
            .exec();
        EXPECT_EQ(found(), expected) << flag;
    }
    // Now a book that was discarded from the start is brought back. It must join the one already
    // shown, and come before it.
    Query(*db, QStringLiteral("UPDATE BOOK SET haikiF=FALSE WHERE BOOK_ID=:PM1")).bind(QStringLiteral("PM1"), qint64(fx::Discarded)).exec();
    EXPECT_EQ(found(), (QList<qint64>{fx::Discarded, fx::Cats}));
}

TEST_P(CatalogueQueryTest, ListsByClassByArrivalAndByLoansThisSchoolYear)
{
    // One digit selects a whole main class, and the picture books are a list of their own beside
    // the ten: Guri is in both "9" and that list. Class "0" is valid but has no books, so it
    // answers with an empty list.
    const QList<std::pair<QString, QList<qint64>>> classes{
        {QStringLiteral("4"), {fx::Space, fx::Insects}},
        {QStringLiteral("9"), {fx::Guri, fx::Markup, fx::Cats}},
        {QStringLiteral("2"), {fx::LongReading}},
        {QStringLiteral("0"), {}},
        {kPictureBooks, {fx::Guri}},
    };
    for (const auto &[cls, expected] : classes)
        EXPECT_EQ(idsOf(query->classList(cls, 1).value()), expected) << cls.toStdString();
    // A bad class gives no answer at all, unlike the empty list for "0". The last one is a digit
    // to Unicode but not one of ASCII 0 to 9, so a check with QChar::isDigit alone would let it
    // in.
    for (const char *bad : {"", "10", "x", "-1", "٣"})
        EXPECT_FALSE(query->classList(QString::fromUtf8(bad), 1)) << bad;

    EXPECT_EQ(idsOf(query->newBooks(1)),
              (QList<qint64>{fx::Space, fx::LongReading, fx::Cats, fx::Markup, fx::Insects, fx::Guri}));

    const QJsonObject popular = query->popular(1);
    // Only three of the six shown books are listed. The day comes from the fixture and not from
    // the clock, so the school year that is counted stays the same whenever the test runs.
    EXPECT_EQ(idsOf(popular), (QList<qint64>{fx::Cats, fx::Guri, fx::Insects}));
    QList<int> times;
    for (const auto &b : popular.value(QStringLiteral("books")).toArray())
        times << b.toObject().value(QStringLiteral("times")).toInt();
    // Taken in the same order as the ids above: Cats 3 times, then Guri and Insects once each.
    EXPECT_EQ(times, (QList<int>{3, 1, 1}));
}

TEST_P(CatalogueQueryTest, PagesOfTwenty)
{
    // Ids 100 to 144. In twenties that is 100 to 119, 120 to 139 and 140 to 144, so page 3 holds
    // the last five.
    for (int i = 0; i < 45; ++i)
        fx::addBook(*db, {{QStringLiteral("BOOK_ID"), 100 + i}, {QStringLiteral("syomei2"), QStringLiteral("どうぶつ %1").arg(i)},
                          {QStringLiteral("NDC_ID"), 480.0}});
    const QJsonObject third = query->search(QStringLiteral("どうぶつ"), 3);
    EXPECT_EQ(third.value(QStringLiteral("total")).toInt(), 45);
    EXPECT_EQ(third.value(QStringLiteral("pages")).toInt(), 3);
    EXPECT_EQ(idsOf(third), (QList<qint64>{140, 141, 142, 143, 144}));
    // Ordered by class, then number: 宇宙の図鑑 (440), こんちゅうの ひみつ (486), then these.
    EXPECT_EQ(idsOf(query->classList(QStringLiteral("4"), 3).value()), (QList<qint64>{138, 139, 140, 141, 142, 143, 144}));
    // Beyond the last page: an empty page, not an error; a wild number is brought into range.
    EXPECT_EQ(idsOf(query->search(QStringLiteral("どうぶつ"), 4)), QList<qint64>{});
    EXPECT_EQ(query->search(QStringLiteral("どうぶつ"), -5).value(QStringLiteral("page")).toInt(), 1);
}

TEST_P(CatalogueQueryTest, ABooksPageSaysWhetherItIsHereInCountsOnly)
{
    const QJsonObject insects = query->book(fx::Insects).value();
    EXPECT_EQ(insects.value(QStringLiteral("availability")).toString(), QStringLiteral("かしだし中（1月15日までに かえってきます）"));
    EXPECT_EQ(insects.value(QStringLiteral("reservations")).toInt(), 2);
    EXPECT_EQ(insects.value(QStringLiteral("reservationText")).toString(), QStringLiteral("よやく 2にん"));
    EXPECT_EQ(insects.value(QStringLiteral("reading")).toString(), QStringLiteral("こんちゅうのひみつ"));

    // Guri has a reservation and is still on the shelf: a waiting pupil does not change the
    // availability text.
    const QJsonObject guri = query->book(fx::Guri).value();
    EXPECT_EQ(guri.value(QStringLiteral("availability")).toString(), QStringLiteral("あります"));
    EXPECT_EQ(guri.value(QStringLiteral("reservationText")).toString(), QStringLiteral("よやく 1にん"));
    EXPECT_EQ(guri.value(QStringLiteral("callNumber")).toString(), QStringLiteral("絵本-ナ-"));
    EXPECT_EQ(guri.value(QStringLiteral("colour")).toString(), QStringLiteral("#008080"));
    EXPECT_EQ(guri.value(QStringLiteral("place")).toString(), QStringLiteral("としょしつ"));
    EXPECT_EQ(guri.value(QStringLiteral("publisher")).toString(), QStringLiteral("ふくいんかん"));
    EXPECT_EQ(guri.value(QStringLiteral("year")).toString(), QStringLiteral("1967"));
    EXPECT_EQ(guri.value(QStringLiteral("authors")).toArray(),
              (QJsonArray{QStringLiteral("なかがわりえこ"), QStringLiteral("おおむらゆりこ")}));

    // Ruby only over a whole reading: a reading that fills its field may be cut.
    EXPECT_EQ(query->book(fx::Space)->value(QStringLiteral("reading")).toString(), QStringLiteral("うちゅうのずかん"));
    // The key is left out altogether, not sent empty, so the page can test for its presence.
    EXPECT_FALSE(query->book(fx::LongReading)->contains(QStringLiteral("reading")));
    EXPECT_FALSE(query->book(fx::Markup)->contains(QStringLiteral("reading")));

    // A discarded book and a number that was never used get the same lack of an answer.
    EXPECT_FALSE(query->book(fx::Discarded));
    EXPECT_FALSE(query->book(999));

    // A loan at the desk shows at once, with its due date.
    LoanStore(*db).lend(fx::patronTexts()[5], {fx::Guri}, fx::today(), QDate(2027, 1, 26));
    // The loan was written through the desk's connection and is read here through the reader's, by
    // the same query object that answered "あります" above.
    EXPECT_EQ(query->book(fx::Guri)->value(QStringLiteral("availability")).toString(),
              QStringLiteral("かしだし中（1月26日までに かえってきます）"));
    // A book on loan stays in the search results; only its "here" turns false.
    EXPECT_FALSE(idsOf(query->search(QStringLiteral("ぐり"), 1)).isEmpty());
    EXPECT_FALSE(query->search(QStringLiteral("ぐり"), 1)
                     .value(QStringLiteral("books")).toArray().first().toObject().value(QStringLiteral("here")).toBool());
}

SORAMIRU_ON_BOTH_ENGINES(CatalogueQueryTest);

TEST(CatalogueText, ReadingsColoursAndSchoolYears)
{
    // A half-width voiced kana is two characters, the letter and its mark, and they must join into
    // one: seven characters become five.
    EXPECT_EQ(CatalogueQuery::rubyReading(QStringLiteral("ｸﾞﾘﾄｸﾞﾗ")), QStringLiteral("ぐりとぐら"));
    EXPECT_EQ(CatalogueQuery::rubyReading(QStringLiteral("ｳﾞｧｲｵﾘﾝ ｰ")), QStringLiteral("ゔぁいおりん ー"));
    // The limit is 30 characters: 29 leave room to spare, 30 may have been cut. Blanks alone are
    // no reading either.
    EXPECT_TRUE(CatalogueQuery::wholeReading(QString(29, QChar(u'ｱ'))));
    EXPECT_FALSE(CatalogueQuery::wholeReading(QString(30, QChar(u'ｱ'))));
    EXPECT_FALSE(CatalogueQuery::wholeReading(QStringLiteral("  ")));
    // 0 and 12 have colours of their own, while 13 and -1 share one.
    EXPECT_EQ(CatalogueQuery::spineColour(0), QStringLiteral("#000000"));
    EXPECT_EQ(CatalogueQuery::spineColour(12), QStringLiteral("#8000FF"));
    EXPECT_EQ(CatalogueQuery::spineColour(13), QStringLiteral("#C5C1A3"));
    EXPECT_EQ(CatalogueQuery::spineColour(-1), QStringLiteral("#C5C1A3"));
    // The school year turns on 1 April, so 31 March 2027 still belongs to the year begun in 2026.
    EXPECT_EQ(CatalogueQuery::schoolYearStart(QDate(2027, 3, 31)), QDate(2026, 4, 1));
    EXPECT_EQ(CatalogueQuery::schoolYearStart(QDate(2027, 4, 1)), QDate(2027, 4, 1));
    // Spaces and the long mark may stand among kana of either width, but there must be at least
    // one kana, and a single other character spoils the whole input.
    for (const char *kana : {"ぐり", "グリ ー", "ｸﾞﾘ", "ぐり　ぐら"})
        EXPECT_TRUE(CatalogueQuery::isKana(QString::fromUtf8(kana))) << kana;
    for (const char *other : {"", " ", "ぐりA", "宇宙", "1ねん"})
        EXPECT_FALSE(CatalogueQuery::isKana(QString::fromUtf8(other))) << other;
}

}  // namespace
