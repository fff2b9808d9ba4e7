/*
 * Runs the lending desk as a series of entries: enterPatron(), enterBook() and enterReturn() each
 * take one scanned text and answer which field or page comes next. A patron's entry empties the
 * scratch table WK01 in the settings database, book entries that pass the checks add rows to it,
 * and the action code lends the whole selection through LoanStore. Returns do not use the
 * selection; they close one open loan directly and fill panel_. open() has to run first, since it
 * loads the dates, limit and options the entries rely on. While busy_ is set a loan is running and
 * new entries are held off.
 */
#include "circulation/Desk.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/db/TableOps.h"
#include "core/loans/LoanStore.h"
#include "core/loans/RequestStore.h"
#include "core/schema/SettingsRows.h"
#include "core/startup/HeadRow.h"
#include "core/text/Cp932.h"
#include "reports/ControlCodes.h"

#include <QDateTime>

namespace soramiru::circulation {

namespace deskmsg {
QString lockHeld() { return QStringLiteral("現在、他の場所で貸出処理をしていますので、お待ちください。"); }
QString loanFailed() { return QStringLiteral("貸出処理が正常に出来ませんでしたので取り消します。"); }
QString returnFailed() { return QStringLiteral("返却処理が正常に出来ませんでしたので取り消します。"); }
QString notOnLoan() { return QStringLiteral("貸出中の本ではありません。"); }
QString isbnNotRegistered() { return QStringLiteral("この図書のISBNコードは、まだ登録されていません。"); }
// Shared by enterBook(), which finds the disagreement before choosing a book, and executeLoan(),
// which learns of it from the result of lend().
QString flagDrift(qint64 bookId)
{
    return QStringLiteral("図書番号 ") + sevenDigits(bookId)
           + QStringLiteral(" は貸出簿では貸出中ですが、図書の貸出中の印が消えています。") + QChar(u'\n')
           + QStringLiteral("返却されている本なら、メニューの「貸出簿再調整」を実行してから貸出してください。");
}
QString closeWithChosenBooks()
{
    return QStringLiteral("選んだ図書がまだ貸出されていません。") + QChar(u'\n')
           + QStringLiteral("貸出をせずに閉じますか。");
}
QString priceCode()
{
    return QStringLiteral("これは値段のバーコードです。") + QChar(u'\n')
           + QStringLiteral("本の上の段のバーコード（ISBN）か、図書のラベルのバーコードを読んでください。");
}
}  // namespace deskmsg

namespace {

constexpr int kOptionsRow = 50;

}  // namespace

Desk::Desk(Database &data, Database &settings, Prompter &prompter, const QString &workingFolder)
    : data_(data), settings_(settings), prompter_(prompter), lock_(workingFolder)
{
}

Desk::~Desk() = default;

// A value missing from a settings row reads as 0. P1 to P3 and N2 are therefore stored inverted, 0
// meaning on, so those options are on by default, while P4 needs an explicit 1.
void Desk::open(const QDate &today)
{
    const QVariantMap reg2 = settingsrows::reg(data_, 2);
    embargoDays = reg2.value(QStringLiteral("N1")).toInt();
    isbnAllowed = reg2.value(QStringLiteral("N2")).toInt() == 0;
    const QVariantMap row = settingsrows::regist(settings_, kOptionsRow);
    options.quickRegister = row.value(QStringLiteral("P1")).toInt() == 0;
    options.confirmLoan = row.value(QStringLiteral("P2")).toInt() == 0;
    options.confirmReturn = row.value(QStringLiteral("P3")).toInt() == 0;
    // The tone is opt-in: a school library is often a quiet room.
    options.sound = row.value(QStringLiteral("P4")).toInt() == 1;
    lock_.acquire();
    const QVariantMap head = headrow::read(settings_);
    lendingDate = today;
    // With pm1 at 14, a loan made on 1 April is due on 15 April.
    dueDate = today.addDays(head.value(QStringLiteral("pm1")).toInt());
    lendingLimit = head.value(QStringLiteral("kashisuu")).toInt();
    reading = ReadingPolicy::read(settings_);
    focusPatronField();
}

// Writes the options in the same inverted form that open() reads; both must change together. The
// selection is emptied before the lock is released, while the table is still this desk's to write.
void Desk::close()
{
    settingsrows::writeRegist(settings_, kOptionsRow,
                              {{QStringLiteral("P1"), options.quickRegister ? 0 : 1},
                               {QStringLiteral("P2"), options.confirmLoan ? 0 : 1},
                               {QStringLiteral("P3"), options.confirmReturn ? 0 : 1},
                               {QStringLiteral("P4"), options.sound ? 1 : 0}});
    if (lock_.held())
        emptySelection();
    lock_.release();
}

// The tone comes before the message, so it is heard at the scan and not after the message has been
// dealt with.
void Desk::refuse(const QString &message)
{
    if (options.sound && hooks.sound)
        hooks.sound(false);
    prompter_.inform(message);
}

void Desk::accepted()
{
    if (options.sound && hooks.sound)
        hooks.sound(true);
}

// Resets the fields in memory and leaves WK01 alone; callers that end a patron's turn also call
// emptySelection(). The current book and the return panel stay as they are.
void Desk::clearPatron()
{
    patronField_.clear();
    bookField_.clear();
    patron_ = {};
    notice_.clear();
    countOnLoan_ = 0;
    openLoans_.clear();
}

// Must not be called inside a transaction on the settings database, because SQLite refuses to
// change the synchronous level there.
void Desk::emptySelection()
{
    // The selection is a scratch list: should a power cut undo its emptying,
    // the next patron's entry empties it again. So this one write goes
    // without waiting for the disk, which would double the cost of a loan.
    const bool local = settings_.kind() == EngineKind::SQLite;
    if (local)
        settings_.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    try {
        Query(settings_, QStringLiteral("DELETE FROM WK01")).exec();
    } catch (...) {
        // FULL is restored on the failing path too; otherwise later writes on this connection
        // would go on with the weaker setting.
        if (local)
            settings_.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        throw;
    }
    if (local)
        settings_.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

void Desk::focusPatronField()
{
    clearPatron();
    if (lock_.acquire())
        emptySelection();
}

// Without the lock the rows in WK01 may belong to another desk, so the answer is an empty list.
// The due date is left blank because these books are not lent yet.
std::vector<LoanLine> Desk::selection()
{
    std::vector<LoanLine> out;
    if (!lock_.held())
        return out;
    Query q(settings_, QStringLiteral("SELECT BOOK_ID, syomei FROM WK01 ORDER BY BOOK_ID"));
    q.exec();
    while (q.next())
        out.push_back({q.integer(QStringLiteral("BOOK_ID")), q.text(QStringLiteral("syomei")), {}});
    return out;
}

bool Desk::inSelection(qint64 id)
{
    Query q(settings_, QStringLiteral("SELECT COUNT(*) FROM WK01 WHERE BOOK_ID = :PM1"));
    return q.bind(QStringLiteral("PM1"), id).scalar().toLongLong() > 0;
}

std::vector<LoanLine> Desk::openLoansOf(const QString &nameId)
{
    std::vector<LoanLine> out;
    for (const OpenLoan &l : LoanStore(data_).openLoansOfPatron(nameId))
        out.push_back({l.bookId, l.title, l.due});
    return out;
}

// True tells the caller to stop without handling the text. There is a single slot, so a later text
// replaces one kept earlier.
bool Desk::keepIfBusy(const QString &text)
{
    if (!busy_)
        return false;
    // A loan is being executed (the moment of "貸出完了" included): a second
    // read of a control code is dropped; anything else, most often the next
    // child's card, waits until the desk is ready for it.
    const QString upper = text.trimmed().toUpper();
    const bool control = upper == controlcodes::action() || upper == controlcodes::cancel()
                         || upper == controlcodes::ret() || upper == controlcodes::lending();
    if (!control && !text.trimmed().isEmpty())
        kept_ = text;
    return true;
}

// Hands the kept text out once. The reset is needed because a moved-from optional still counts as
// holding a value.
std::optional<QString> Desk::takeKept()
{
    auto k = std::move(kept_);
    kept_.reset();
    return k;
}

// Refuses outright during a loan, and asks when a patron has books chosen but not lent.
bool Desk::mayClose()
{
    if (busy_)
        return false;
    if (patronField_.isEmpty() || selection().empty())
        return true;
    return prompter_.ask(deskmsg::closeWithChosenBooks(), AskButtons::YesNo, Tone::Warning) == Answer::Yes;
}

Next Desk::enterPatron(const QString &text)
{
    if (keepIfBusy(text))
        return Next::Stay;
    // Tested before the text is normalised as a card, since a control code is no patron number.
    if (text.trimmed().toUpper() == controlcodes::ret()) {
        patronField_.clear();
        return Next::ReturnPage;
    }
    const PatronCode code = normalisePatron(text);
    patronField_ = code.digits;
    if (code.kind == PatronCode::Empty)
        return Next::PatronField;
    if (code.kind == PatronCode::Other)
        return Next::PatronField;
    // Tried again at each patron, so a desk that found the lock taken when it opened can start
    // once the other place lets go.
    if (!lock_.acquire()) {
        clearPatron();
        refuse(deskmsg::lockHeld());
        return Next::PatronField;
    }
    // Emptied before the lookup, so even an unknown card leaves none of the former patron's books
    // behind.
    emptySelection();
    const auto found = findPatron(data_, code);
    if (!found) {
        clearPatron();
        refuse(QStringLiteral("該当する人はいません。"));
        return Next::PatronField;
    }
    patron_ = *found;
    // From here the field holds the patron's NAME_ID and not the number typed; executeLoan()
    // passes it on to lend().
    patronField_ = patron_.nameId;
    countOnLoan_ = patron_.onLoan;
    openLoans_ = openLoansOf(patron_.nameId);
    // The table is looked for first because the request query would fail in a database that lacks
    // it.
    const bool requested = tables::exists(data_, QStringLiteral("yoyakuReq"))
                           && RequestStore(data_).waitingFor(patron_.seitoNo, patron_.nameId) > 0;
    notice_ = requested ? requestNotice() : QString();
    accepted();
    return Next::BookField;
}

// The ISBN is brought to its stored twelve-character form here, so that the reservation lookup
// gets the same form for each copy.
std::optional<Desk::Book> Desk::findBook(qint64 id)
{
    Query q(data_, QStringLiteral("SELECT BOOK_ID, syomei2, ISBN, tourokubi, kintaiF, haikiF, kashidashiF FROM BOOK "
                                  "WHERE BOOK_ID = :PM1"));
    q.bind(QStringLiteral("PM1"), id).exec();
    if (!q.next())
        return std::nullopt;
    Book b;
    b.id = q.integer(QStringLiteral("BOOK_ID"));
    b.title = q.text(QStringLiteral("syomei2"));
    b.isbn = storedIsbn(q.text(QStringLiteral("ISBN")));
    b.registered = q.date(QStringLiteral("tourokubi"));
    b.banned = q.flag(QStringLiteral("kintaiF"));
    b.discarded = q.flag(QStringLiteral("haikiF"));
    b.lent = q.flag(QStringLiteral("kashidashiF"));
    return b;
}

// With onlyFree, copies that are lent or already chosen are passed over: if 101 is lent and 102
// chosen, the answer is 103. Without it the lowest number is taken, lent or not.
std::optional<qint64> Desk::freeCopyByIsbn(const QString &isbn12, bool onlyFree)
{
    QString sql = QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE ISBN = :PM1");
    if (onlyFree)
        sql += QStringLiteral(" AND COALESCE(kashidashiF, FALSE) = FALSE");
    sql += QStringLiteral(" ORDER BY BOOK_ID");
    Query q(data_, sql);
    q.bind(QStringLiteral("PM1"), isbn12).exec();
    while (q.next()) {
        const qint64 id = q.integer(QStringLiteral("BOOK_ID"));
        // A second copy of a title scanned by its ISBN is the next free copy,
        // not the one already chosen.
        if (!onlyFree || !inSelection(id))
            return id;
    }
    return std::nullopt;
}

// Puts one book through the checks and adds it to the selection; nothing is lent until the action
// code arrives. Tests run from the cheap to the costly, and most refusals clear the field for the
// next scan.
Next Desk::enterBook(const QString &text)
{
    if (keepIfBusy(text))
        return Next::Stay;
    bookField_ = text;
    if (patronField_.isEmpty()) {
        bookField_.clear();
        refuse(QStringLiteral("利用者がいないので、この処理は出来ません。"));
        return Next::PatronField;
    }
    const QString upper = text.trimmed().toUpper();
    // The action and cancel codes are exempt from the limit, or a patron who has just reached it
    // could neither finish nor cancel. With a limit of 3 and 1 book out, two more can be chosen
    // and the next is refused.
    const bool control = upper == controlcodes::action() || upper == controlcodes::cancel();
    if (!groupLending && !control && countOnLoan_ >= lendingLimit) {
        bookField_.clear();
        refuse(QStringLiteral("貸出数がオーバーしています。"));
        return Next::BookField;
    }
    if (upper == controlcodes::action()) {
        executeLoan();
        return Next::PatronField;
    }
    if (upper == controlcodes::cancel()) {
        cancelPatron();
        return Next::PatronField;
    }
    const BookCode code = normaliseBook(text, BookField::Lending, isbnAllowed);
    if (code.kind == BookCode::Empty) {
        bookField_.clear();
        return Next::BookField;
    }
    if (code.kind == BookCode::PriceCode) {
        bookField_.clear();
        refuse(deskmsg::priceCode());
        return Next::BookField;
    }
    QString number = code.value;
    if (code.kind == BookCode::Isbn) {
        const auto id = freeCopyByIsbn(code.value, true);
        if (!id) {
            refuse(deskmsg::isbnNotRegistered());
            return Next::BookField;  // the entry stays
        }
        number = sevenDigits(*id);
    }
    bookField_ = number;
    // A text that is no number becomes -1.
    const qint64 id = bookNumber(number, -1);
    auto book = findBook(id);
    if (!book) {
        if (!options.quickRegister) {
            bookField_.clear();
            refuse(QStringLiteral("この図書はまだ図書登録が出来ていませんので、貸出が出来ません。"));
            return Next::BookField;
        }
        // The conditions run in order: consent, a hook to register with, its success, and then a
        // fresh read of the book, which is assigned here. A failure at any point ends the entry
        // without a selection.
        if (prompter_.ask(QStringLiteral("この番号の図書はありません。今すぐ簡易登録をしますか。")) != Answer::Yes
            || !hooks.quickRegister || !hooks.quickRegister(id) || !(book = findBook(id))) {
            bookField_.clear();
            return Next::BookField;
        }
    }
    currentBookId_ = book->id;
    currentIsbn_ = book->isbn;
    const QDateTime now = QDateTime::currentDateTime();
    // Age is counted in days with the time of day as a fraction. A book registered on 1 June is
    // 2.5 days old at noon on 3 June, so an embargo of 3 refuses it and one of 2 lets it pass. A
    // book without a valid date gets a huge age and so counts as long since registered.
    const double age = book->registered.isValid()
                           ? book->registered.daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0
                           : 1e9;
    QString refusal;
    // The first reason that applies is the one shown. The register is asked last, when the book's
    // own flag says it is not lent, so an open loan found there means that flag and register
    // disagree.
    if (embargoDays > age)
        refusal = QStringLiteral("この本は新刊図書ですので、まだ貸出が出来ません。");
    else if (book->banned)
        refusal = QStringLiteral("この本は「貸出禁止図書」です。");
    else if (book->discarded)
        refusal = QStringLiteral("この本は「廃棄図書」です。");
    else if (book->lent)
        refusal = QStringLiteral("この本は現在、貸出中です。");
    else if (inSelection(book->id))
        refusal = QStringLiteral("既に選択しています。");
    else if (LoanStore(data_).isOpen(book->id))
        refusal = deskmsg::flagDrift(book->id);
    if (!refusal.isEmpty()) {
        bookField_.clear();
        refuse(refusal);
        return Next::BookField;
    }
    // The patron at the head of the queue may take the book without a question. For anyone else
    // the hook has to agree, and with no hook set the book is not chosen.
    const auto queue = Reservations(data_).forCopy(book->id, book->isbn);
    if (!queue.empty() && queue.front().nameId != patron_.nameId) {
        if (!hooks.reservations || !hooks.reservations(book->id, book->isbn, true))
            return Next::BookField;  // the entry stays
    }
    // The title is cut by CP932 bytes and not by characters: 30 bytes hold 15 full-width
    // characters.
    Query(settings_, QStringLiteral("INSERT INTO WK01 (BOOK_ID, syomei) VALUES (:PM1, :PM2)"))
        .bind(QStringLiteral("PM1"), book->id)
        .bind(QStringLiteral("PM2"), cp932::truncateToBytes(book->title, 30))
        .exec();
    // The count covers open loans and chosen books together, which is what the limit check above
    // compares. It goes up after the insert, so a failed insert does not use up a place.
    ++countOnLoan_;
    bookField_.clear();
    accepted();
    return Next::BookField;
}

// Lends the whole selection in one call and then clears the desk, whether that worked or not. The
// exception is a lost connection, which leaves this method before the clearing.
bool Desk::executeLoan()
{
    if (busy_)
        return false;
    busy_ = true;
    // Whatever fails below, the desk is not left busy.
    struct Idle {
        Desk &d;
        // Runs on each way out, the rethrow below included, so busy_ cannot stay set and block
        // later entries.
        ~Idle() { d.busy_ = false; }
    } idle{*this};
    lentMeanwhile_.reset();
    // Taken before lend() runs its hook, so the confirmation shows the date that held when the
    // loan began.
    const QDate due = dueDate;
    LendResult result{LendResult::NoBooks, 0};
    bool failed = false;
    try {
        QList<qint64> books;
        for (const LoanLine &line : selection())
            books << line.bookId;
        result = LoanStore(data_, reading).lend(patronField_, books, lendingDate, dueDate, hooks.betweenBooks);
    } catch (const ConnectionLost &) {
        // Nothing was lent; the patron and the chosen books stay, so the
        // same ACTION lends them once the desk is connected again.
        throw;
    } catch (const DbError &) {
        failed = true;
    }
    // Any result other than Lent counts as a failure, including NoBooks, and ends in the refusal
    // below.
    const bool ok = !failed && result.kind == LendResult::Lent;
    // Whatever happened, the desk is ready for the next patron.
    clearPatron();
    if (lock_.held())
        emptySelection();
    if (ok) {
        accepted();
        // busy_ is still set while these hooks run, so a card read during the confirmation goes to
        // kept_ and can be fetched with takeKept() afterwards.
        if (hooks.loanDone)
            hooks.loanDone();
        if (options.confirmLoan && hooks.confirm)
            hooks.confirm(QStringLiteral("貸出が出来るようになりました。") + QChar(u'\n') + QStringLiteral("返却日は")
                              + due.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("です。"),
                          QColor(128, 255, 128));
        return true;
    }
    QString text = deskmsg::loanFailed();
    if (!failed && result.kind == LendResult::LentMeanwhile) {
        // Remembered for the caller; the next executeLoan() that gets past the busy test resets
        // it.
        lentMeanwhile_ = result.bookId;
        text += QChar(u'\n') + QStringLiteral("図書番号 ") + sevenDigits(result.bookId)
                + QStringLiteral(" は他の場所で貸出されました。");
    } else if (!failed && result.kind == LendResult::FlagDrift) {
        text += QChar(u'\n') + deskmsg::flagDrift(result.bookId);
    }
    refuse(text);
    return false;
}

void Desk::cancelPatron()
{
    clearPatron();
    if (lock_.held())
        emptySelection();
    prompter_.inform(QStringLiteral("貸出をキャンセルしました。"));
}

// A patron in the field is enough to hold the desk on the lending page, even with no book chosen
// yet.
bool Desk::mayLeaveLending()
{
    if (patronField_.isEmpty())
        return true;
    prompter_.warn(QStringLiteral("現在貸出処理を行っていますので、他の処理を行うことは出来ません。"));
    return false;
}

// Finds the copy a code means, closes its loan, and then fills the panel. cancelMode takes back a
// loan instead of returning the book: it sets its own heading and skips the remaining loans and
// the reservation notice.
Next Desk::enterReturn(const QString &text, bool cancelMode)
{
    // Unlike the patron and book fields, a text that arrives here during a loan is dropped and not
    // kept.
    if (busy_)
        return Next::Stay;
    // Cleared at the start of each entry, so a refused scan does not leave the previous borrower
    // on display.
    panel_ = ReturnPanel{};
    if (text.trimmed().toUpper() == controlcodes::lending())
        return Next::LendingPage;
    const BookCode code = normaliseBook(text, BookField::Return, isbnAllowed);
    if (code.kind == BookCode::Empty)
        return Next::ReturnField;
    if (code.kind == BookCode::PriceCode) {
        refuse(deskmsg::priceCode());
        return Next::ReturnField;
    }
    qint64 id = bookNumber(code.value, -1);
    // An ISBN names a title and not a copy, so the open loans of the title decide which copy comes
    // back. The chooser is asked even for a single borrower; the first copy found is used when no
    // open loan of the title turns up.
    if (code.kind == BookCode::Isbn) {
        const auto copy = freeCopyByIsbn(code.value, false);
        if (!copy) {
            refuse(deskmsg::isbnNotRegistered());
            return Next::ReturnField;
        }
        id = *copy;
        std::vector<Borrower> borrowers;
        for (const OpenLoan &l : LoanStore(data_).openLoansOfIsbn(code.value))
            borrowers.push_back({l.patronSeitoNo, l.patronName, l.bookId});
        if (!borrowers.empty()) {
            // Cancelling the chooser returns nothing: taking the first copy
            // of the title could close another child's loan.
            const auto chosen = hooks.chooseBorrower ? hooks.chooseBorrower(borrowers) : std::nullopt;
            if (!chosen)
                return Next::ReturnField;
            id = *chosen;
        }
    }
    std::optional<ClosedLoan> closed;
    try {
        // Closed with the computer's present date, not lendingDate, which was set when the desk
        // opened.
        closed = LoanStore(data_).close(id, QDate::currentDate(), cancelMode ? CloseHow::Cancel : CloseHow::Return);
    } catch (const ConnectionLost &) {
        // Told by the window, which keeps the code in the field for the retry.
        panel_ = ReturnPanel{};
        throw;
    } catch (const DbError &) {
        panel_ = ReturnPanel{};
        refuse(deskmsg::returnFailed());
        return Next::ReturnField;
    }
    if (!closed) {
        panel_ = ReturnPanel{};
        refuse(deskmsg::notOnLoan());
        return Next::ReturnField;
    }
    const QString nameId = closed->nameId;
    panel_.lentOn = closed->lentOn;
    // The panel is filled after the commit, so no dialog waits while the
    // register is locked.
    if (cancelMode)
        panel_.heading = QStringLiteral("貸出後取消図書の確認");
    // If the patron has no row any more, the name and number stay blank; the return itself is
    // already done.
    Query who(data_, QStringLiteral("SELECT seito_No, NAME FROM name WHERE NAME_ID = :PM1"));
    who.bind(QStringLiteral("PM1"), nameId).exec();
    if (who.next()) {
        panel_.borrowerName = who.text(QStringLiteral("NAME"));
        panel_.borrowerSeitoNo = who.text(QStringLiteral("seito_No"));
    }
    // A left join, so a book whose HKN_ID matches no row still appears, with an empty place.
    Query book(data_, QStringLiteral("SELECT BOOK.syomei2 AS title, BOOK.seikyu AS seikyu, BOOK.ISBN AS isbn, "
                                     "HKN.HKN AS place FROM BOOK LEFT JOIN HKN ON HKN.HKN_ID = BOOK.HKN_ID "
                                     "WHERE BOOK.BOOK_ID = :PM1"));
    book.bind(QStringLiteral("PM1"), id).exec();
    if (book.next()) {
        currentBookId_ = id;
        currentIsbn_ = storedIsbn(book.text(QStringLiteral("isbn")));
        panel_.title = book.text(QStringLiteral("title"));
        panel_.bookNo = sevenDigits(id);
        panel_.seikyu = book.text(QStringLiteral("seikyu"));
        panel_.place = book.text(QStringLiteral("place"));
    }
    accepted();
    if (!cancelMode) {
        panel_.remaining = openLoansOf(nameId);
        // The last argument is false here and true in enterBook(), where the hook's answer decides
        // whether the book may be chosen; here the answer is not used.
        if (!Reservations(data_).forCopy(id, currentIsbn_).empty() && hooks.reservations)
            hooks.reservations(id, currentIsbn_, false);
    }
    if (options.confirmReturn && hooks.confirm)
        hooks.confirm(QStringLiteral("返却が正常に出来ました。"), QColor(255, 255, 0));
    return Next::ReturnField;
}

// Only informs: it changes no loan, patron or selection. The register decides, not the flag on the
// book, and it is asked about first, so a loan whose book has no BOOK row is still reported as
// lent, with an empty title.
void Desk::checkLoan(const QString &text)
{
    const QString digits = digitsOf(text);
    const qint64 id = bookNumber(digits, -1);
    Query book(data_, QStringLiteral("SELECT syomei2 FROM BOOK WHERE BOOK_ID = :PM1"));
    book.bind(QStringLiteral("PM1"), id).exec();
    const bool registered = book.next();
    const QString title = registered ? book.text(QStringLiteral("syomei2")) : QString();
    const auto loan = LoanStore(data_).openLoanOf(id);
    if (loan)
        prompter_.inform(QStringLiteral("この本の書名は  ") + title + QStringLiteral("  で、 ") + loan->seitoNo
                         + loan->patronName + QStringLiteral(" さんに貸出中です。"));
    else if (registered)
        prompter_.inform(QStringLiteral("この本の書名は  ") + title + QStringLiteral("  で貸出中ではありません。"));
    else
        prompter_.inform(QStringLiteral("この本は登録されていません。"));
}

}  // namespace soramiru::circulation
