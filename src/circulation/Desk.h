#pragma once
// The lending and return desk without widgets: what a scanned or typed code
// does, which message it gives and where the focus goes next. The window
// (TFgyoumu1) shows the state kept here and asks for the dialogs through
// the hooks.

#include "circulation/Codes.h"
#include "circulation/DeskLock.h"
#include "circulation/Reservations.h"
#include "core/db/Database.h"
#include "core/loans/ReadingRecord.h"
#include "core/ui/Prompter.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace soramiru::circulation {

namespace deskmsg {
// Texts shared by the desk and its tests.
QString lockHeld();
QString loanFailed();
QString returnFailed();
QString notOnLoan();
QString isbnNotRegistered();
// The register shows an open loan of a book whose lent flag is clear.
QString flagDrift(qint64 bookId);
QString closeWithChosenBooks();
QString priceCode();
}  // namespace deskmsg

// The three choices of the desk kept in Regist row 50 (P1..P3), and the
// scan sound (P4), each true for item 0.
struct DeskOptions {
    bool quickRegister = true;  // 簡易登録の機能: 有効
    bool confirmLoan = true;    // 貸出確認の表示: あり
    bool confirmReturn = true;  // 返却確認の表示: あり
    bool sound = false;         // a short tone on each scan
};

struct LoanLine {
    qint64 bookId = 0;
    QString title;
    QDate due;
};

struct Borrower {
    QString seitoNo;
    QString name;
    qint64 bookId = 0;
};

// The return page's confirmation panel.
struct ReturnPanel {
    QString heading = QStringLiteral("返却図書の確認");
    QString borrowerName, borrowerSeitoNo, title, bookNo, seikyu, place;
    QDate lentOn;
    std::vector<LoanLine> remaining;
};

enum class Page { Lending, Return, Reserve, ReserveStatus };
// Where the focus goes after an entry.
enum class Next { Stay, PatronField, BookField, ReturnField, ReturnPage, LendingPage };

class Desk {
public:
    // The windows the desk opens; a test sets lambdas. Missing hooks count
    // as the operator saying no.
    struct Hooks {
        // Quick registration of an unknown number; true when registered.
        std::function<bool(qint64 bookId)> quickRegister;
        // The reservation list dialog; lending mode answers whether to lend.
        std::function<bool(qint64 bookId, const QString &isbn, bool lendingMode)> reservations;
        // The borrower chooser; the chosen book number, nullopt when cancelled.
        std::function<std::optional<qint64>(const std::vector<Borrower> &)> chooseBorrower;
        // The large confirmation window.
        std::function<void(const QString &text, const QColor &background)> confirm;
        // "貸出完了" for a moment after a loan was committed.
        std::function<void()> loanDone;
        // A scan accepted (true) or refused (false).
        std::function<void(bool accepted)> sound;
        // Runs between the books of a loan inside its transaction (tests).
        std::function<void(qint64 bookId)> betweenBooks;
    };

    Desk(Database &data, Database &settings, Prompter &prompter, const QString &workingFolder);
    ~Desk();

    Hooks hooks;

    // Reads the settings and options and takes the selection lock.
    void open(const QDate &today = QDate::currentDate());
    // Writes the options back and lets go of the selection.
    void close();

    DeskOptions options;
    bool groupLending = false;
    QDate lendingDate, dueDate;
    int lendingLimit = 0;
    // What the reading record keeps of each loan (the school's setting, read at open).
    ReadingPolicy reading;
    int embargoDays = 0;
    bool isbnAllowed = true;

    // Lending page.
    void focusPatronField();  // clears the patron and empties the selection
    Next enterPatron(const QString &text);
    Next enterBook(const QString &text);
    bool executeLoan();
    void cancelPatron();
    // A scan that arrived while a loan was being executed, for the patron
    // field once the desk is ready again (control codes are not kept).
    std::optional<QString> takeKept();
    // Whether the desk may close now: asks first when books are chosen.
    bool mayClose();
    // The page the operator asks for; false (with the message) while a patron is at the desk.
    bool mayLeaveLending();

    const QString &patronField() const { return patronField_; }
    const QString &bookField() const { return bookField_; }
    const Patron &patron() const { return patron_; }
    // Said beside the patron: requests from the pupils' page wait under their card.
    const QString &notice() const { return notice_; }
    static QString requestNotice() { return QStringLiteral("予約リクエストがあります"); }
    int countOnLoan() const { return countOnLoan_; }
    bool busy() const { return busy_; }
    std::vector<LoanLine> selection();
    const std::vector<LoanLine> &openLoans() const { return openLoans_; }
    qint64 currentBookId() const { return currentBookId_; }
    const QString &currentIsbn() const { return currentIsbn_; }
    bool holdsLock() const { return lock_.held(); }
    // The book that made the last loan fail because it was lent meanwhile.
    std::optional<qint64> lentMeanwhile() const { return lentMeanwhile_; }

    // Return page.
    Next enterReturn(const QString &text, bool cancelMode);
    const ReturnPanel &returnPanel() const { return panel_; }
    // 貸出中かどうかの確認.
    void checkLoan(const QString &text);

    // A book's open loans (the patron's list).
    std::vector<LoanLine> openLoansOf(const QString &nameId);

private:
    struct Book {
        qint64 id = 0;
        QString title, isbn;
        QDate registered;
        bool banned = false, discarded = false, lent = false;
    };
    std::optional<Book> findBook(qint64 id);
    std::optional<qint64> freeCopyByIsbn(const QString &isbn12, bool onlyFree);
    bool inSelection(qint64 id);
    void clearPatron();
    void emptySelection();
    void refuse(const QString &message);
    void accepted();
    bool keepIfBusy(const QString &text);

    Database &data_;
    Database &settings_;
    Prompter &prompter_;
    DeskLock lock_;
    QString patronField_, bookField_;
    Patron patron_;
    int countOnLoan_ = 0;
    bool busy_ = false;
    std::vector<LoanLine> openLoans_;
    qint64 currentBookId_ = 0;
    QString currentIsbn_;
    std::optional<qint64> lentMeanwhile_;
    std::optional<QString> kept_;
    ReturnPanel panel_;
    QString notice_;
};

}  // namespace soramiru::circulation
