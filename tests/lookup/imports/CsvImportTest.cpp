/*
 * Checks the import of book lists in CSV, from one source that carries its own book numbers and
 * from publishers whose books are numbered on arrival, against a working catalogue. A test puts
 * bytes in a file, has BookCsvImport review it, then lets apply() write what that same object
 * accepted. The results are compared as BOOK rows, problem lists, counts and error texts. The
 * order matters: apply() is given no file, so it rests on the review before it. The tables of
 * cases share one catalogue, so BOOK is emptied before each case or checked to be unchanged after
 * it.
 */
#include "ImportFixtures.h"

#include "lookup/imports/BookCsvImport.h"
#include "lookup/imports/ImportCommands.h"
#include "lookup/imports/ImportText.h"
#include "support/RecordingProgress.h"

#include <functional>
#include <tuple>

using namespace soramiru;
using namespace soramiru::imports;
using namespace soramiru::test;

class CsvImport : public ImportTest {
protected:
    // The review, then the write of what it accepted.
    CsvImportResult run(CsvSource source, const QString &file, Progress *progress = nullptr)
    {
        // One object has to serve both steps, because the accepted lines live in it between
        // review() and apply(). A second BookCsvImport would have nothing to write.
        BookCsvImport import(*db);
        const CsvImportResult reviewed = import.review(source, file, progress);
        // A failed or cancelled review is handed back as it is, with its error text, and apply()
        // is not reached. Tests for bad files read their message from this result.
        if (!reviewed.error.isEmpty() || reviewed.cancelled)
            return reviewed;
        return import.apply(progress);
    }
};

TEST_P(CsvImport, RiiburuNumbersFromAMillionUpdateOnRereadAndKeepOtherBooks)
{
    BookStore store(*db);
    // A book under a line's raw number stays as it is; the line's own book is
    // 1000077, whose class and call number survive a line without class.
    ASSERT_TRUE(store.insert({{"BOOK_ID", 77}, {"syomei2", QStringLiteral(u"別の本")}}));
    ASSERT_TRUE(store.insert({{"BOOK_ID", 1000077}, {"NDC_ID", 480}, {"seikyu", QStringLiteral(u"480-X-1")}}));

    const QByteArray sjis = fixtureBytes(QStringLiteral("riiburu.csv"));
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + cp932::decode(sjis).toUtf8();
    // The second round reads the same text over the rows of the first. It therefore proves two
    // things at once: UTF-8 with a mark reads like Shift-JIS, and a reread finds its books again
    // by number.
    for (const QByteArray &bytes : {sjis, utf8}) {
        const auto result = run(CsvSource::Riiburu, writeFile(QStringLiteral("riiburu.csv"), bytes));
        ASSERT_TRUE(result.written) << result.error.toStdString();
        EXPECT_TRUE(result.review.problems.empty());
        // Two seeded books, 77 and 1000077, plus the new 1000123 and 1000045 make 4. The second
        // round must still give 4, since its lines update the rows that the first one wrote.
        EXPECT_EQ(bookCount(), 4);

        // 123 and 2000123 are one book; the later line in key order wins.
        const BookRow g = book(1000123);
        EXPECT_EQ(g.value("syomei2").toString(), u"ぐりとぐら（新版）");
        EXPECT_EQ(g.value("key1").toString(), u"ｸﾞﾘﾄｸﾞﾗ");
        EXPECT_EQ(g.value("cyosya1").toString(), u"なかがわりえこ");
        EXPECT_EQ(g.value("cyosya2").toString(), u"おおむらゆりこ");
        EXPECT_EQ(g.value("syuppansya").toString(), u"福音館書店");
        EXPECT_EQ(g.value("tourokubi").toDate(), QDate(2023, 5, 1));
        // The class is stored in steps of ten, so a book whose call number begins with 913.6 has
        // class 910. The finer number survives only in seikyu.
        EXPECT_EQ(g.value("NDC_ID").toDouble(), 910);
        EXPECT_EQ(g.value("seikyu").toString(), u"913.6-ぐ-り");  // two full-width characters: one each

        const BookRow z = book(1000045);
        EXPECT_EQ(z.value("syomei2").toString(), u"かいけつゾロリ, だいぼうけん");
        EXPECT_EQ(z.value("kenmei1").toString(), u"件名,あり続き");
        EXPECT_EQ(z.value("tourokubi").toDate(), QDate(2023, 4, 2));
        EXPECT_EQ(z.value("seikyu").toString(), u"913-12-　");  // two bytes: the whole and a full-width blank

        EXPECT_EQ(text(1000077, "syomei2"), u"分類のない本");
        EXPECT_EQ(book(1000077).value("NDC_ID").toDouble(), 480);
        EXPECT_EQ(text(1000077, "seikyu"), u"480-X-1");
        EXPECT_EQ(text(77, "syomei2"), u"別の本");
    }
}

TEST_P(CsvImport, PublisherFilesAppendFromTheLastNumber)
{
    // One expected row, in the order of the book numbers: the entry at index 0 is book 1. The
    // ISBNs have 12 digits because the check digit is not kept, so 978-4-494-00101-9 is expected
    // as 978449400101.
    struct Expected {
        const char16_t *isbn, *syomei1, *syomei2, *syomei3, *key1, *authors, *publisher, *year;
        double price;
    };
    struct Case {
        CsvSource source;
        const char *file;
        std::vector<Expected> books;
    };
    const std::vector<Case> cases{
        {CsvSource::Fukuinkan, "fukuinkan.csv",
         {{u"978483400082", u"", u"ぐりとぐら", u"", u"ｸﾞﾘﾄｸﾞﾗ", u"中川李枝子/大村百合子", u"福音館", u"", 0},
          {u"978483401466", u"", u"はじめてのおつかい", u"", u"ﾊｼﾞﾒﾃﾉｵﾂｶｲ", u"筒井頼子/林明子", u"福音館", u"", 0}}},
        {CsvSource::Iwasaki, "iwasaki.csv",  // the 10-character identifier is passed over
         {{u"978426501234", u"シリーズ名", u"100かいだてのいえ", u"副題", u"", u"いわいとしお/えかき/やくしゃ", u"岩崎書店", u"2008", 1200},
          {u"978426505678", u"", u"ふたつめ", u"", u"", u"さくしゃ", u"岩崎書店", u"2010", 1500}}},
        {CsvSource::Doshinsha, "doshinsha.csv",
         {{u"978449400101", u"いないいないばあ", u"いないいないばあ", u"あかちゃんの本", u"", u"松谷みよ子/瀬川康男", u"童心社", u"", 700}}},
        {CsvSource::Kaiseisha, "kaiseisha.csv",
         {{u"978403328010", u"", u"はらぺこあおむし", u"", u"", u"", u"偕成社", u"", 1200}}},
        {CsvSource::Kogumasha, "koguma.csv",
         {{u"978477210001", u"", u"しろくまちゃんのほっとけーき", u"", u"", u"", u"こぐま社", u"", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Publisher books are numbered on from the last one, so leftovers of the previous case
        // would shift the numbers and break the lookup by index + 1 below.
        Query(*db, QStringLiteral("DELETE FROM BOOK")).exec();
        const auto result = run(c.source, fixture(QString::fromLatin1(c.file)));
        ASSERT_TRUE(result.written) << result.error.toStdString();
        // The count is asserted, not just expected, so that the loop below does not go looking for
        // rows that were never written.
        ASSERT_EQ(bookCount(), static_cast<qint64>(c.books.size()));
        for (size_t i = 0; i < c.books.size(); ++i) {
            const Expected &e = c.books[i];
            const BookRow b = book(static_cast<qint64>(i) + 1);  // an empty catalogue starts at 1
            EXPECT_EQ(b.value("ISBN").toString(), QString::fromUtf16(e.isbn));
            EXPECT_EQ(b.value("syomei1").toString(), QString::fromUtf16(e.syomei1));
            EXPECT_EQ(b.value("syomei2").toString(), QString::fromUtf16(e.syomei2));
            EXPECT_EQ(b.value("syomei3").toString(), QString::fromUtf16(e.syomei3));
            EXPECT_EQ(b.value("key1").toString(), QString::fromUtf16(e.key1));
            QStringList authors;
            // The four author fields are joined without the empty ones, so a book with two authors
            // compares as one string with a single slash between the names.
            for (int k = 1; k <= 4; ++k)
                if (const QString a = b.value(QStringLiteral("cyosya%1").arg(k)).toString(); !a.isEmpty())
                    authors << a;
            EXPECT_EQ(authors.join(u'/'), QString::fromUtf16(e.authors));
            EXPECT_EQ(b.value("syuppansya").toString(), QString::fromUtf16(e.publisher));
            EXPECT_EQ(b.value("syuppannen").toString(), QString::fromUtf16(e.year));
            EXPECT_EQ(b.value("kakaku").toDouble(), e.price);
        }
    }

    // Publisher files never update: read twice, their books are there twice, numbered on.
    ASSERT_TRUE(run(CsvSource::Kogumasha, fixture(QStringLiteral("koguma.csv"))).written);
    // The last case in the table left this file's one book as number 1. The second reading puts
    // the same ISBN at number 2 instead of finding the first.
    EXPECT_EQ(text(2, "ISBN"), u"978477210001");
    EXPECT_EQ(bookCount(), 2);
}

// A file that cannot be read, or holds no book line, changes nothing and says why.
TEST_P(CsvImport, UnreadableFileChangesNothing)
{
    const QString riiburuHeader = QStringLiteral("ID,date,A00,A01,A02,A03,A04,A05,B00,B01,B02,B03,B04,B05,B06,B07\r\n");
    struct Case {
        const char *name;
        CsvSource source;
        QByteArray bytes;
        QString message;
    };
    // The line a publisher passes over has its ISBN written with hyphens, 13 characters where the
    // accepted ones have 10. As it is the only line, the file ends up with no book at all. The
    // binary case gives its length, 8, because the text constructor would stop at the first zero
    // byte.
    const std::vector<Case> cases{
        {"empty file", CsvSource::Riiburu, QByteArray(), QStringLiteral(u"「bad.csv」には読み込める図書データがありません。")},
        {"header only", CsvSource::Riiburu, cp932::encode(riiburuHeader), QStringLiteral(u"「bad.csv」には読み込める図書データがありません。")},
        {"only lines a publisher passes over", CsvSource::Kaiseisha, cp932::encode(QStringLiteral(u"ISBN,書名\r\n4-03-328010-3,長い\r\n")),
         QStringLiteral(u"「bad.csv」には読み込める図書データがありません。")},
        {"binary", CsvSource::Riiburu, QByteArray("PK\x03\x04\x00\x00\x08\x00", 8), QStringLiteral(u"このファイルの文字コードは読み込めません")},
    };
    // The catalogue holds one book beforehand, so each case can show that a failed import neither
    // adds a row nor disturbs an existing one.
    addKeeper();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The name bad.csv must stay as it is, since the expected messages quote the file's name.
        const auto result = run(c.source, writeFile(QStringLiteral("bad.csv"), c.bytes));
        EXPECT_FALSE(result.written);
        // Only the beginning is compared, so a message may go on with further detail after the
        // fixed words.
        EXPECT_TRUE(result.error.startsWith(c.message)) << result.error.toStdString();
        expectOnlyKeeper();
    }
}

// A value the book cannot take is handled on its own and listed; a line that
// cannot be a book is left out and listed; the review writes nothing and the
// import writes exactly the other lines.
TEST_P(CsvImport, ReviewListsEachProblemAndTheImportWritesTheOtherLines)
{
    // Sixteen columns. The cases below show where they go: A00 to syomei2, B00 to syuppansya, B01
    // to kenmei1, B06 to the class and B07 to the rest of the call number. The runs of commas in
    // the test lines count up to these places.
    const QString riiburuHeader = QStringLiteral("ID,date,A00,A01,A02,A03,A04,A05,B00,B01,B02,B03,B04,B05,B06,B07\r\n");
    const QString riiburuGood = QStringLiteral(u"10,2024/04/01,よい本,,,,,,,,,,,,913,ア\r\n");
    const QString fukuinHeader = QStringLiteral(u"ISBN,書名,著者,ヨミ\r\n");
    struct Problem {
        // The header is row 1, so the first book line is 2.
        int line;
        // Mostly the book's own column, such as NDC_ID. A character that Shift-JIS lacks is
        // reported under the file's column instead, here A00, although the value ends up in
        // syomei2.
        const char *field;
        // True when the whole line is left out, false when the line is kept and just this value
        // was changed or emptied.
        bool skipped;
    };
    struct Case {
        const char *name;
        CsvSource source;
        QByteArray bytes;
        std::vector<Problem> problems;
        // How many lines are accepted, which must also be the number of rows after the write
        // because BOOK starts empty. For a repeated identifier that is 1 out of 2 lines.
        qint64 books;
        // Looks at the written rows. Cases that write {} leave it empty, and calling an empty
        // std::function throws, hence the test before the call.
        std::function<void()> check;
    };
    // One full-width character more than syomei2 takes, so the cut must leave exactly 30.
    const QString longTitle = QString(31, QChar(u'長'));
    const std::vector<Case> cases{
        {"blank lines anywhere", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + QStringLiteral("\r\n") + riiburuGood + QStringLiteral(",,,\r\n\r\n11,,次の本\r\n"))), {}, 2,
         [&] { EXPECT_EQ(text(1000011, "syomei2"), u"次の本"); }},
        {"a series title in the first column of every line", CsvSource::Doshinsha,
         cp932::encode(QStringLiteral(u"S,C,ISBN,書名\r\nシリーズ,,978-4-494-00101-9,一\r\nシリーズ,,978-4-494-00102-7,二\r\n")), {}, 2,
         [&] { EXPECT_EQ(text(1, "syomei2"), u"一"); EXPECT_EQ(text(2, "syomei2"), u"二"); }},
        {"identifier twice", CsvSource::Doshinsha,
         cp932::encode(QStringLiteral(u"S,C,ISBN,書名\r\nA,,978-4-494-00101-9,一\r\nB,,978-4-494-00101-9,二\r\n")), {{3, "ID", true}}, 1, {}},
        {"class E keeps the class and writes the call number", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + QStringLiteral(u"11,2024/04/01,えほん,,,,,,,,,,,,E,ア\r\n"))), {{2, "NDC_ID", false}}, 1,
         [&] { EXPECT_TRUE(book(1000011).value("NDC_ID").isNull()); EXPECT_EQ(text(1000011, "seikyu"), u"E-ア-　"); }},
        {"title over the book's field is cut", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + QStringLiteral("11,2024/04/01,") + longTitle + QStringLiteral("\r\n"))), {{2, "syomei2", false}}, 1,
         [&] { EXPECT_EQ(text(1000011, "syomei2"), QString(30, QChar(u'長'))); }},
        {"publisher 25 bytes fits the book", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + QStringLiteral(u"11,2024/04/01,本,,,,,,ながいながいしゅっぱんしゃ名\r\n"))), {}, 1,
         [&] { EXPECT_EQ(text(1000011, "syuppansya"), u"ながいながいしゅっぱんしゃ名"); }},
        {"ISBN なし and of 9 digits are left empty", CsvSource::Fukuinkan,
         cp932::encode(QString(fukuinHeader + QStringLiteral(u"なし,一,,\r\n483400082,二,,\r\n4834000826,三,,\r\n"))),
         {{2, "ISBN", false}, {3, "ISBN", false}}, 3,
         [&] {
             // In identifier order: 483400082, 4834000826, なし.
             EXPECT_EQ(text(1, "ISBN"), QString());
             // The ten-digit 4834000826 becomes 978 and its first nine digits. The nine-digit
             // 483400082 holds the very same digits but is refused for its length, so book 1 has
             // no ISBN. The problems still come in file order, rows 2 and 3, although the books
             // are numbered in identifier order.
             EXPECT_EQ(text(2, "ISBN"), u"978483400082");
             EXPECT_EQ(text(3, "ISBN"), QString());
         }},
        {"quoted line break and quote", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + QStringLiteral(u"11,2024/04/01,\"「ぐり\"\"と\"\"ぐら」\",,,,,,,\"一行目\r\n二行目\",,,,,,\r\n12,,後の本\r\n"))), {}, 2,
         [&] {
             // Inside a quoted value a doubled quote stands for one quote, and the full-width
             // brackets are ordinary text.
             EXPECT_EQ(text(1000011, "syomei2"), u"「ぐり\"と\"ぐら」");
             EXPECT_EQ(text(1000011, "kenmei1"), u"一行目\r\n二行目");
             // This line comes after the quoted line break. It is found as a book of its own,
             // which shows that the break did not end the record early or swallow the next one.
             EXPECT_EQ(text(1000012, "syomei2"), u"後の本");
         }},
        {"month 13 is left empty", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + riiburuGood + QStringLiteral(u"11,2024/13/45,本\r\n"))), {{3, "tourokubi", false}}, 2, {}},
        {"number with letters", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + riiburuGood + QStringLiteral(u"12a,2024/04/01,本\r\n"))), {{3, "ID", true}}, 1, {}},
        {"character Shift-JIS lacks", CsvSource::Riiburu,
         QString(riiburuHeader + riiburuGood + QStringLiteral(u"11,2024/04/01,Caf\u00e9\r\n")).toUtf8(), {{3, "A00", false}}, 2,
         [&] { EXPECT_EQ(text(1000011, "syomei2"), u"Caf〓"); }},
        {"a class outside 0 to 999 keeps the class and writes the call number", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + QStringLiteral(u"11,2024/04/01,一,,,,,,,,,,,,12345,ア\r\n12,2024/04/01,二,,,,,,,,,,,,-913,ア\r\n"
                                                              u"13,2024/04/01,三,,,,,,,,,,,,123456789012345678901,ア\r\n"))),
         {{2, "NDC_ID", false}, {3, "NDC_ID", false}, {4, "NDC_ID", false}, {4, "seikyu", false}}, 3,
         [&] {
             for (qint64 id : {1000011, 1000012, 1000013})
                 EXPECT_TRUE(book(id).value("NDC_ID").isNull()) << id;
             // The call number takes the class as the file wrote it, even though the class itself
             // was refused. The ア is two bytes, so it fills the middle part and a full-width blank
             // fills the last. The 21-digit class on row 4 is too long for this, which is why
             // seikyu is listed there as a second problem.
             EXPECT_EQ(text(1000011, "seikyu"), u"12345-ア-　");
         }},
        {"price in words is left empty", CsvSource::Kaiseisha,
         cp932::encode(QStringLiteral(u"ISBN,書名,著者,価格\r\n4033280103,よい本,,1200\r\n4033280200,本,,千円\r\n")), {{3, "kakaku", false}}, 2,
         [&] { EXPECT_TRUE(book(2).value("kakaku").isNull()); }},
        {"a line a publisher passes over is listed", CsvSource::Kaiseisha,
         cp932::encode(QStringLiteral(u"ISBN,書名\r\n4033280103,よい本\r\n4-03-328010-3,長い\r\n")), {{3, "ID", true}}, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Query(*db, QStringLiteral("DELETE FROM BOOK")).exec();
        // The run() helper is not used here, because the catalogue has to be looked at between the
        // review and the write.
        BookCsvImport import(*db);
        const auto reviewed = import.review(c.source, writeFile(QStringLiteral("in.csv"), c.bytes));
        ASSERT_TRUE(reviewed.error.isEmpty()) << reviewed.error.toStdString();
        EXPECT_EQ(bookCount(), 0);  // the review writes nothing
        // Whole lists of row, field and skipped flag are compared, so a missing, extra or
        // reordered problem fails the case.
        std::vector<std::tuple<int, QString, bool>> got, want;
        for (const auto &p : reviewed.review.problems) {
            got.emplace_back(p.line, p.field, p.skipped);
            EXPECT_FALSE(p.reason.isEmpty());
        }
        for (const Problem &p : c.problems)
            want.emplace_back(p.line, QString::fromLatin1(p.field), p.skipped);
        EXPECT_EQ(got, want);
        EXPECT_EQ(reviewed.review.accepted(), c.books);
        const auto written = import.apply();
        ASSERT_TRUE(written.written);
        EXPECT_EQ(written.review.accepted(), c.books);
        EXPECT_EQ(bookCount(), c.books);
        if (c.check)
            c.check();
    }
}

// A problem row is the row a spreadsheet shows, with the file's own line
// where a quoted line break came before it.
TEST_P(CsvImport, AProblemAfterAQuotedLineBreakNamesBothLines)
{
    const QString file = writeFile(QStringLiteral("in.csv"), cp932::encode(QStringLiteral(
        u"ID,date,A00,A01,A02,A03,A04,A05,B00,B01\r\n11,2024/04/01,本,,,,,,,\"一行目\r\n二行目\r\n三行目\"\r\n12,2024/13/45,次\r\n")));
    BookCsvImport import(*db);
    const auto reviewed = import.review(CsvSource::Riiburu, file);
    ASSERT_EQ(reviewed.review.problems.size(), 1u);
    EXPECT_EQ(tableio::ImportReview::lineText(reviewed.review.problems[0]), QStringLiteral(u"3（ファイルの 5 行目）"));
}

// The review's problem list goes out as CSV, every value as the file held it.
TEST(ImportReview, CountsAndCsvExport)
{
    // Built by hand, with no file and no catalogue, so this is a plain TEST that runs once.
    tableio::ImportReview review;
    review.added = 3;
    review.change(2, QStringLiteral("syomei2"), QStringLiteral(u"長い\"題\""), QStringLiteral(u"切り詰めます。"));
    review.change(2, QStringLiteral("ISBN"), QStringLiteral(u"なし"), QStringLiteral(u"空にします。"));
    review.skip(5, QStringLiteral("ID"), QStringLiteral("12a"), QStringLiteral(u"数字ではありません。"));
    EXPECT_EQ(review.changed, 1);  // one line, two values
    EXPECT_EQ(review.skipped, 1);
    EXPECT_EQ(review.summary(), u"追加 3 件、更新 0 件、読み込まない行 1 件、値を変えて読み込む行 1 件");
    // Row numbers go out bare and texts in quotes. A quote within a value is doubled, so 長い"題" is
    // written as "長い""題""". The two changes to row 2 stay separate lines here, although the
    // summary counts them as one.
    EXPECT_EQ(review.toCsv(), QStringLiteral(u"\"行\",\"項目\",\"値\",\"理由\",\"扱い\"\r\n"
                                             u"2,\"syomei2\",\"長い\"\"題\"\"\",\"切り詰めます。\",\"値を変えて読み込む\"\r\n"
                                             u"2,\"ISBN\",\"なし\",\"空にします。\",\"値を変えて読み込む\"\r\n"
                                             u"5,\"ID\",\"12a\",\"数字ではありません。\",\"読み込まない\"\r\n"));
}

TEST_P(CsvImport, CancelWhileBooksAreWrittenChangesNothing)
{
    QString csv = QStringLiteral(u"ISBN,書名,著者,価格\r\n");
    // The counter is padded with zeros to nine digits behind a 4, so i = 7 gives 4000000007. This
    // makes each identifier ten characters long and different from the others.
    for (int i = 0; i < 300; ++i)
        csv += QStringLiteral(u"4%1,本%2,,500\r\n").arg(i, 9, 10, QChar(u'0')).arg(i);
    const QString file = writeSjis(QStringLiteral("many.csv"), csv);
    // Stops once the books' walk (300 steps; the file's reading has 301) reaches 200.
    struct CancelDuringWalk final : Progress {
        // Once a total of 300 has been seen, walk stays true. Steps of the 301-step reading thus
        // cannot trigger the cancel, even past 200.
        void step(qint64 done, qint64 total, const QString &) override { walk = walk || total == 300; reached = walk && done >= 200; }
        bool cancelled() const override { return reached; }
        bool walk = false, reached = false;
    } walkCancel;
    // The write itself stopped: the review went through, the cancel comes in apply().
    BookCsvImport import(*db);
    ASSERT_FALSE(import.review(CsvSource::Kaiseisha, file).cancelled);
    const auto result = import.apply(&walkCancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(bookCount(), 0);

    RecordingProgress progress;
    // The same file without a cancel adds 300 books, so the stop above came from the progress
    // object and left nothing behind.
    EXPECT_EQ(run(CsvSource::Kaiseisha, file, &progress).review.added, 300);
    EXPECT_EQ(bookCount(), 300);
}


// The review is what is written: a line the review would add, whose book
// another workstation added meanwhile, stops the write before anything stays;
// so does a book the engine refuses after many were sent.
TEST_P(CsvImport, ACatalogueChangedSinceTheReviewOrARefusalWritesNothing)
{
    BookCsvImport import(*db);
    const QString riiburu = fixture(QStringLiteral("riiburu.csv"));
    ASSERT_EQ(import.review(CsvSource::Riiburu, riiburu).review.added, 3);
    // A second connection to the same catalogue plays the other workstation. Its insert falls
    // between review() and apply(), which is the gap under test.
    auto other = scratch->openAnother();
    ASSERT_TRUE(BookStore(*other).insert({{QStringLiteral("BOOK_ID"), 1000045}, {QStringLiteral("syomei2"), QStringLiteral(u"横入り")}}));
    const auto changed = import.apply();
    EXPECT_FALSE(changed.written);
    EXPECT_EQ(changed.error, catalogueChangedMessage());
    // The one book is the other workstation's. The lines for 1000123 and 1000077 had no conflict,
    // yet they are not written either.
    EXPECT_EQ(bookCount(), 1);
    EXPECT_EQ(text(1000045, "syomei2"), u"横入り");
    // Reviewed again, that line updates the book.
    const auto reviewed = import.review(CsvSource::Riiburu, riiburu).review;
    // Of the four accepted lines, 1000123 and 1000077 are new. The line for 1000045 now updates
    // the other workstation's book.
    EXPECT_EQ(reviewed.added, 2);
    EXPECT_EQ(reviewed.updated, 2);  // with the file's own repeat of 1000123
    ASSERT_TRUE(import.apply().written);
    EXPECT_EQ(bookCount(), 3);

    db->exec(QStringLiteral("DELETE FROM BOOK"));
    refuseBooksTitledNG(*db);
    QString csv = QStringLiteral(u"ISBN,書名,著者,価格\r\n");
    // The title NG sits at i = 2200, so the refusal comes when 2200 good books precede it in the
    // file. They must all be undone.
    for (int i = 0; i < 2500; ++i)
        csv += QStringLiteral(u"4%1,%2,,500\r\n").arg(i, 9, 10, QChar(u'0')).arg(i == 2200 ? QStringLiteral("NG") : QStringLiteral(u"本"));
    ASSERT_EQ(import.review(CsvSource::Kaiseisha, writeSjis(QStringLiteral("refused.csv"), csv)).review.added, 2500);
    const auto refused = import.apply();
    EXPECT_FALSE(refused.written);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("refused"))) << refused.error.toStdString();
    // The count describes what was written, so it falls back to 0 from the review's 2500.
    EXPECT_EQ(refused.review.added, 0);
    EXPECT_EQ(bookCount(), 0);
}

// A publisher's books are numbered from the last book as it is when they are
// written: a book another workstation added after the review moves them on.
TEST_P(CsvImport, PublisherBooksFollowABookAddedAfterTheReview)
{
    QString csv = QStringLiteral(u"ISBN,書名,著者,価格\r\n");
    for (int i = 0; i < 1500; ++i)
        csv += QStringLiteral(u"4%1,本%2,,500\r\n").arg(i, 9, 10, QChar(u'0')).arg(i);
    BookCsvImport import(*db);
    ASSERT_EQ(import.review(CsvSource::Kaiseisha, writeSjis(QStringLiteral("moved.csv"), csv)).review.added, 1500);
    // Number 1 is what the first reviewed book would have been given in the empty catalogue.
    ASSERT_TRUE(BookStore(*scratch->openAnother()).insert({{QStringLiteral("BOOK_ID"), 1}, {QStringLiteral("syomei2"), QStringLiteral(u"横入り")}}));
    // Unlike a source with its own numbers, this write goes ahead: the lines name no book number,
    // so they can move on.
    const auto written = import.apply();
    ASSERT_TRUE(written.written) << written.error.toStdString();
    EXPECT_EQ(written.review.added, 1500);
    EXPECT_EQ(bookCount(), 1501);
    EXPECT_EQ(text(1, "syomei2"), u"横入り");
    EXPECT_EQ(text(2, "syomei2"), u"本0");
    // The 1500 books take 2 to 1501, so the title's counter is the number less 2: 本0 is book 2 and
    // 本1499 is book 1501.
    EXPECT_EQ(text(1501, "syomei2"), u"本1499");
    // Here i = 1499 makes 4000001499. Its first nine digits, 400000149, follow 978.
    EXPECT_EQ(text(1501, "ISBN"), QStringLiteral("978400000149"));
}

// The command line prints the review; --dry-run writes nothing.
TEST_P(CsvImport, CommandLinePrintsTheReviewAndWritesUnlessDryRun)
{
    // The second identifier is なし five times over, ten characters like a plain ISBN. The line is
    // therefore taken as a book, and the ISBN and the price in words are emptied one by one.
    const QString file = writeSjis(QStringLiteral("cmd.csv"), QStringLiteral(u"ISBN,書名,著者,価格\r\n4033280103,よい本,,1200\r\nなしなしなしなしなし,本,,千円\r\n"));
    // Runs one command with fresh streams, so text from an earlier call cannot satisfy a later
    // check. The streams are flushed before their strings are copied, because QTextStream may
    // still be holding text back.
    auto command = [&](const QStringList &args, QString *printed, QString *errors) {
        QString o, e;
        QTextStream out(&o), err(&e);
        const int status = booksCommand(*db, tableio::parseImportArgs(args), out, err);
        out.flush();
        err.flush();
        *printed = o;
        *errors = e;
        return status;
    };
    QString printed, errors;
    EXPECT_EQ(command({QStringLiteral("books"), QStringLiteral("kaiseisha"), file, QStringLiteral("--dry-run")}, &printed, &errors), 0);
    EXPECT_EQ(bookCount(), 0);
    // Row 3 is counted twice: among the 2 books to add, and as the 1 line read with changed
    // values. Its two problems make one line.
    EXPECT_TRUE(printed.startsWith(QStringLiteral(u"確認のみ（書き込んでいません）: 追加 2 件、更新 0 件、読み込まない行 0 件、値を変えて読み込む行 1 件\n")))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral(u"\n3,\"ISBN\",\"なしなしなしなしなし\",")));
    EXPECT_TRUE(printed.contains(QStringLiteral(u"\n3,\"kakaku\",\"千円\",")));

    EXPECT_EQ(command({QStringLiteral("books"), QStringLiteral("kaiseisha"), file}, &printed, &errors), 0);
    EXPECT_EQ(bookCount(), 2);
    EXPECT_TRUE(printed.startsWith(QStringLiteral(u"取込済み: 追加 2 件"))) << printed.toStdString();

    // The status tells the failures apart: 2 for a source name that does not exist, 1 for a file
    // that cannot be read.
    EXPECT_EQ(command({QStringLiteral("books"), QStringLiteral("nosuch"), file}, &printed, &errors), 2);
    EXPECT_EQ(command({QStringLiteral("books"), QStringLiteral("kaiseisha"), path(QStringLiteral("none.csv"))}, &printed, &errors), 1);
    EXPECT_FALSE(errors.isEmpty());
    // With a single word after books, the source or the file is missing, and the arguments are
    // refused before any catalogue is involved.
    EXPECT_FALSE(tableio::parseImportArgs({QStringLiteral("books"), file}).ok);
    EXPECT_FALSE(tableio::parseImportArgs({QStringLiteral("table"), QStringLiteral("HKN"), file, QStringLiteral("--format"), QStringLiteral("xls")}).ok);
    EXPECT_TRUE(tableio::parseImportArgs({QStringLiteral("marc"), file, QStringLiteral("--start"), QStringLiteral("10")}).ok);
}

SORAMIRU_ON_BOTH_ENGINES(CsvImport);
