#include "circulation/Desk.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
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
    dueDate = today.addDays(head.value(QStringLiteral("pm1")).toInt());
    lendingLimit = head.value(QStringLiteral("kashisuu")).toInt();
    focusPatronField();
}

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

void Desk::clearPatron()
{
    patronField_.clear();
    bookField_.clear();
    patron_ = {};
    countOnLoan_ = 0;
    openLoans_.clear();
}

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
    Query q(data_, QStringLiteral("SELECT kashibo.BOOK_ID AS book_id, BOOK.syomei2 AS title, kashibo.henkyakuyotei AS due "
                                  "FROM kashibo LEFT JOIN BOOK ON kashibo.BOOK_ID = BOOK.BOOK_ID "
                                  "WHERE kashibo.NAME_ID = :PM1 AND kashibo.kashidashiF = '1' ORDER BY kashibo.BOOK_ID"));
    q.bind(QStringLiteral("PM1"), nameId).exec();
    std::vector<LoanLine> out;
    while (q.next())
        out.push_back({q.integer(QStringLiteral("book_id")), q.text(QStringLiteral("title")), q.date(QStringLiteral("due"))});
    return out;
}

Next Desk::enterPatron(const QString &text)
{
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
    if (!lock_.acquire()) {
        clearPatron();
        refuse(deskmsg::lockHeld());
        return Next::PatronField;
    }
    emptySelection();
    const auto found = findPatron(data_, code);
    if (!found) {
        clearPatron();
        refuse(QStringLiteral("該当する人はいません。"));
        return Next::PatronField;
    }
    patron_ = *found;
    patronField_ = patron_.nameId;
    countOnLoan_ = patron_.onLoan;
    openLoans_ = openLoansOf(patron_.nameId);
    accepted();
    return Next::BookField;
}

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

Next Desk::enterBook(const QString &text)
{
    bookField_ = text;
    if (patronField_.isEmpty()) {
        bookField_.clear();
        refuse(QStringLiteral("利用者がいないので、この処理は出来ません。"));
        return Next::PatronField;
    }
    const QString upper = text.trimmed().toUpper();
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
    const qint64 id = bookNumber(number, -1);
    auto book = findBook(id);
    if (!book) {
        if (!options.quickRegister) {
            bookField_.clear();
            refuse(QStringLiteral("この図書はまだ図書登録が出来ていませんので、貸出が出来ません。"));
            return Next::BookField;
        }
        if (prompter_.ask(QStringLiteral("この番号の図書はありません。今すぐ簡易登録をしますか。")) != Answer::Yes
            || !hooks.quickRegister || !hooks.quickRegister(id) || !(book = findBook(id))) {
            bookField_.clear();
            return Next::BookField;
        }
    }
    currentBookId_ = book->id;
    currentIsbn_ = book->isbn;
    const QDateTime now = QDateTime::currentDateTime();
    const double age = book->registered.isValid()
                           ? book->registered.daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0
                           : 1e9;
    QString refusal;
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
    if (!refusal.isEmpty()) {
        bookField_.clear();
        refuse(refusal);
        return Next::BookField;
    }
    const auto queue = Reservations(data_).forCopy(book->id, book->isbn);
    if (!queue.empty() && queue.front().nameId != patron_.nameId) {
        if (!hooks.reservations || !hooks.reservations(book->id, book->isbn, true))
            return Next::BookField;  // the entry stays
    }
    Query(settings_, QStringLiteral("INSERT INTO WK01 (BOOK_ID, syomei) VALUES (:PM1, :PM2)"))
        .bind(QStringLiteral("PM1"), book->id)
        .bind(QStringLiteral("PM2"), cp932::truncateToBytes(book->title, 30))
        .exec();
    ++countOnLoan_;
    bookField_.clear();
    accepted();
    return Next::BookField;
}

void Desk::runLoan(const QString &nameId)
{
    const auto chosen = selection();
    Transaction t(data_);
    Query who(data_, QStringLiteral("SELECT NAME_ID, seito_No FROM name WHERE NAME_ID = :PM1") + data_.dialect().rowLockClause());
    who.bind(QStringLiteral("PM1"), nameId).exec();
    if (!who.next() || chosen.empty())
        throw DbError(QStringLiteral("no patron or no book"));
    const QString seitoNo = who.text(QStringLiteral("seito_No"));
    // Prepared once for the whole selection.
    Query book(data_, QStringLiteral("SELECT ISBN, kashidashiF FROM BOOK WHERE BOOK_ID = :PM1") + data_.dialect().rowLockClause());
    Query open(data_, QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = :PM1 AND kashidashiF = '1'"));
    Query insert(data_, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, "
                                       "kashidashiF, henkyakubi, ISBN_ID) VALUES (:PM1, :PM2, :PM3, :PM4, :PM5, '1', NULL, :PM6)"));
    Query own(data_, QStringLiteral("SELECT DISTINCT Book_ID FROM yoyaku WHERE (Book_ID = :PM1 OR "
                                    "(ISBN_ID <> '' AND ISBN_ID = :PM2)) AND Name_ID = :PM3"));
    Query unreserve(data_, QStringLiteral("DELETE FROM yoyaku WHERE (Book_ID = :PM1 OR (ISBN_ID <> '' AND ISBN_ID = :PM2)) "
                                          "AND Name_ID = :PM3"));
    Query mark(data_, QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE, yoyakuF = CASE WHEN EXISTS "
                                     "(SELECT 1 FROM yoyaku WHERE yoyaku.Book_ID = :PM1) THEN TRUE ELSE FALSE END "
                                     "WHERE BOOK_ID = :PM2"));
    for (const auto &line : chosen) {
        if (hooks.betweenBooks)
            hooks.betweenBooks(line.bookId);
        // The book may have been lent by another desk since it was scanned:
        // the row lock (PostgreSQL) or the write lock (SQLite) makes this
        // read the last word.
        book.bind(QStringLiteral("PM1"), line.bookId).exec();
        if (!book.next())
            throw DbError(QStringLiteral("book %1 is gone").arg(line.bookId));
        if (book.flag(QStringLiteral("kashidashiF"))
            || open.bind(QStringLiteral("PM1"), line.bookId).scalar().toLongLong() > 0) {
            lentMeanwhile_ = line.bookId;
            throw DbError(QStringLiteral("book %1 is on loan").arg(line.bookId));
        }
        const QString isbn = storedIsbn(book.text(QStringLiteral("ISBN")));
        insert.bind(QStringLiteral("PM1"), line.bookId)
            .bind(QStringLiteral("PM2"), nameId)
            .bind(QStringLiteral("PM3"), seitoNo)
            .bind(QStringLiteral("PM4"), lendingDate)
            .bind(QStringLiteral("PM5"), dueDate)
            .bind(QStringLiteral("PM6"), isbn)
            .exec();
        // The patron's reservations of this title end here; every copy they
        // were made on gets its flag recomputed, not only the one lent.
        std::vector<qint64> reservedCopies;
        own.bind(QStringLiteral("PM1"), line.bookId).bind(QStringLiteral("PM2"), isbn).bind(QStringLiteral("PM3"), nameId).exec();
        while (own.next())
            reservedCopies.push_back(own.integer(QStringLiteral("Book_ID")));
        if (!reservedCopies.empty())
            unreserve.bind(QStringLiteral("PM1"), line.bookId)
                .bind(QStringLiteral("PM2"), isbn)
                .bind(QStringLiteral("PM3"), nameId)
                .exec();
        for (const qint64 copy : reservedCopies)
            if (copy != line.bookId)
                recomputeReservedFlag(data_, copy);
        mark.bind(QStringLiteral("PM1"), line.bookId).bind(QStringLiteral("PM2"), line.bookId).exec();
    }
    Query(data_, QStringLiteral("UPDATE name SET mihenkyakuSU = COALESCE(mihenkyakuSU, 0) + :PM1 WHERE NAME_ID = :PM2"))
        .bind(QStringLiteral("PM1"), qint64(chosen.size()))
        .bind(QStringLiteral("PM2"), nameId)
        .exec();
    t.commit();
}

bool Desk::executeLoan()
{
    if (busy_)
        return false;
    busy_ = true;
    lentMeanwhile_.reset();
    const QDate due = dueDate;
    bool ok = true;
    try {
        runLoan(patronField_);
    } catch (const DbError &) {
        ok = false;
    }
    // Whatever happened, the desk is ready for the next patron.
    clearPatron();
    if (lock_.held())
        emptySelection();
    if (ok) {
        accepted();
        if (hooks.loanDone)
            hooks.loanDone();
        if (options.confirmLoan && hooks.confirm)
            hooks.confirm(QStringLiteral("貸出が出来るようになりました。") + QChar(u'\n') + QStringLiteral("返却日は")
                              + due.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("です。"),
                          QColor(128, 255, 128));
    } else {
        QString text = deskmsg::loanFailed();
        if (lentMeanwhile_)
            text += QChar(u'\n') + QStringLiteral("図書番号 ") + sevenDigits(*lentMeanwhile_)
                    + QStringLiteral(" は他の場所で貸出されました。");
        refuse(text);
    }
    busy_ = false;
    return ok;
}

void Desk::cancelPatron()
{
    clearPatron();
    if (lock_.held())
        emptySelection();
    prompter_.inform(QStringLiteral("貸出をキャンセルしました。"));
}

bool Desk::mayLeaveLending()
{
    if (patronField_.isEmpty())
        return true;
    prompter_.warn(QStringLiteral("現在貸出処理を行っていますので、他の処理を行うことは出来ません。"));
    return false;
}

Next Desk::enterReturn(const QString &text, bool cancelMode)
{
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
    if (code.kind == BookCode::Isbn) {
        const auto copy = freeCopyByIsbn(code.value, false);
        if (!copy) {
            refuse(deskmsg::isbnNotRegistered());
            return Next::ReturnField;
        }
        id = *copy;
        Query q(data_, QStringLiteral("SELECT name.seito_No AS seito, name.NAME AS pname, kashibo.BOOK_ID AS book_id "
                                      "FROM kashibo JOIN name ON name.NAME_ID = kashibo.NAME_ID "
                                      "WHERE kashibo.kashidashiF = '1' AND kashibo.ISBN_ID = :PM1 ORDER BY name.seito_No"));
        q.bind(QStringLiteral("PM1"), code.value).exec();
        std::vector<Borrower> borrowers;
        while (q.next())
            borrowers.push_back({q.text(QStringLiteral("seito")), q.text(QStringLiteral("pname")),
                                 q.integer(QStringLiteral("book_id"))});
        if (!borrowers.empty()) {
            // Cancelling the chooser returns nothing: taking the first copy
            // of the title could close another child's loan.
            const auto chosen = hooks.chooseBorrower ? hooks.chooseBorrower(borrowers) : std::nullopt;
            if (!chosen)
                return Next::ReturnField;
            id = *chosen;
        }
    }
    bool loanFound = false;
    QString nameId;
    try {
        Transaction t(data_);
        Query loan(data_, QStringLiteral("SELECT NAME_ID, kashidashibi FROM kashibo WHERE BOOK_ID = :PM1 AND kashidashiF = '1'")
                              + data_.dialect().rowLockClause());
        loan.bind(QStringLiteral("PM1"), id).exec();
        if (!loan.next())
            throw DbError(QStringLiteral("no open loan"));
        loanFound = true;
        nameId = loan.text(QStringLiteral("NAME_ID"));
        panel_.lentOn = loan.date(QStringLiteral("kashidashibi"));
        if (cancelMode) {
            Query(data_, QStringLiteral("DELETE FROM kashibo WHERE BOOK_ID = :PM1 AND kashidashiF = '1'"))
                .bind(QStringLiteral("PM1"), id)
                .exec();
            panel_.heading = QStringLiteral("貸出後取消図書の確認");
        } else {
            Query(data_, QStringLiteral("UPDATE kashibo SET kashidashiF = '', henkyakubi = :PM1 "
                                        "WHERE BOOK_ID = :PM2 AND kashidashiF = '1'"))
                .bind(QStringLiteral("PM1"), QDate::currentDate())
                .bind(QStringLiteral("PM2"), id)
                .exec();
        }
        Query(data_, QStringLiteral("UPDATE name SET mihenkyakuSU = CASE WHEN COALESCE(mihenkyakuSU, 0) > 0 "
                                    "THEN mihenkyakuSU - 1 ELSE 0 END WHERE NAME_ID = :PM1"))
            .bind(QStringLiteral("PM1"), nameId)
            .exec();
        Query(data_, QStringLiteral("UPDATE BOOK SET kashidashiF = FALSE WHERE BOOK_ID = :PM1"))
            .bind(QStringLiteral("PM1"), id)
            .exec();
        t.commit();
    } catch (const DbError &) {
        panel_ = ReturnPanel{};
        refuse(loanFound ? deskmsg::returnFailed() : deskmsg::notOnLoan());
        return Next::ReturnField;
    }
    // The panel is filled after the commit, so no dialog waits while the
    // register is locked.
    if (cancelMode)
        panel_.heading = QStringLiteral("貸出後取消図書の確認");
    Query who(data_, QStringLiteral("SELECT seito_No, NAME FROM name WHERE NAME_ID = :PM1"));
    who.bind(QStringLiteral("PM1"), nameId).exec();
    if (who.next()) {
        panel_.borrowerName = who.text(QStringLiteral("NAME"));
        panel_.borrowerSeitoNo = who.text(QStringLiteral("seito_No"));
    }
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
        if (!Reservations(data_).forCopy(id, currentIsbn_).empty() && hooks.reservations)
            hooks.reservations(id, currentIsbn_, false);
    }
    if (options.confirmReturn && hooks.confirm)
        hooks.confirm(QStringLiteral("返却が正常に出来ました。"), QColor(255, 255, 0));
    return Next::ReturnField;
}

void Desk::checkLoan(const QString &text)
{
    const QString digits = digitsOf(text);
    const qint64 id = bookNumber(digits, -1);
    Query book(data_, QStringLiteral("SELECT syomei2 FROM BOOK WHERE BOOK_ID = :PM1"));
    book.bind(QStringLiteral("PM1"), id).exec();
    const bool registered = book.next();
    const QString title = registered ? book.text(QStringLiteral("syomei2")) : QString();
    Query loan(data_, QStringLiteral("SELECT kashibo.seitoNo AS seito, name.NAME AS pname FROM kashibo "
                                     "LEFT JOIN name ON name.NAME_ID = kashibo.NAME_ID "
                                     "WHERE kashibo.BOOK_ID = :PM1 AND kashibo.kashidashiF = '1'"));
    loan.bind(QStringLiteral("PM1"), id).exec();
    if (loan.next())
        prompter_.inform(QStringLiteral("この本の書名は  ") + title + QStringLiteral("  で、 ") + loan.text(QStringLiteral("seito"))
                         + loan.text(QStringLiteral("pname")) + QStringLiteral(" さんに貸出中です。"));
    else if (registered)
        prompter_.inform(QStringLiteral("この本の書名は  ") + title + QStringLiteral("  で貸出中ではありません。"));
    else
        prompter_.inform(QStringLiteral("この本は登録されていません。"));
}

}  // namespace soramiru::circulation
