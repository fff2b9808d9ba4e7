// The five search methods, the list by class and location, and what each
// leaves in the count, the buttons and the messages.

#include "search/Catalogue.h"

#include "support/DataFixtures.h"

#include "search/BookSearch.h"
#include "search/WordIndex.h"

using namespace soramiru;
using namespace soramiru::search;
using namespace soramiru::test;

namespace {

// No value and an empty list are different answers: the first makes a word search do nothing,
// while blanks alone give an empty list, which finds every book. Ordinary and full-width spaces
// both separate words, runs of them leave no empty slot, and a fourth word is dropped.
TEST(SearchInputs, WordSlots)
{
    const QList<std::pair<QString, std::optional<QStringList>>> cases{
        {QString(), std::nullopt},
        {QStringLiteral("ねこ"), QStringList{QStringLiteral("ねこ")}},
        {QStringLiteral("ねこ　いぬ"), QStringList{QStringLiteral("ねこ"), QStringLiteral("いぬ")}},
        {QStringLiteral(" いぬ"), QStringList{QStringLiteral("いぬ")}},
        {QStringLiteral("a  b"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a b c d"), QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("　 "), QStringList{}},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(wordSlots(input), expected) << input.toStdString();
}

TEST(SearchInputs, BookNumbersAndIsbns)
{
    EXPECT_EQ(bookNumberDigits(QStringLiteral("No.0012-3")), QStringLiteral("00123"));
    // Only the last nine digits count, so 123456789012 loses its leading 123. Leading zeros stay,
    // as the case above shows.
    EXPECT_EQ(bookNumberDigits(QStringLiteral("123456789012")), QStringLiteral("456789012"));
    EXPECT_EQ(bookNumberDigits(QStringLiteral("abc")), QString());
    // An ISBN is stored without its hyphens and its check digit: 978-4-8340-0082-5 has 13 digits,
    // and the final 5 goes. The 12 digits already in that form pass unchanged.
    EXPECT_EQ(storedIsbn(QStringLiteral("978-4-8340-0082-5")), QStringLiteral("978483400082"));
    EXPECT_EQ(storedIsbn(QStringLiteral("978483400082")), QStringLiteral("978483400082"));
    // Among the refused are the ten-digit form, the 979 prefix and a number of only 11 digits.
    for (const char *bad : {"", "4-8340-0082-8", "979-10-90636-07-1", "978-4-8340-008"})
        EXPECT_EQ(storedIsbn(QString::fromUtf8(bad)), QString()) << bad;
    EXPECT_EQ(containsPattern(QStringLiteral("1_0%\\")), QStringLiteral("%1\\_0\\%\\\\%"));
    // A scanner typing through an input method that is on sends full-width digits.
    EXPECT_EQ(bookNumberDigits(QStringLiteral("０００１２３")), QStringLiteral("000123"));
    EXPECT_EQ(storedIsbn(QStringLiteral("９７８４８３４０００８２５")), QStringLiteral("978483400082"));
    EXPECT_EQ(storedIsbn(QStringLiteral("９７８-4-８３４０-0082-5")), QStringLiteral("978483400082"));
}

// Hiragana, full-width and half-width katakana must all end in the same half-width key, or a typed
// reading would miss the stored one. A voiced kana becomes two characters, ぐ giving ｸﾞ, whether it
// came composed or with a combining mark. Full-width letters turn to ASCII and keep their case.
TEST(SearchInputs, ReadingsAreTakenAsTheBookWindowStoresThem)
{
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("ねこ"), QStringLiteral("ﾈｺ")},
        {QStringLiteral("ネコ"), QStringLiteral("ﾈｺ")},
        {QStringLiteral("ぐりとぐら"), QStringLiteral("ｸﾞﾘﾄｸﾞﾗ")},
        {QStringLiteral("ヴァイオリン"), QStringLiteral("ｳﾞｧｲｵﾘﾝ")},
        {QStringLiteral("ゔぇるぬー"), QStringLiteral("ｳﾞｪﾙﾇｰ")},  // "vu" as an input method gives it
        {QStringLiteral("ゔ"), QStringLiteral("ｳﾞ")},
        {QStringLiteral("ゕゖ"), QStringLiteral("ヵヶ")},  // kept as a lookup keeps them: no half-width form
        {QStringLiteral(u"く\u3099りとは\u309Aん"), QStringLiteral("ｸﾞﾘﾄﾊﾟﾝ")},  // decomposed, as pasted
        {QStringLiteral("ﾈｺ"), QStringLiteral("ﾈｺ")},
        {QStringLiteral("ＡＢｃ"), QStringLiteral("ABc")},
    };
    for (const auto &[typed, key] : cases)
        EXPECT_EQ(readingKey(typed), key) << typed.toStdString();
}

// Three books give four result rows in an unrestricted search, because book 2 has two loans
// flagged '1' and is listed once for each. The loan flagged '0' adds no row for book 1. Books 1
// and 123 share class 913, books 2 and 123 share location 2, so class and location can be told
// apart.
class BookSearchTest : public DataTablesTest {
protected:
    void SetUp() override
    {
        DataTablesTest::SetUp();
        // A base SetUp that gives up returns only from itself, so this one has to check for a
        // database before filling it.
        if (!db)
            return;
        auto book = [&](qint64 id, const QString &title, const QString &author, const QString &publisher,
                        const QString &isbn, double ndc, int hkn) {
            // Values are bound, not pasted into the statement, so the apostrophe in O'Reilly and
            // the % in a title arrive as plain data.
            Query q(*db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, cyosya1, syuppansya, ISBN, NDC_ID, HKN_ID) "
                                        "VALUES (:PM1,:PM2,:PM3,:PM4,:PM5,:PM6,:PM7)"));
            q.bind(QStringLiteral("PM1"), id).bind(QStringLiteral("PM2"), title).bind(QStringLiteral("PM3"), author);
            q.bind(QStringLiteral("PM4"), publisher).bind(QStringLiteral("PM5"), isbn).bind(QStringLiteral("PM6"), ndc);
            q.bind(QStringLiteral("PM7"), hkn).exec();
        };
        book(1, QStringLiteral("ぐりとぐら"), QStringLiteral("なかがわ"), QStringLiteral("福音館"), QStringLiteral("978483400082"), 913, 1);
        book(2, QStringLiteral("はらぺこあおむし"), QStringLiteral("カール"), QStringLiteral("偕成社"), QString(), 933, 2);
        book(123, QStringLiteral("Book 100%"), QStringLiteral("Smith"), QStringLiteral("O'Reilly"), QString(), 913, 2);
        db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (2, '000001', '1')"));
        db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (2, '000002', '1')"));
        db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (1, '000003', '0')"));
    }
    WordIndex index;
};

TEST_P(BookSearchTest, WordSearchCountsRowsAndKeepsStateOnNoResult)
{
    // The index is optional: the same searches must give the same rows with it and without it. The
    // cast gives both list entries one type, which the loop needs to deduce its list.
    for (WordIndex *idx : {&index, static_cast<WordIndex *>(nullptr)}) {
        BookSearch s(*db, prompter, idx);
        s.wordSearch(QString());  // nothing runs
        EXPECT_FALSE(s.isOpen());
        s.wordSearch(QStringLiteral("　"));  // every book; the twice-lent one twice
        EXPECT_EQ(s.rows(), (QList<qint64>{1, 2, 2, 123}));
        EXPECT_EQ(s.count(), 4);
        EXPECT_TRUE(s.buttonsEnabled());
        s.wordSearch(QStringLiteral("book　100%"));
        EXPECT_EQ(s.rows(), QList<qint64>{123});
        EXPECT_EQ(s.count(), 1);
        // Were the % left as a wildcard, "10%0" would match the title "Book 100%". Taken literally
        // it matches nothing.
        s.wordSearch(QStringLiteral("10%0"));
        EXPECT_TRUE(s.rows().isEmpty());
        EXPECT_TRUE(s.isOpen());
        // Still the count of the search before: a word search that finds nothing opens an empty
        // result but leaves the count alone.
        EXPECT_EQ(s.count(), 1);
        ASSERT_EQ(prompter.texts().size(), 1);
        EXPECT_EQ(prompter.texts().last(), QStringLiteral("検索の結果、該当する図書はありません。\n\n検索方法などを変えてみてください。"));
        // The prompter outlives the loop's pass, and the next one again expects exactly one
        // message.
        prompter.entries.clear();
    }
}

TEST_P(BookSearchTest, BookNumberIsbnAndConditions)
{
    BookSearch s(*db, prompter, &index);
    s.bookNumberSearch(QStringLiteral("No.000000123"));
    EXPECT_EQ(s.rows(), QList<qint64>{123});
    s.bookNumberSearch(QStringLiteral("x"));  // closes the result, keeps count and buttons
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.count(), 1);
    EXPECT_TRUE(s.buttonsEnabled());

    s.isbnSearch(QStringLiteral("978-4-8340-0082-5"));
    EXPECT_EQ(s.rows(), QList<qint64>{1});
    s.isbnSearch(QStringLiteral("4-8340-0082-8"));
    EXPECT_FALSE(s.isOpen());
    // The whole list is compared, so the book number without digits above must have closed its
    // result silently, unlike a bad ISBN.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("ISBNコードが不正です。")});

    prompter.entries.clear();
    s.conditionSearch({QStringLiteral("BOOK"), QString(), QStringLiteral("o'r")});
    EXPECT_EQ(s.rows(), QList<qint64>{123});
    // Conditions are combined: the author is book 1's and the publisher book 2's, so no book meets
    // both. An empty field, as in the search before, sets no condition.
    s.conditionSearch({QString(), QStringLiteral("なかがわ"), QStringLiteral("偕成社")});
    EXPECT_TRUE(s.rows().isEmpty());
    EXPECT_EQ(s.count(), 0);  // method 4 shows 0, no message
    EXPECT_TRUE(prompter.entries.empty());
    // With no condition at all the result is closed, whereas the reading search and the class list
    // then show every book.
    s.conditionSearch({});
    EXPECT_FALSE(s.isOpen());
}

TEST_P(BookSearchTest, ReadingSearchFormsAndClassLocationList)
{
    db->exec(QStringLiteral("UPDATE BOOK SET key1 = 'ｸﾞﾘﾄｸﾞﾗ', key2 = 'ﾅｶｶﾞﾜ' WHERE BOOK_ID = 1"));
    db->exec(QStringLiteral("UPDATE BOOK SET key1 = 'ﾊﾗﾍﾟｺ' WHERE BOOK_ID = 2"));
    BookSearch s(*db, prompter, &index);
    // With true the text may stand anywhere in the key: ｸﾞﾗ occurs only at the end of ｸﾞﾘﾄｸﾞﾗ.
    s.readingSearch(QStringLiteral("ｸﾞﾗ"), QString(), true);
    EXPECT_EQ(s.rows(), QList<qint64>{1});
    s.readingSearch(QString(), QStringLiteral("ﾅｶ"), false);
    EXPECT_EQ(s.rows(), QList<qint64>{1});
    s.readingSearch(QStringLiteral("ﾊﾗ"), QStringLiteral("ﾅｶ"), true);  // both conditions
    EXPECT_TRUE(s.rows().isEmpty());
    s.readingSearch(QString(), QString(), true);  // "%%" twice: every book
    // Book 123 is given no reading in this test and must still be counted.
    EXPECT_EQ(s.count(), 4);
    // Typed with the input method on, in hiragana or full-width katakana.
    s.readingSearch(QStringLiteral("ぐりと"), QStringLiteral("ナカ"), true);
    EXPECT_EQ(s.rows(), QList<qint64>{1});
    s.readingSearch(QString(), QStringLiteral("なかがわ"), false);
    EXPECT_EQ(s.rows(), QList<qint64>{1});

    s.classLocationList(913.0, QVariant());
    EXPECT_EQ(s.rows(), (QList<qint64>{1, 123}));
    // Book 2 is at location 2 as well, but its class is 933. A null QVariant, as above and below,
    // leaves that condition out.
    s.classLocationList(913.0, 2);
    EXPECT_EQ(s.rows(), QList<qint64>{123});
    s.classLocationList(QVariant(), QVariant());
    EXPECT_EQ(s.count(), 4);
}

// Parameterised tests run only once instantiated, so without this line none of the BookSearchTest
// cases would run.
SORAMIRU_ON_BOTH_ENGINES(BookSearchTest);

}  // namespace
