// The batch work on both engines: the book-number rule of the scans, the
// scan-and-set answers, code conversion and range deletion with its loans.

#include "support/DataFixtures.h"

#include "catalogue/batch/BookBatch.h"
#include "core/books/BookStore.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"

#include <stdexcept>

namespace soramiru::test {
namespace {

using namespace soramiru::batch;

// Checks the batch functions without their windows: first the two ways of reading a number from
// text, then scanning, code conversion and range deletion against a real database. BookBatchTest
// stores seven books, and RangeDeletionTest adds patrons and loans on top, so its SetUp relies on
// the base having run. Answers are set in prompter before a call and its entries are read
// afterwards. Where a call must change nothing, the test compares snapshot() from before and
// after.
TEST(BookNumberRule, ScansAndTypedNumbers)
{
    // Zero stands for "no number", as the last two rows show. In the twelve-digit row the first
    // five digits and the last one are dropped, leaving 678901, and the 1 put before it gives
    // 1678901.
    const struct {
        const char16_t *text;
        qint64 number;
    } cases[] = {
        {u"0000123", 123},              // a label as printed
        {u"123", 123},
        {u"123456789012", 1678901},     // twelve digits: 1 and digits 6 to 11
        {u"1234567890", 234567890},     // ten: the last nine
        {u"1234567890123", 567890123},  // thirteen: the last nine
        {u"123456789", 123456789},
        {u"*0000045*", 45},             // reader's start and stop characters
        {u"０１２", 12},                  // full-width digits
        {u"", 0},
        {u"abc", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scannedBookNumber(QString::fromUtf16(c.text)), c.number) << QString::fromUtf16(c.text).toStdString();
}

// Stricter than the scan rule: a stray character refuses the whole text, where a scan drops the
// reader's asterisks. Spaces around the number, a minus sign and full-width digits are accepted.
TEST(BookNumberRule, WholeNumbers)
{
    EXPECT_EQ(wholeNumber(QStringLiteral(" 42 ")), 42);
    EXPECT_EQ(wholeNumber(QStringLiteral("-3")), -3);
    EXPECT_EQ(wholeNumber(QStringLiteral("１２")), 12);
    EXPECT_EQ(wholeNumber(QStringLiteral("999999999999999")), 999999999999999LL);
    // The last text has nineteen digits and would still fit a qint64, so it is refused for its
    // length and not for overflow.
    for (const char *bad : {"", "  ", "1a", "1.5", "１２x", "1234567890123456789"})
        EXPECT_FALSE(wholeNumber(QString::fromUtf8(bad))) << bad;
}

class BookBatchTest : public DataTablesTest {
protected:
    void SetUp() override
    {
        DataTablesTest::SetUp();
        // A skip in the base SetUp ends that function but not this one, so it has to be asked for
        // here before db is used.
        if (IsSkipped())
            return;
        BookStore store(*db);
        // 1678901 is the number that the label 123456789012 is read as. It also lies outside the
        // ranges deleted below, so it must survive each deletion.
        for (int id : {1, 2, 3, 4, 5, 6, 1678901})
            ASSERT_TRUE(store.insert({{"BOOK_ID", id}, {"syomei2", QStringLiteral("本%1").arg(id)},
                                      {"HKN_ID", 1}, {"NDC_ID", 913}, {"ZAIGEN_ID", 2}, {"UKEIRE_ID", 3},
                                      {"haikiF", id % 2 == 0}}));
    }
    qint64 scalar(const QString &sql) { return Query(*db, sql).scalar().toLongLong(); }
    // For a book that exists: the result of read is used without a check.
    QVariant field(qint64 id, const char *name) { return BookStore(*db).read(id)->value(QString::fromLatin1(name)); }
    // Every field of every book and loan, to show that nothing changed.
    QString snapshot()
    {
        QString out;
        // The fixed order matters, since the result is compared as one string and an engine may
        // return unordered rows differently each time. Of the patrons, the loan count is the field
        // taken, as that is what a deletion changes.
        for (const QString &sql : {QStringLiteral("SELECT * FROM BOOK ORDER BY BOOK_ID"),
                                   QStringLiteral("SELECT * FROM kashibo ORDER BY BOOK_ID, NAME_ID"),
                                   QStringLiteral("SELECT NAME_ID, mihenkyakuSU FROM name ORDER BY NAME_ID")}) {
            Query q(*db, sql);
            q.exec();
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    out += q.value(i).toString() + u'|';
            out += u'\n';
        }
        return out;
    }
};

TEST_P(BookBatchTest, ScansSetTheBookAndAnswerAtOnce)
{
    BookScanner scanner(*db, prompter);
    ScanAnswer a = scanner.discard(QStringLiteral("0000003"), QDate(2026, 12, 15));
    EXPECT_TRUE(a.done);
    EXPECT_EQ(a.status, QStringLiteral("廃棄処理完了"));
    // input is the text to leave in the window's number field: empty after success, so that the
    // next scan can follow.
    EXPECT_EQ(a.input, QString());
    EXPECT_EQ(field(3, "haikiF"), QVariant(true));
    EXPECT_EQ(field(3, "haiki_date").toDate(), QDate(2026, 12, 15));

    a = scanner.forbidLending(QStringLiteral("123456789012"));
    EXPECT_EQ(a.status, QStringLiteral("禁貸処理完了"));
    EXPECT_EQ(field(1678901, "kintaiF"), QVariant(true));

    // No row of HKN has code 4 in this test, so setLocation takes a code without looking for it in
    // the list of locations.
    a = scanner.setLocation(QStringLiteral("5"), QStringLiteral("4"));
    EXPECT_EQ(a.status, QStringLiteral("処理完了"));
    EXPECT_EQ(field(5, "HKN_ID").toLongLong(), 4);
    EXPECT_TRUE(prompter.entries.empty());

    // Not in the catalogue: the message, and the number read stays for correction.
    const QString before = snapshot();
    for (const auto &scan : {QStringLiteral("1234567890"), QStringLiteral("9999999999999")}) {
        a = scanner.discard(scan, QDate(2026, 12, 15));
        EXPECT_FALSE(a.done);
        // What stays is the number as understood, not as scanned: 1234567890 leaves 234567890, and
        // thirteen nines leave nine.
        EXPECT_EQ(a.input, QString::number(scannedBookNumber(scan)));
    }
    EXPECT_EQ(prompter.texts(), (QStringList{notFoundMessage(), notFoundMessage()}));
    // No location chosen: refused before it could clear the place of the book.
    a = scanner.setLocation(QStringLiteral("0000006"), QString());
    EXPECT_FALSE(a.done);
    // Here the scanned text comes back unchanged, with its zeros, because the location and not the
    // number was at fault.
    EXPECT_EQ(a.input, QStringLiteral("0000006"));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("保管場所コードを指定してください。"));
    EXPECT_EQ(snapshot(), before);
}

TEST_P(BookBatchTest, StorageLocationsInCodeOrder)
{
    // Stored in reverse, so that the order of insertion cannot pass for the order of codes.
    db->exec(QStringLiteral("INSERT INTO HKN (HKN_ID, HKN) VALUES (2, '書庫'), (1, '図書室')"));
    const auto places = storageLocations(*db);
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places[0].code, 1);
    EXPECT_EQ(places[0].name, QStringLiteral("図書室"));
    EXPECT_EQ(places[1].code, 2);
}

TEST_P(BookBatchTest, CodeConversionInTheRangeOnly)
{
    // Puts a book inside the range that does not have the old code. Books 1 and 6 are the opposite
    // case: the old code, but outside the range 2 to 5.
    BookStore(*db).update(3, {{"HKN_ID", 9}});
    prompter.answers = {Answer::Yes};
    const auto r = convertCodes(*db, {CodeKind::Place, QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("1"),
                                      QStringLiteral("7")},
                                prompter);
    EXPECT_EQ(r.outcome, ConversionResult::Converted);
    EXPECT_EQ(r.books, 3);
    EXPECT_EQ(prompter.texts(), (QStringList{conversionQuestion(), QStringLiteral("3冊のコードを変換しました。")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE HKN_ID = 7")), 3);  // 2, 4, 5
    EXPECT_EQ(field(1, "HKN_ID").toLongLong(), 1);
    EXPECT_EQ(field(3, "HKN_ID").toLongLong(), 9);
    EXPECT_EQ(field(6, "HKN_ID").toLongLong(), 1);

    // Each kind writes its own field.
    const struct {
        CodeKind kind;
        const char *field;
        int oldCode;
    } kinds[] = {{CodeKind::Ndc, "NDC_ID", 913}, {CodeKind::Funding, "ZAIGEN_ID", 2}, {CodeKind::Acquisition, "UKEIRE_ID", 3}};
    // The range is book 1 alone. Book 2 holds the same old code in each field, so it shows that
    // the range is kept for each kind.
    for (const auto &k : kinds) {
        // One answer is set for each call, since each conversion asks its own question.
        prompter.answers = {Answer::Yes};
        convertCodes(*db, {k.kind, QStringLiteral("1"), QStringLiteral("1"), QString::number(k.oldCode), QStringLiteral("55")},
                     prompter);
        EXPECT_EQ(field(1, k.field).toInt(), 55) << k.field;
        EXPECT_EQ(field(2, k.field).toInt(), k.oldCode) << k.field;
    }
}

TEST_P(BookBatchTest, CodeConversionRefusedOrDeclinedChangesNothing)
{
    const QString before = snapshot();
    // Each row breaks one thing: no kind, an empty number, an empty new code, letters in a number
    // or a code, a reversed range, a code too long.
    const ConversionInput refused[] = {
        {CodeKind::None, "1", "6", "1", "2"},
        {CodeKind::Place, "", "6", "1", "2"},
        {CodeKind::Place, "1", "6", "1", ""},
        {CodeKind::Place, "1a", "6", "1", "2"},
        {CodeKind::Place, "1", "6", "x", "2"},
        {CodeKind::Place, "6", "1", "1", "2"},           // reversed
        {CodeKind::Place, "1", "6", "1", "99999999999"},  // no code is that long
    };
    for (const auto &input : refused) {
        prompter.entries.clear();
        prompter.answers = {Answer::Yes};
        EXPECT_EQ(convertCodes(*db, input, prompter).outcome, ConversionResult::Refused);
        // The question comes first and the input is checked after the Yes, so both texts are
        // expected. The range deletion works the other way round and refuses before it asks.
        EXPECT_EQ(prompter.texts(), (QStringList{conversionQuestion(), conversionRefusedMessage()}));
    }
    prompter.entries.clear();
    // No answer is set for this call, so the prompter falls back on its default, which has to
    // count as a no.
    EXPECT_EQ(convertCodes(*db, {CodeKind::Place, "1", "6", "1", "2"}, prompter).outcome, ConversionResult::Declined);
    EXPECT_EQ(prompter.texts(), QStringList{conversionQuestion()});
    EXPECT_EQ(snapshot(), before);
}

// Loans: 2 open (patron A), 4 closed (A), 5 open (A), 6 open (B), 1 open (B).
class RangeDeletionTest : public BookBatchTest {
protected:
    void SetUp() override
    {
        BookBatchTest::SetUp();
        // Asked again here, as a skip found in BookBatchTest::SetUp merely returns to this
        // function.
        if (IsSkipped())
            return;
        // Both counts start out right: patron 000001 has books 2 and 5 open, patron 000002 has 6
        // and 1. The closed loan of book 4 is not in the count.
        db->exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES "
                                "('000001', '30101', '青木', 2), ('000002', '30102', '井上', 2)"));
        db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF, kashidashibi) VALUES "
                                "(2, '000001', '30101', '1', '2026-12-01'), (4, '000001', '30101', '', '2026-11-01'), "
                                "(5, '000001', '30101', '1', '2026-12-01'), (6, '000002', '30102', '1', '2026-12-01'), "
                                "(1, '000002', '30102', '1', '2026-12-01')"));
    }
    QList<qint64> books()
    {
        // The upper end is far above 1678901, so the list holds every book of the fixture that is
        // left.
        return BookStore(*db).idsInRange(0, 99999999);
    }
    qint64 onLoan(const char *nameId)
    {
        Query q(*db, QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = :PM1"));
        return q.bind(QStringLiteral("PM1"), QString::fromLatin1(nameId)).exec().scalar().toLongLong();
    }
};

// The deleted books' loans stay as history (the statistics of past years
// count them); the open one is returned on the day.
TEST_P(RangeDeletionTest, DiscardedOnlyClosesTheirOpenLoansAndKeepsTheirHistoryAndTheRest)
{
    RangeDeletion deletion(*db, prompter);
    // Discarded books from 1 to 5 are 2 and 4, and of these 2 is lent. Books 1 and 5 are lent as
    // well but not discarded, so they do not count. Planning deletes nothing: the run below still
    // finds both books.
    const DeletionPlan p = deletion.plan(1, 5, true);
    EXPECT_EQ(p.books, 2);
    EXPECT_EQ(p.openLoans, 1);
    EXPECT_EQ(p.lent, QList<qint64>{2});

    prompter.answers = {Answer::Yes};
    const DeletionResult r = deletion.run(QStringLiteral("1"), QStringLiteral("5"), true);
    EXPECT_EQ(r.outcome, DeletionResult::Deleted);
    EXPECT_EQ(r.books, 2);
    EXPECT_EQ(r.loansClosed, 1);
    ASSERT_EQ(prompter.entries.size(), 2u);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Ask);
    EXPECT_EQ(prompter.entries[0].text, deletionQuestion() + QStringLiteral("\n\n削除する図書：2冊\n") + keptHistoryNote()
                                            + QStringLiteral("\n\n貸出中の図書が1冊含まれています（0000002）。"));
    EXPECT_EQ(prompter.entries[1].text, QStringLiteral("2冊の図書を削除しました。\n貸出中だった1件の貸出は返却済みにしました。"));
    EXPECT_EQ(books(), (QList<qint64>{1, 3, 5, 6, 1678901}));
    // All five loans are still there. The deletion closes rows and does not remove them.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID IN (2, 4) AND kashidashiF = '1'")), 0);
    Query closed(*db, QStringLiteral("SELECT henkyakubi FROM kashibo WHERE BOOK_ID = 2"));
    EXPECT_EQ(value::toDate(closed.scalar()), QDate::currentDate());
    // The borrower of the deleted lent book holds one book fewer; the other none fewer.
    EXPECT_EQ(onLoan("000001"), 1);
    EXPECT_EQ(onLoan("000002"), 2);
}

TEST_P(RangeDeletionTest, WholeRangeNamesTheLentBooksAndNeverGoesBelowZero)
{
    // The stored count now says 1 while two loans are open, on books 1 and 6. Plain subtraction
    // would give -1.
    db->exec(QStringLiteral("UPDATE name SET mihenkyakuSU = 1 WHERE NAME_ID = '000002'"));  // drifted low
    // Books 3 and 4 are lent as well, so all six are on loan. Patron 000001 then has four open
    // loans against a count of 2, which must also stop at zero.
    db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashiF) VALUES "
                            "(3, '000001', '30101', '1'), (4, '000001', '30101', '1')"));
    prompter.answers = {Answer::Yes};
    const DeletionResult r = RangeDeletion(*db, prompter).run(QStringLiteral("1"), QStringLiteral("6"), false);
    EXPECT_EQ(r.books, 6);
    // Six and not seven: book 4 has two loans, but its older one was already closed.
    EXPECT_EQ(r.loansClosed, 6);
    // Six lent books: five named, the rest summed up.
    EXPECT_TRUE(prompter.entries[0].text.endsWith(
        QStringLiteral("削除する図書：6冊\n") + keptHistoryNote() +
        QStringLiteral("\n\n貸出中の図書が6冊含まれています（0000001、0000002、0000003、0000004、0000005 ほか）。")))
        << prompter.entries[0].text.toStdString();
    EXPECT_EQ(books(), QList<qint64>{1678901});
    EXPECT_EQ(onLoan("000001"), 0);
    EXPECT_EQ(onLoan("000002"), 0);
}

TEST_P(RangeDeletionTest, RefusedDeclinedOrEmptyChangesNothing)
{
    const QString before = snapshot();
    const struct {
        const char *from, *to;
        const char16_t *message;
    } refused[] = {
        {"", "5", u"開始番号と終了番号を数字で入力してください。"},
        {"1", "", u"開始番号と終了番号を数字で入力してください。"},
        {"1", "5a", u"開始番号と終了番号を数字で入力してください。"},
        {"5", "1", u"開始番号が終了番号より大きくなっています。"},
    };
    for (const auto &c : refused) {
        prompter.entries.clear();
        // A Yes stands ready, so a question that slipped through would lead to a deletion and show
        // in the snapshot at the end.
        prompter.defaultAnswer = Answer::Yes;
        EXPECT_EQ(RangeDeletion(*db, prompter).run(QString::fromUtf8(c.from), QString::fromUtf8(c.to), false).outcome,
                  DeletionResult::Refused);
        EXPECT_EQ(prompter.texts(), QStringList{QString::fromUtf16(c.message)});
        EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Ask), 0);
    }
    // Nothing there: said so, nothing asked; numbers beyond any book number too.
    for (const auto &[from, to] : {std::pair{"7", "1000"}, std::pair{"3", "3"}, std::pair{"99999999999", "999999999999999"}}) {
        prompter.entries.clear();
        EXPECT_EQ(RangeDeletion(*db, prompter).run(QString::fromUtf8(from), QString::fromUtf8(to), true).outcome,
                  DeletionResult::Nothing)
            << from;
        EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("指定した範囲に削除する図書はありません。")});
    }
    prompter.entries.clear();
    prompter.defaultAnswer = Answer::No;
    EXPECT_EQ(RangeDeletion(*db, prompter).run(QStringLiteral("1"), QStringLiteral("6"), false).outcome,
              DeletionResult::Declined);
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Ask), 1);
    EXPECT_EQ(snapshot(), before);
}

// A failure at the last step (the books) undoes the loans and counts already changed.
struct FailingListener : BookChangeListener {
    // Throws from inside the change notice, at a point where the deletion is already under way.
    void booksChanged(Database &, const QList<qint64> &) override { throw DbError(QStringLiteral("disk full")); }
};

TEST_P(RangeDeletionTest, AFailureLeavesEverythingAsItWas)
{
    const QString before = snapshot();
    FailingListener failing;
    // Registered for the database and not for one BookStore object, so it also reaches the store
    // that RangeDeletion works with.
    BookStore::addListener(*db, &failing);
    prompter.answers = {Answer::Yes};
    // EXPECT and not ASSERT, because the test must go on after a failure: the listener is a local
    // object and has to be removed before it is destroyed.
    EXPECT_THROW(RangeDeletion(*db, prompter).run(QStringLiteral("1"), QStringLiteral("6"), false), DbError);
    BookStore::removeListener(*db, &failing);
    // Loans, counts and books are compared together, so a rollback that missed one of the three
    // tables would show.
    EXPECT_EQ(snapshot(), before);
}

// A TEST_P suite runs only where it is instantiated, and a derived fixture does not inherit that
// from its base, so each of the two has its own line.
SORAMIRU_ON_BOTH_ENGINES(BookBatchTest);
SORAMIRU_ON_BOTH_ENGINES(RangeDeletionTest);

}  // namespace
}  // namespace soramiru::test
