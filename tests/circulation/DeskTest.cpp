/*
 * Drives the lending desk as an operator would, with typed or scanned codes, and compares the
 * messages, the returned next page or field and the rows left in the tables. Two table tests check
 * how raw codes are normalised and need no database. The others share one path: enterPatron picks
 * the borrower, enterBook gathers a selection held by the desk, executeLoan or the word action
 * writes it to the lending register, and enterReturn closes or deletes the row. Hooks, options and
 * prepared answers have to be in place before the entry that uses them. Reservations, requests and
 * the printed lists are then checked on the same tables.
 */
#include "DeskFixture.h"

#include "circulation/Codes.h"
#include "circulation/Reservations.h"
#include "core/loans/RequestStore.h"
#include "core/db/Transaction.h"
#include "circulation/DeskReports.h"
#include "reports/Document.h"

using namespace soramiru;
using namespace soramiru::circulation;
using soramiru::test::DeskFixture;

namespace {

TEST(DeskCodes, PatronCodes)
{
    // Only ASCII digits survive, and their number decides the kind: five are operational, six
    // fixed, and thirteen a printed card whose last six digits are the fixed number, so
    // 2900000001234 gives 001234. Other lengths keep their digits but fall under Other. RETURN has
    // no digits and comes out Empty.
    const struct {
        const char *in;
        PatronCode::Kind kind;
        const char *digits;
    } cases[] = {
        {"", PatronCode::Empty, ""},          {"RETURN", PatronCode::Empty, ""},
        {"10203", PatronCode::Operational, "10203"}, {"000123", PatronCode::Fixed, "000123"},
        {"2900000001234", PatronCode::Fixed, "001234"}, {"1234", PatronCode::Other, "1234"},
        {"1234567", PatronCode::Other, "1234567"}, {"１0-203", PatronCode::Other, "0203"},
    };
    for (const auto &c : cases) {
        // Read as UTF-8 because the last input starts with a full-width 1. It has to arrive as one
        // character, which is dropped along with the hyphen, leaving 0203.
        const auto code = normalisePatron(QString::fromUtf8(c.in));
        EXPECT_EQ(c.kind, code.kind) << c.in;
        EXPECT_EQ(QString::fromLatin1(c.digits), code.digits) << c.in;
    }
}

TEST(DeskCodes, BookCodesInEveryField)
{
    using F = BookField;
    // The same digits can mean different things by field and by whether ISBNs are allowed.
    // 9790003101018 is the number 003101018 when lending, an ISBN in the reservation status field,
    // and only its last seven digits, 3101018, there with ISBNs off. An ISBN is kept without its
    // check digit, so 9784003101018 becomes 978400310101. Input without digits is Empty in the
    // lending field, even the command word ACTION.
    const struct {
        const char *in;
        F field;
        bool isbnAllowed;
        BookCode::Kind kind;
        const char *value;
    } cases[] = {
        {"123", F::Lending, true, BookCode::Number, "123"},
        {"0000123", F::Lending, true, BookCode::Number, "0000123"},
        {"abc", F::Lending, true, BookCode::Empty, ""},
        {"9784003101018", F::Lending, true, BookCode::Isbn, "978400310101"},
        {"9784003101018", F::Lending, false, BookCode::Number, "003101018"},  // d5..d13
        {"9790003101018", F::Lending, true, BookCode::Number, "003101018"},   // not 9784
        {"9780306406157", F::Lending, true, BookCode::Number, "306406157"},   // 9780: not a Japanese ISBN
        {"9780306406157", F::Return, true, BookCode::Number, "306406157"},
        {"12345678", F::Lending, true, BookCode::Number, "12345678"},         // eight and nine digits stay
        {"123456789", F::Lending, true, BookCode::Number, "123456789"},
        {"000012345", F::Return, true, BookCode::Number, "000012345"},
        {"123456789012", F::Lending, true, BookCode::Number, "1678901"},      // "1" + d6..d11
        {"12345678901", F::Lending, true, BookCode::Number, "5678901"},       // last seven
        {"1234567890", F::Lending, true, BookCode::Number, "4567890"},
        {"1920193012003", F::Lending, true, BookCode::PriceCode, "1920193012003"},
        {"1920193012003", F::Return, true, BookCode::PriceCode, "1920193012003"},
        {"9784003101018", F::Return, true, BookCode::Isbn, "978400310101"},
        {"9784003101018", F::Reserve, true, BookCode::Isbn, "978400310101"},
        {"9790003101018", F::Reserve, true, BookCode::Number, "003101018"},
        {"9790003101018", F::ReserveStatus, true, BookCode::Isbn, "979000310101"},  // any 13 digits
        {"9790003101018", F::ReserveStatus, false, BookCode::Number, "3101018"},     // no step 3
        {"9784003101018", F::LoanCheck, true, BookCode::Number, "9784003101018"},   // digits only
        {"ACTION", F::Lending, true, BookCode::Empty, ""},
    };
    for (const auto &c : cases) {
        const auto code = normaliseBook(QString::fromLatin1(c.in), c.field, c.isbnAllowed);
        // The table repeats inputs across fields, so the failure text needs the field number as
        // well as the code to point at one row.
        EXPECT_EQ(c.kind, code.kind) << c.in << " field " << int(c.field);
        EXPECT_EQ(QString::fromLatin1(c.value), code.value) << c.in << " field " << int(c.field);
    }
    // The two helpers go opposite ways: 42 is padded to seven places for display, while reading a
    // code as a number drops its leading zeros, so 003101018 means book 3101018.
    EXPECT_EQ(QStringLiteral("0000042"), sevenDigits(42));
    EXPECT_EQ(3101018, bookNumber(QStringLiteral("003101018")));
}

// Each test starts from eight books numbered 1 to 8, without an ISBN, and two patrons, 000001 and
// 000002, whose operational numbers are 10101 and 10102. Tests that need shared titles or special
// flags add them on top.
class DeskTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        // A skip or a fatal failure inside the base set-up returns only from that function, so
        // this one has to stop by itself before it fills tables that are not there.
        if (!db)
            return;
        for (int i = 1; i <= 8; ++i)
            addBook(i, QStringLiteral("本%1").arg(i));
        addPatron(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
        addPatron(QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子"));
    }
    // Gives an empty string when nothing was shown, so a missing message fails the comparison
    // instead of reading the back of an empty list.
    QString last() const { return prompter.entries.empty() ? QString() : prompter.entries.back().text; }
};

TEST_P(DeskTest, LendsByOperationalNumberAndReturns)
{
    auto desk = makeDesk();
    EXPECT_TRUE(desk->holdsLock());
    // The default loan period is fourteen days, counted from the desk's own lending date and not
    // from the clock, so the check holds whatever the day.
    EXPECT_EQ(14, desk->lendingDate.daysTo(desk->dueDate));
    EXPECT_EQ(Next::BookField, desk->enterPatron(QStringLiteral("10101")));
    EXPECT_EQ(QStringLiteral("000001"), desk->patronField());  // shown by fixed number
    EXPECT_EQ(QStringLiteral("山田太郎"), desk->patron().name);
    // Short and zero-padded forms are mixed on purpose: 1, 0000002 and 3 all have to find their
    // books without a message.
    for (const char *code : {"1", "0000002", "3"})
        desk->enterBook(QString::fromLatin1(code));
    ASSERT_EQ(3u, desk->selection().size());
    EXPECT_TRUE(prompter.entries.empty()) << last().toStdString();
    int flashes = 0;
    QString confirmation;
    // Both hooks are set after the patron and books are entered but before the loan, so the flash
    // count and the green confirmation can come only from the loan itself.
    desk->hooks.loanDone = [&] { ++flashes; };
    desk->hooks.confirm = [&](const QString &t, const QColor &c) {
        confirmation = t;
        EXPECT_EQ(QColor(128, 255, 128), c);
    };
    // The word action in the book field lends the whole selection. It has no digits, so the desk
    // has to recognise it before normalising, which would leave it empty. Afterwards the field and
    // selection are cleared for the next patron.
    EXPECT_EQ(Next::PatronField, desk->enterBook(QStringLiteral("action")));
    EXPECT_EQ(1, flashes);
    EXPECT_TRUE(confirmation.startsWith(QStringLiteral("貸出が出来るようになりました。\n返却日は")));
    EXPECT_TRUE(desk->patronField().isEmpty());
    EXPECT_TRUE(desk->selection().empty());
    EXPECT_EQ(3, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1' AND NAME_ID = '000001' "
                                       "AND seitoNo = '10101'")));
    // The patron row keeps its own count of books out, which has to rise by one per book along
    // with the three open register rows.
    EXPECT_EQ(3, scalar(QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000001'")));
    expectConsistent();

    // The open loans show at the next patron entry; the limit of 3 is reached.
    desk->enterPatron(QStringLiteral("000001"));
    EXPECT_EQ(3u, desk->openLoans().size());
    desk->enterBook(QStringLiteral("4"));
    EXPECT_EQ(QStringLiteral("貸出数がオーバーしています。"), last());
    // Group lending lifts the limit: the fourth book, refused a moment ago with three loans open,
    // is now accepted into the selection.
    desk->groupLending = true;
    desk->enterBook(QStringLiteral("4"));
    EXPECT_EQ(1u, desk->selection().size());
    desk->enterBook(QStringLiteral("CANCEL"));
    EXPECT_EQ(QStringLiteral("貸出をキャンセルしました。"), last());
    // Still three rows, because book 4 was only in the desk's selection and cancelling drops that
    // without touching the register.
    EXPECT_EQ(3, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")));

    // Return, then a loan cancellation: the first keeps the row, the second deletes it.
    QString returned;
    // Replaces the loan's hook, whose check on the green colour would fail here: a return is
    // confirmed in yellow.
    desk->hooks.confirm = [&](const QString &t, const QColor &c) {
        returned = t;
        EXPECT_EQ(QColor(255, 255, 0), c);
    };
    desk->enterReturn(QStringLiteral("0000001"), false);
    EXPECT_EQ(QStringLiteral("返却が正常に出来ました。"), returned);
    EXPECT_EQ(QStringLiteral("返却図書の確認"), desk->returnPanel().heading);
    EXPECT_EQ(QStringLiteral("山田太郎"), desk->returnPanel().borrowerName);
    EXPECT_EQ(QStringLiteral("本1"), desk->returnPanel().title);
    // Of the three books out, the panel lists the two that remain after this return, so it has to
    // be filled once the row is closed.
    EXPECT_EQ(2u, desk->returnPanel().remaining.size());
    // The second argument turns the return into the cancelling of a loan. Three open rows less one
    // returned and one cancelled leave one, and book 2 has no row left at all, while book 1 keeps
    // its closed row with a return date.
    desk->enterReturn(QStringLiteral("2"), true);
    EXPECT_EQ(QStringLiteral("貸出後取消図書の確認"), desk->returnPanel().heading);
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")));
    // COALESCE lets a closed row carry either an empty flag or NULL; a plain comparison with the
    // empty string would miss the NULL.
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE COALESCE(kashidashiF, '') = '' "
                                       "AND henkyakubi IS NOT NULL AND BOOK_ID = 1")));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 2")));
    expectConsistent();
    desk->enterReturn(QStringLiteral("1"), false);
    EXPECT_EQ(deskmsg::notOnLoan(), last());
    // Case matters in the return field. In capitals the word is answered like a book that is not
    // on loan, while in lower case it leads to the lending page; from the patron field, RETURN in
    // capitals leads to the return page.
    desk->enterReturn(QStringLiteral("LENDING"), false);
    EXPECT_EQ(deskmsg::notOnLoan(), last());
    EXPECT_EQ(Next::LendingPage, desk->enterReturn(QStringLiteral("lending"), false));
    EXPECT_EQ(Next::ReturnPage, desk->enterPatron(QStringLiteral("RETURN")));
}

// Checks which refusal wins when several could apply, and that a refused book leaves the selection
// as it was. The settings row is written before the desk is made, so the desk starts with the
// embargo on new books.
TEST_P(DeskTest, BookEntryRefusalsInOrder)
{
    const QDateTime now = QDateTime::currentDateTime();
    addBook(20, QStringLiteral("新刊"), {}, now.date());
    setFlag(5, QStringLiteral("kintaiF"));
    setFlag(6, QStringLiteral("haikiF"));
    setFlag(7, QStringLiteral("kashidashiF"));
    setFlag(8, QStringLiteral("kintaiF"));
    setFlag(8, QStringLiteral("haikiF"));  // banned comes before discarded
    settingsrows::writeReg(*db, 2, {{QStringLiteral("N1"), 1}});
    auto desk = makeDesk();
    // With quick registration on, the unknown number 0000999 would bring up a question instead of
    // the plain refusal expected in the table.
    desk->options.quickRegister = false;
    desk->enterBook(QStringLiteral("1"));
    EXPECT_EQ(QStringLiteral("利用者がいないので、この処理は出来ません。"), last());
    desk->enterPatron(QStringLiteral("000002"));
    // Selects book 1 so that the table can scan it a second time, and so that every row below
    // starts from a selection of one.
    desk->enterBook(QStringLiteral("1"));
    const struct {
        const char *code;
        QString message;
    } cases[] = {
        {"20", QStringLiteral("この本は新刊図書ですので、まだ貸出が出来ません。")},
        {"5", QStringLiteral("この本は「貸出禁止図書」です。")},
        {"6", QStringLiteral("この本は「廃棄図書」です。")},
        {"8", QStringLiteral("この本は「貸出禁止図書」です。")},
        {"7", QStringLiteral("この本は現在、貸出中です。")},
        {"1", QStringLiteral("既に選択しています。")},
        {"0000999", QStringLiteral("この図書はまだ図書登録が出来ていませんので、貸出が出来ません。")},
        {"1920193012003", deskmsg::priceCode()},
        {"9784999999990", deskmsg::isbnNotRegistered()},
    };
    // Clearing the prompter first makes sure the message belongs to this code; otherwise a code
    // refused in silence would be compared with the message before it.
    for (const auto &c : cases) {
        prompter.entries.clear();
        desk->enterBook(QString::fromLatin1(c.code));
        EXPECT_EQ(c.message, last()) << c.code;
        EXPECT_EQ(1u, desk->selection().size()) << c.code;
    }
    // With no embargo a book registered today is lent.
    settingsrows::writeReg(*db, 2, {{QStringLiteral("N1"), 0}});
    // The old desk has to be closed by hand. The assignment below makes the new desk before it
    // destroys the old one, so without this the new one would start while the folder's lock is
    // still held.
    desk->close();
    desk = makeDesk();
    desk->enterPatron(QStringLiteral("000002"));
    prompter.entries.clear();
    desk->enterBook(QStringLiteral("20"));
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_EQ(1u, desk->selection().size());
}

TEST_P(DeskTest, LimitZeroAndFourDigitPatron)
{
    // A limit of zero means no loans at all, not an unlimited number, so the very first book is
    // refused. Group lending lifts this limit too.
    headrow::write(*settings, {{QStringLiteral("kashisuu"), 0}});
    auto desk = makeDesk();
    desk->enterPatron(QStringLiteral("000001"));
    desk->enterBook(QStringLiteral("1"));
    EXPECT_EQ(QStringLiteral("貸出数がオーバーしています。"), last());
    desk->groupLending = true;
    // A four-digit code selects nobody but counts as a patron; the loan then fails.
    desk->focusPatronField();
    EXPECT_EQ(Next::PatronField, desk->enterPatron(QStringLiteral("1234")));
    EXPECT_EQ(QStringLiteral("1234"), desk->patronField());
    desk->enterBook(QStringLiteral("1"));
    EXPECT_EQ(1u, desk->selection().size());
    // The selection alone is not enough: 1234 has no patron row behind it, so the loan is refused
    // when it is carried out, not when the book is scanned.
    EXPECT_FALSE(desk->executeLoan());
    EXPECT_EQ(deskmsg::loanFailed(), last());
    // An empty selection fails too and writes nothing.
    desk->enterPatron(QStringLiteral("000001"));
    EXPECT_FALSE(desk->executeLoan());
    // One count covers both failures above, the one without a real patron and the one without
    // books: neither may leave a register row.
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")));
    // Unlike the four digits above, which stay in the field, a well-formed fixed number that
    // belongs to nobody is reported and the field is emptied.
    desk->enterPatron(QStringLiteral("999999"));
    EXPECT_EQ(QStringLiteral("該当する人はいません。"), last());
    EXPECT_TRUE(desk->patronField().isEmpty());
}

TEST_P(DeskTest, IsbnPicksAFreeCopy)
{
    // Stored as twelve digits. The scanned 9784003101018 loses its check digit in normalising and
    // then matches these copies.
    const QString isbn = QStringLiteral("978400310101");
    for (int id : {31, 32, 33})
        addBook(id, QStringLiteral("三冊の本"), isbn);
    setFlag(31, QStringLiteral("kashidashiF"));
    auto desk = makeDesk();
    desk->groupLending = true;
    desk->enterPatron(QStringLiteral("000001"));
    desk->enterBook(QStringLiteral("9784003101018"));
    desk->enterBook(QStringLiteral("9784003101018"));
    const auto chosen = desk->selection();
    ASSERT_EQ(2u, chosen.size());
    // Copies are taken in order of book number. 31 is flagged as lent and passed over, the first
    // scan takes 32, and the second passes over 32 because it is already selected and takes 33.
    EXPECT_EQ(32, chosen[0].bookId);
    EXPECT_EQ(33, chosen[1].bookId);
    prompter.entries.clear();
    desk->enterBook(QStringLiteral("9784003101018"));
    // With all three copies lent or selected, the answer is the same as for an ISBN that is not
    // registered at all.
    EXPECT_EQ(deskmsg::isbnNotRegistered(), last());
    EXPECT_TRUE(desk->executeLoan());
    EXPECT_EQ(2, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE ISBN_ID = '978400310101'")));
}

TEST_P(DeskTest, QuickRegistrationOfferedForUnknownNumbers)
{
    auto desk = makeDesk();
    // Stands in for the registration dialog. Returning true tells the desk that the book now
    // exists, and the date years back keeps an embargo on new books out of the way.
    desk->hooks.quickRegister = [&](qint64 id) {
        addBook(id, QStringLiteral("簡易"), {}, QDate(2020, 1, 1));
        return true;
    };
    desk->enterPatron(QStringLiteral("000001"));
    // The same number is entered twice, first declined and then accepted. After the yes the new
    // book goes straight into the selection, without a second scan.
    prompter.answers = {Answer::No};
    desk->enterBook(QStringLiteral("0000500"));
    EXPECT_EQ(QStringLiteral("この番号の図書はありません。今すぐ簡易登録をしますか。"), last());
    EXPECT_TRUE(desk->selection().empty());
    prompter.answers = {Answer::Yes};
    desk->enterBook(QStringLiteral("0000500"));
    ASSERT_EQ(1u, desk->selection().size());
    EXPECT_EQ(500, desk->selection()[0].bookId);
}

TEST_P(DeskTest, ReservationQueueAtTheDesk)
{
    for (int id : {41, 42})
        addBook(id, QStringLiteral("予約の本"), QStringLiteral("978400000001"));
    Reservations r(*db);
    const Patron taro{QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("山田太郎"), 0};
    const Patron hana{QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子"), 0};
    const QDateTime t0(QDate(2026, 12, 1), QTime(9, 0));
    // The first patron asks for 42 a minute after the second patron asked for 41. Both copies have
    // the same ISBN, so the earlier request on 41 also goes ahead for 42. The one on book 1 has no
    // ISBN to share and shows later that unrelated reservations are kept.
    ASSERT_EQ(Reservations::Result::Done, r.reserve(41, hana, std::nullopt, false, t0));
    ASSERT_EQ(Reservations::Result::Done, r.reserve(42, taro, std::nullopt, false, t0.addSecs(60)));
    ASSERT_EQ(Reservations::Result::Done, r.reserve(1, hana, std::nullopt, false, t0));

    auto desk = makeDesk();
    std::vector<std::pair<qint64, bool>> shown;
    bool lend = false;
    // Notes each call and answers with lend, which is captured by reference so that the test can
    // change the operator's decision between scans.
    desk->hooks.reservations = [&](qint64 id, const QString &, bool lendingMode) {
        shown.push_back({id, lendingMode});
        return lend;
    };
    // Hanako is first for every copy of the title (her reservation is on 41).
    desk->enterPatron(QStringLiteral("000001"));
    desk->enterBook(QStringLiteral("42"));
    ASSERT_EQ(1u, shown.size());
    EXPECT_TRUE(shown[0].second);
    EXPECT_TRUE(desk->selection().empty());
    lend = true;
    desk->enterBook(QStringLiteral("42"));
    EXPECT_EQ(1u, desk->selection().size());
    // Drops the patron and the selected copy 42 without lending it, so that the next patron can
    // take it.
    desk->cancelPatron();

    // Hanako borrows copy 42: no dialog; her reservation of 41 (same ISBN) goes.
    shown.clear();
    desk->enterPatron(QStringLiteral("000002"));
    desk->enterBook(QStringLiteral("42"));
    // Book 2 has no reservation, so it passes without the dialog as well and shares the loan with
    // a reserved copy.
    desk->enterBook(QStringLiteral("2"));
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(desk->executeLoan());
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Name_ID = '000002' AND Book_ID <> 1")));
    // The reservation that remains is the one on book 1: a loan settles only the borrower's
    // reservations for the title that was lent.
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Name_ID = '000002'")));
    // 42 stays reserved by Taro; 41, whose only reservation was Hanako's, is free again.
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 42 AND yoyakuF = TRUE")));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 41 AND yoyakuF = TRUE")));
    expectConsistent();

    // A return shows the queue for the operator to set the book aside.
    shown.clear();
    desk->enterReturn(QStringLiteral("42"), false);
    ASSERT_EQ(1u, shown.size());
    // The flag is false on a return and true when lending, so the dialog can tell whether it is
    // asking about a loan or only showing who is next.
    EXPECT_FALSE(shown[0].second);
}

TEST_P(DeskTest, ReturnByIsbnAsksWhichBorrower)
{
    // The ISBN is stored without its check digit: the scanned 9784000000022 becomes 978400000002.
    // With both copies out, the code alone cannot say which loan to close.
    for (int id : {51, 52})
        addBook(id, QStringLiteral("同じ本"), QStringLiteral("978400000002"));
    auto desk = makeDesk();
    desk->enterPatron(QStringLiteral("000001"));
    desk->enterBook(QStringLiteral("51"));
    ASSERT_TRUE(desk->executeLoan());
    desk->enterPatron(QStringLiteral("000002"));
    desk->enterBook(QStringLiteral("52"));
    ASSERT_TRUE(desk->executeLoan());
    std::vector<Borrower> listed;
    std::optional<qint64> answer;
    // The answer is captured by reference and starts empty, which counts as a cancelled choice.
    // Later it holds the book number of the chosen borrower's copy, not a patron number.
    desk->hooks.chooseBorrower = [&](const std::vector<Borrower> &b) {
        listed = b;
        return answer;
    };
    desk->enterReturn(QStringLiteral("9784000000022"), false);  // cancelled: nothing returned
    ASSERT_EQ(2u, listed.size());
    EXPECT_EQ(QStringLiteral("鈴木花子"), listed[1].name);
    EXPECT_EQ(2, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")));
    answer = listed[1].bookId;
    desk->enterReturn(QStringLiteral("9784000000022"), false);
    EXPECT_EQ(QStringLiteral("鈴木花子"), desk->returnPanel().borrowerName);
    // Only copy 52 may be closed. Copy 51 has the same ISBN and is still out to the other patron.
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1' AND BOOK_ID = 52")));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1' AND BOOK_ID = 51")));
    // A borrower at 0 stays at 0.
    Query(*db, QStringLiteral("UPDATE name SET mihenkyakuSU = 0")).exec();
    desk->enterReturn(QStringLiteral("51"), false);
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT MIN(mihenkyakuSU) FROM name")));
    desk->enterReturn(QStringLiteral("1920193012003"), false);
    EXPECT_EQ(deskmsg::priceCode(), last());
}

// The check only reads, and answers in three ways: lent, with the borrower's number and name;
// registered but not lent; and not registered, which is also the answer to input without digits.
TEST_P(DeskTest, LoanCheckMessages)
{
    auto desk = makeDesk();
    desk->enterPatron(QStringLiteral("000001"));
    desk->enterBook(QStringLiteral("3"));
    ASSERT_TRUE(desk->executeLoan());
    desk->checkLoan(QStringLiteral("0000003"));
    EXPECT_EQ(QStringLiteral("この本の書名は  本3  で、 10101山田太郎 さんに貸出中です。"), last());
    desk->checkLoan(QStringLiteral("4"));
    EXPECT_EQ(QStringLiteral("この本の書名は  本4  で貸出中ではありません。"), last());
    desk->checkLoan(QStringLiteral("abc"));
    EXPECT_EQ(QStringLiteral("この本は登録されていません。"), last());
}

TEST_P(DeskTest, BookLentMeanwhileFailsTheWholeLoan)
{
    auto desk = makeDesk();
    desk->enterPatron(QStringLiteral("000001"));
    desk->enterBook(QStringLiteral("1"));
    desk->enterBook(QStringLiteral("2"));
    // Another workstation lends book 2 after it was scanned here.
    auto other = scratch->openAnother();
    // The three statements do what a loan at the other workstation would: the open row, the book's
    // flag and the patron's count. All three are needed for the tables to agree at the end of the
    // test.
    Query(*other, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (2, '000002', '1')")).exec();
    Query(*other, QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE WHERE BOOK_ID = 2")).exec();
    Query(*other, QStringLiteral("UPDATE name SET mihenkyakuSU = 1 WHERE NAME_ID = '000002'")).exec();
    EXPECT_FALSE(desk->executeLoan());
    EXPECT_EQ(deskmsg::loanFailed() + QStringLiteral("\n図書番号 0000002 は他の場所で貸出されました。"), last());
    // Book 1 was still free, yet it may not be lent on its own: the loan goes through for all
    // selected books or for none.
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID = '000001'")));
    expectConsistent();
}

TEST_P(DeskTest, SecondDeskOnTheFolderWaitsAndOptionsPersist)
{
    auto first = makeDesk();
    first->options.quickRegister = false;
    first->options.confirmReturn = false;
    first->options.sound = true;
    // Made by hand on the same work folder, so it meets the first desk's lock. Opening it does not
    // fail; it comes back without the lock and refuses patrons until it gets one.
    auto second = std::make_unique<Desk>(*db, *settings, prompter, work.path());
    second->open();
    EXPECT_FALSE(second->holdsLock());
    second->enterPatron(QStringLiteral("000001"));
    EXPECT_EQ(deskmsg::lockHeld(), last());
    EXPECT_TRUE(second->patronField().isEmpty());
    // Returns and loan checks do not need the selection.
    second->checkLoan(QStringLiteral("1"));
    EXPECT_EQ(QStringLiteral("この本の書名は  本1  で貸出中ではありません。"), last());
    first->close();
    first.reset();
    // The second desk is not opened again: entering a patron tries for the lock once more, and
    // succeeds now that the first desk has closed.
    EXPECT_EQ(Next::BookField, second->enterPatron(QStringLiteral("000001")));
    auto again = makeDesk();
    EXPECT_FALSE(again->options.quickRegister);
    // This option was not changed, so it keeps its default beside the three that were stored.
    EXPECT_TRUE(again->options.confirmLoan);
    EXPECT_FALSE(again->options.confirmReturn);
    EXPECT_TRUE(again->options.sound);
}

TEST_P(DeskTest, Reservations)
{
    addBook(61, QStringLiteral("予約本"), QStringLiteral("978400000003"));
    addBook(62, QStringLiteral("予約本"), QStringLiteral("978400000003"));
    Reservations r(*db);
    const Patron taro{QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("山田太郎"), 0};
    const Patron hana{QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子"), 0};
    const QDateTime t0(QDate(2026, 12, 1), QTime(9, 0));
    EXPECT_EQ(Reservations::Result::Done, r.reserve(61, taro, std::nullopt, false, t0));
    EXPECT_EQ(Reservations::Result::Done, r.reserve(61, taro, std::nullopt, false, t0.addSecs(1)));  // desk page: twice
    // The fourth argument asks for duplicates to be refused. The same patron and copy went through
    // twice without it and are turned away with it.
    EXPECT_EQ(Reservations::Result::AlreadyReserved, r.reserve(61, taro, std::nullopt, true, t0.addSecs(2)));
    EXPECT_EQ(Reservations::Result::Done, r.reserve(62, hana, std::nullopt, false, t0.addSecs(-60)));
    EXPECT_EQ(Reservations::Result::Done, r.reserve(3, hana, std::nullopt, false, t0.addSecs(30)));
    // The queue joins all copies of the ISBN and runs by time: 8:59 on copy 62, then 9:00:00 and
    // 9:00:01 on copy 61. Numbers count per copy, so the last two are 1 and 2.
    auto queue = r.forCopy(61, QStringLiteral("978400000003"));
    ASSERT_EQ(3u, queue.size());
    EXPECT_EQ(QStringLiteral("000002"), queue[0].nameId);  // earliest, on the other copy
    EXPECT_EQ(1, queue[1].number);
    EXPECT_EQ(2, queue[2].number);
    EXPECT_EQ(QStringLiteral("予約本"), queue[1].title);
    EXPECT_EQ(2u, r.forCopy(61, QString()).size());  // no ISBN: the copy's own only
    EXPECT_EQ(1u, r.forCopy(3, QString()).size());

    // Numbers are not reused unless they were the highest.
    Query(*db, QStringLiteral("DELETE FROM yoyaku WHERE Book_ID = 61 AND yoyaku_No = 1")).exec();
    EXPECT_EQ(Reservations::Result::Done, r.reserve(61, hana, std::nullopt, false, t0.addSecs(5)));
    // After the deletion one row is left, numbered 2. Counting rows would hand out 2 again; taking
    // the highest number plus one gives 3.
    EXPECT_EQ(3, scalar(QStringLiteral("SELECT MAX(yoyaku_No) FROM yoyaku WHERE Book_ID = 61")));

    // A memo is addressed by copy and reservation number, so 61 and 3 mean the row just added. In
    // that patron's list it is second whether sorted by time (62, 61, 3) or by book (3, 61, 62).
    r.setMemo(61, 3, QStringLiteral("取り置き"));
    EXPECT_EQ(QStringLiteral("取り置き"), r.forPatron({PatronCode::Operational, QStringLiteral("10102")})[1].memo);
    EXPECT_EQ(1u, r.forPatron({PatronCode::Fixed, QStringLiteral("000001")}).size());  // its first was deleted

    const auto byBook = r.all(ReservationOrder::ByBook);
    // Five reservations were made and one deleted, which leaves one on book 3, two on 61 and one
    // on 62.
    ASSERT_EQ(4u, byBook.size());
    EXPECT_EQ(3, byBook.front().bookId);
    EXPECT_EQ(62, byBook.back().bookId);
    const auto byPatron = r.all(ReservationOrder::ByPatron);
    EXPECT_EQ(QStringLiteral("10101"), byPatron.front().seitoNo);
    EXPECT_EQ(62, r.all(ReservationOrder::ByTime).front().bookId);

    // Deleting the only reservation of a copy clears its flag.
    r.remove(62, QStringLiteral("000002"));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 62 AND yoyakuF = TRUE")));
    r.remove(61, QStringLiteral("000001"));
    // The flag stays on because reservation 3 of the other patron still holds copy 61; it may go
    // only with the last one.
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = 61 AND yoyakuF = TRUE")));
    expectConsistent();

    // The update after renumbering; a patron no longer registered keeps the old values.
    Query(*db, QStringLiteral("UPDATE name SET seito_No = '20102', NAME = '鈴木はなこ' WHERE NAME_ID = '000002'")).exec();
    addPatron(QStringLiteral("000009"), QStringLiteral("10109"), QStringLiteral("消える人"));
    r.reserve(3, {QStringLiteral("000009"), QStringLiteral("10109"), QStringLiteral("消える人"), 0}, std::nullopt, false);
    Query(*db, QStringLiteral("DELETE FROM name WHERE NAME_ID = '000009'")).exec();
    r.refreshPatrons();
    // Two rows change, those on books 61 and 3, since the one on 62 was removed above.
    EXPECT_EQ(2, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Seito_No = '20102' AND Name = '鈴木はなこ'")));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Seito_No = '10109' AND Name = '消える人'")));
}

TEST_P(DeskTest, DailyListsOfLendingAndReturn)
{
    auto desk = makeDesk();
    desk->enterPatron(QStringLiteral("000001"));
    desk->enterBook(QStringLiteral("1"));
    desk->enterBook(QStringLiteral("2"));
    ASSERT_TRUE(desk->executeLoan());
    desk->enterReturn(QStringLiteral("2"), false);
    const QDate today = QDate::currentDate();
    // The lending list goes by the day of the loan, so book 2 is counted although it is already
    // back: two lent, one returned. A period that ends yesterday still gives a list, with a count
    // of zero.
    const auto lent = dailyList(*db, QStringLiteral("ソラミル小学校"), true, today, today).layout();
    const QString page = lent.dump(0);
    EXPECT_TRUE(lent.find(QStringLiteral("貸出図書一覧表")).has_value());
    EXPECT_TRUE(lent.find(QStringLiteral("10101  山田太郎")).has_value()) << page.toStdString();
    EXPECT_TRUE(lent.find(QStringLiteral("件数　　2")).has_value()) << page.toStdString();
    EXPECT_TRUE(lent.find(QStringLiteral("貸出期日 ") + today.toString(QStringLiteral("yyyy/MM/dd"))).has_value());
    const auto back = dailyList(*db, QStringLiteral("ソラミル小学校"), false, today, today).layout();
    EXPECT_TRUE(back.find(QStringLiteral("件数　　1")).has_value());
    EXPECT_TRUE(back.find(QStringLiteral("返却図書一覧表")).has_value());
    const auto none = dailyList(*db, QString(), true, today.addDays(-10), today.addDays(-1)).layout();
    EXPECT_TRUE(none.find(QStringLiteral("件数　　0")).has_value());

    // The reservation notice: the title in the upper part only when asked for.
    Reservation row;
    // The notice is built from this row alone, so the reservation does not have to exist in the
    // database.
    row.seitoNo = QStringLiteral("10101");
    row.name = QStringLiteral("山田太郎");
    row.at = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    const auto without = reservationNotice(row, QStringLiteral("ぐりとぐら"), false).layout();
    const auto first = without.find(QStringLiteral("ぐりとぐら"));
    ASSERT_TRUE(first.has_value());
    // The search goes on after the given place, so finding nothing here means that the title
    // appears once. With the title asked for, the same search has to find a second one.
    EXPECT_FALSE(without.find(QStringLiteral("ぐりとぐら"), *first).has_value());  // the kept copy only
    EXPECT_TRUE(without.find(QStringLiteral("予約図書の連絡（控）")).has_value());
    EXPECT_TRUE(without.find(QStringLiteral("予約者　10101  山田太郎")).has_value());
    const auto with = reservationNotice(row, QStringLiteral("ぐりとぐら"), true).layout();
    EXPECT_TRUE(with.find(QStringLiteral("ぐりとぐら"), *with.find(QStringLiteral("ぐりとぐら"))).has_value());
}

TEST_P(DeskTest, ACardWithARequestWaitingIsToldAtTheDesk)
{
    // One request under the operational number, one under a printed card's
    // fixed number; the third patron asked for nothing.
    addPatron(QStringLiteral("000003"), QStringLiteral("10103"), QStringLiteral("佐藤一郎"));
    RequestStore requests(*db);
    requests.add(1, QStringLiteral("10101"), QStringLiteral("10101"), 3);
    // The last six digits of the printed card are 000002, the form a scan is reduced to. The
    // patron is later entered as 10102, so the desk has to look for requests under both of a
    // patron's numbers.
    requests.add(2, QStringLiteral("2000000000002"), QStringLiteral("000002"), 3);
    auto desk = makeDesk();
    for (const auto &[card, told] : std::vector<std::pair<QString, bool>>{{QStringLiteral("10101"), true},
                                                                         {QStringLiteral("000001"), true},
                                                                         {QStringLiteral("10102"), true},
                                                                         {QStringLiteral("10103"), false}}) {
        desk->focusPatronField();
        ASSERT_EQ(desk->enterPatron(card), Next::BookField) << card.toStdString();
        // The card without a request comes last, after three that had one, so it also shows that
        // the notice does not linger from the patron before.
        EXPECT_EQ(desk->notice(), told ? Desk::requestNotice() : QString()) << card.toStdString();
    }
    // Once decided, the request is no longer the desk's news.
    const auto waiting = requests.waiting();
    ASSERT_EQ(waiting.size(), 2u);
    // Only a waiting request can be decided, so the second decision is refused and the acceptance
    // stands. The list starts with the request added first, the one for 10101, which is why that
    // card is tried again below.
    EXPECT_TRUE(requests.decide(waiting[0].id, RequestState::Accepted, QStringLiteral("000001")));
    EXPECT_FALSE(requests.decide(waiting[0].id, RequestState::Declined, {}));
    desk->focusPatronField();
    desk->enterPatron(QStringLiteral("10101"));
    EXPECT_TRUE(desk->notice().isEmpty());
    desk->close();
}

// A parameterised test runs only once it is given its parameters, which here are the two database
// engines. The code tables at the top are plain tests and run once.
SORAMIRU_ON_BOTH_ENGINES(DeskTest);

}  // namespace
