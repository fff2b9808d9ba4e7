#include "ImportFixtures.h"

#include "lookup/imports/BookCsvImport.h"
#include "support/RecordingProgress.h"

using namespace soramiru;
using namespace soramiru::imports;
using namespace soramiru::test;

class CsvImport : public ImportTest {
protected:
    CsvImportResult run(CsvSource source, const QString &file, Progress *progress = nullptr)
    {
        return BookCsvImport(*db, *settings, prompter).run(source, file, progress);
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
    for (const QByteArray &bytes : {sjis, utf8}) {
        const auto result = run(CsvSource::Riiburu, writeFile(QStringLiteral("riiburu.csv"), bytes));
        ASSERT_FALSE(result.stopped) << prompter.texts().join(u'\n').toStdString();
        EXPECT_TRUE(prompter.texts().isEmpty());  // success is silent
        EXPECT_EQ(bookCount(), 4);

        // 123 and 2000123 are one book; the later line in key order wins.
        const BookRow g = book(1000123);
        EXPECT_EQ(g.value("syomei2").toString(), u"ぐりとぐら（新版）");
        EXPECT_EQ(g.value("key1").toString(), u"ｸﾞﾘﾄｸﾞﾗ");
        EXPECT_EQ(g.value("cyosya1").toString(), u"なかがわりえこ");
        EXPECT_EQ(g.value("cyosya2").toString(), u"おおむらゆりこ");
        EXPECT_EQ(g.value("syuppansya").toString(), u"福音館書店");
        EXPECT_EQ(g.value("tourokubi").toDate(), QDate(2023, 5, 1));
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
        Query(*db, QStringLiteral("DELETE FROM BOOK")).exec();
        const auto result = run(c.source, fixture(QString::fromLatin1(c.file)));
        ASSERT_FALSE(result.stopped) << prompter.texts().join(u'\n').toStdString();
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
    ASSERT_FALSE(run(CsvSource::Kogumasha, fixture(QStringLiteral("koguma.csv"))).stopped);
    EXPECT_EQ(text(2, "ISBN"), u"978477210001");
    EXPECT_EQ(bookCount(), 2);
}

// Every fault names its line and leaves the catalogue as it was, the good
// line before it included.
TEST_P(CsvImport, BadInputNamesTheLineAndChangesNothing)
{
    const QString riiburuHeader = QStringLiteral("ID,date,A00,A01,A02,A03,A04,A05,B00,B01,B02,B03,B04,B05,B06,B07\r\n");
    const QString riiburuGood = QStringLiteral(u"10,2024/04/01,よい本,,,,,,,,,,,,913,ア\r\n");
    const QString kaiseiGood = QStringLiteral(u"ISBN,書名,著者,価格\r\n4033280103,よい本,,1200\r\n");
    struct Case {
        const char *name;
        CsvSource source;
        QByteArray bytes;
        QString message;
    };
    const std::vector<Case> cases{
        {"empty file", CsvSource::Riiburu, QByteArray(), QStringLiteral(u"「bad.csv」には読み込める図書データがありません。")},
        {"header only", CsvSource::Riiburu, cp932::encode(riiburuHeader), QStringLiteral(u"「bad.csv」には読み込める図書データがありません。")},
        {"only lines a publisher passes over", CsvSource::Kaiseisha, cp932::encode(QStringLiteral(u"ISBN,書名\r\n4-03-328010-3,長い\r\n")),
         QStringLiteral(u"「bad.csv」には読み込める図書データがありません。")},
        {"binary", CsvSource::Riiburu, QByteArray("PK\x03\x04\x00\x00\x08\x00", 8), QStringLiteral(u"このファイルの文字コードは読み込めません")},
        {"value over its column", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + riiburuGood + QStringLiteral("11,2024/04/01,") + QString(31, QChar(u'長')) + QStringLiteral("\r\n"))),
         QStringLiteral(u"3 行目: 「%1」は A00 の長さ（60 バイト）を超えています。").arg(QString(31, QChar(u'長')))},
        {"month 13", CsvSource::Riiburu, cp932::encode(QString(riiburuHeader + riiburuGood + QStringLiteral(u"11,2024/13/45,本\r\n"))),
         QStringLiteral(u"3 行目: 登録日「2024/13/45」は日付ではありません。")},
        {"class ABC", CsvSource::Riiburu,
         cp932::encode(QString(riiburuHeader + riiburuGood + QStringLiteral(u"11,2024/04/01,本,,,,,,,,,,,,ABC,\r\n"))),
         QStringLiteral(u"3 行目: 分類「ABC」は NDC の番号ではありません。")},
        {"number with letters", CsvSource::Riiburu, cp932::encode(QString(riiburuHeader + riiburuGood + QStringLiteral(u"12a,2024/04/01,本\r\n"))),
         QStringLiteral(u"3 行目: 図書番号「12a」は数字ではありません。")},
        {"character Shift-JIS lacks", CsvSource::Riiburu,
         QString(riiburuHeader + riiburuGood + QStringLiteral(u"11,2024/04/01,Caf\u00e9\r\n")).toUtf8(),
         QStringLiteral(u"3 行目: 「Café」: Shift-JIS で表せない文字「é」があります。")},
        {"ISBN with letters", CsvSource::Kaiseisha, cp932::encode(QString(kaiseiGood + QStringLiteral(u"40330ABC12,本,,900\r\n"))),
         QStringLiteral(u"3 行目: 識別番号「40330ABC12」は ISBN ではありません。")},
        {"price in words", CsvSource::Kaiseisha, cp932::encode(QString(kaiseiGood + QStringLiteral(u"4033280200,本,,千円\r\n"))),
         QStringLiteral(u"3 行目: 価格「千円」は数値ではありません。")},
        {"identifier twice", CsvSource::Doshinsha,
         cp932::encode(QStringLiteral(u"S,C,ISBN,書名\r\nA,,978-4-494-00101-9,一\r\nB,,978-4-494-00101-9,二\r\n")),
         QStringLiteral(u"3 行目: 識別番号「978-4-494-00101-9」が前の行にもあります。")},
    };
    addKeeper();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.entries.clear();
        const auto result = run(c.source, writeFile(QStringLiteral("bad.csv"), c.bytes));
        EXPECT_TRUE(result.stopped);
        ASSERT_EQ(prompter.entries.size(), 1u);
        EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Warn);
        EXPECT_TRUE(prompter.entries[0].text.startsWith(c.message)) << prompter.entries[0].text.toStdString();
        expectOnlyKeeper();
    }
}

TEST_P(CsvImport, CancelWhileBooksAreWrittenChangesNothing)
{
    QString csv = QStringLiteral(u"ISBN,書名,著者,価格\r\n");
    for (int i = 0; i < 300; ++i)
        csv += QStringLiteral(u"4%1,本%2,,500\r\n").arg(i, 9, 10, QChar(u'0')).arg(i);
    const QString file = writeSjis(QStringLiteral("many.csv"), csv);
    // Stops once the books' walk (300 steps; the file's reading has 301) reaches 200.
    struct CancelDuringWalk final : Progress {
        void step(qint64 done, qint64 total, const QString &) override { walk = walk || total == 300; reached = walk && done >= 200; }
        bool cancelled() const override { return reached; }
        bool walk = false, reached = false;
    } walkCancel;
    const auto result = run(CsvSource::Kaiseisha, file, &walkCancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(bookCount(), 0);
    EXPECT_EQ(prompter.texts().value(0), u"読込みを中止しました。図書データは変更していません。");

    RecordingProgress progress;
    EXPECT_EQ(run(CsvSource::Kaiseisha, file, &progress).added, 300);
    EXPECT_EQ(bookCount(), 300);
}

SORAMIRU_ON_BOTH_ENGINES(CsvImport);
