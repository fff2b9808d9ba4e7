/*
 * Shows the lending and return desk as one dialog with four tabs, over a Desk that holds the
 * lending state and a Reservations object for the two reservation tabs. Enter in a code field runs
 * that field's handler; the lending and return handlers pass the text to the desk, and go() then
 * copies the desk's state into the widgets and moves the focus where the desk asked. The
 * reservation tabs keep the rows of their last fill beside the table, so a row number is also an
 * index into them. The pages are built first, then the desk is opened and its options and dates
 * are put into the widgets; done() closes the desk again.
 */
#include "circulation/TFgyoumu1.h"

#include "circulation/DeskDialogs.h"
#include "circulation/DeskReports.h"
#include "controls/grid/TLibXGrid.h"
#include "controls/range/RangeDialogs.h"
#include "core/db/DbError.h"
#include "core/platform/WaitMs.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "reports/ControlCodeSheet.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace soramiru {

using namespace circulation;

namespace {

// The input method is switched off because a scanner types like a keyboard: with kana conversion
// active, the characters would wait in a composition instead of arriving in the field.
QLineEdit *codeEdit(const QString &caption, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setAccessibleName(caption);
    e->setMaxLength(maxLength);
    e->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

// Without a focus policy neither Tab nor a click can bring the cursor here, so a scan cannot end
// up in a field that is only for show.
QLineEdit *shownField(const QString &caption, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setAccessibleName(caption);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

QComboBox *choice(const QString &caption, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setAccessibleName(caption);
    c->addItems(items);
    return c;
}

// The table takes no focus and cannot be edited. The reservation page loosens both for its memo
// column after calling this.
QTableWidget *listTable(const QString &caption, const QStringList &heads, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(heads.size()), parent);
    t->setAccessibleName(caption);
    t->setHorizontalHeaderLabels(heads);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setFocusPolicy(Qt::NoFocus);
    // The title column (the second) takes the room; the others fit their texts.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Decided by the first character of the second heading: 図書番号/書名 stretches column 1, while
    // 予約日時/利用者番号/予約者/メモ does not match and stretches the last column, the memo. A new list whose
    // second heading starts otherwise gets the second treatment.
    if (heads.size() > 1 && heads[1].startsWith(u"書"))
        t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    else
        t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Buttons in a QDialog are auto-default, so Enter in a code field could press one; that is turned
// off here. Taking no focus matters too: a click leaves the cursor in the field, whereas coming
// back to the patron field would start a new patron.
QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// An invalid date, such as the default one of an empty return panel, becomes an empty text.
QString dateText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString(); }

// The order of the texts has to match the three headings of both open_loan tables, number, title
// and due date, on the lending and the return page.
std::vector<QStringList> loanRows(const std::vector<LoanLine> &lines)
{
    std::vector<QStringList> rows;
    for (const auto &l : lines)
        rows.push_back({sevenDigits(l.bookId), l.title, dateText(l.due)});
    return rows;
}

}  // namespace

// The hooks are set before the pages exist, which works because they touch widgets such as done_
// only when the desk calls them. The rest depends on order: pages, then the signal and Enter
// handlers that use their widgets, then open().
TFgyoumu1::TFgyoumu1(RunContext &run, QWidget *parent)
    : QDialog(parent), run_(run),
      desk_(std::make_unique<Desk>(run.dm.data(), run.dm.settings(), run.prompter, run.dm.values.workingFolder)),
      reservations_(run.dm.data())
{
    setWindowTitle(QStringLiteral("貸出・返却"));
    auto &hooks = desk_->hooks;
    // With no callback set in run_, the && yields false, which the desk takes as "not registered".
    hooks.quickRegister = [this](qint64 id) { return run_.quickRegisterBook && run_.quickRegisterBook(this, id); };
    hooks.reservations = [this](qint64 id, const QString &isbn, bool lendingMode) {
        TFgyoumu1_W2 dlg(run_.dm.data(), run_.prompter, id, isbn, lendingMode, run_.reports, this);
        // Accepting the dialog in information mode must not count as permission to lend, so the
        // mode is part of the answer.
        return dlg.exec() == QDialog::Accepted && lendingMode;
    };
    hooks.chooseBorrower = [this](const std::vector<Borrower> &borrowers) -> std::optional<qint64> {
        TFhenkyaku2 dlg(borrowers, this);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.chosen();
    };
    hooks.confirm = [this](const QString &text, const QColor &colour) {
        Tkakunin dlg(text, colour, this);
        dlg.exec();
    };
    hooks.loanDone = [this] {
        done_->setVisible(true);
        // The label stays up for 300 ms and the desk gets control back only after it is hidden
        // again.
        waitMs(300);
        done_->setVisible(false);
    };
    // One short tone for an accepted scan, two for a refusal.
    hooks.sound = [](bool accepted) {
        QApplication::beep();
        // The second tone comes from the event loop 150 ms later, so the desk does not wait for
        // it. The lambda captures nothing of the window and may run after the window is gone.
        if (!accepted)
            QTimer::singleShot(150, [] { QApplication::beep(); });
    };

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    lendingList_ = button(QStringLiteral("貸出日報印刷"), this);
    returnList_ = button(QStringLiteral("返却日報印刷"), this);
    auto *closeButton = button(QStringLiteral("閉じる"), this);
    top->addWidget(lendingList_);
    top->addWidget(returnList_);
    top->addStretch();
    top->addWidget(closeButton);
    layout->addLayout(top);
    pages_ = new QTabWidget(this);
    pages_->setFocusPolicy(Qt::NoFocus);
    // The order of the tabs is part of the logic: go() and onPageChanged() use 0 for lending, 1
    // for return and 2 for reserving, and treat the remaining one as the status page.
    pages_->addTab(makeLendingPage(), QStringLiteral("貸出"));
    pages_->addTab(makeReturnPage(), QStringLiteral("返却"));
    pages_->addTab(makeReservePage(), QStringLiteral("予約"));
    pages_->addTab(makeStatusPage(), QStringLiteral("予約状況"));
    layout->addWidget(pages_);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(lendingList_, &QPushButton::clicked, this, guard(run_.prompter, [this] { printDaily(true); }));
    connect(returnList_, &QPushButton::clicked, this, guard(run_.prompter, [this] { printDaily(false); }));
    // Connected only now because adding the first tab already emits currentChanged(0), which would
    // run onPageChanged() before the desk is open.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { guarded(run_.prompter, [&] { onPageChanged(i); }); });

    // The pointers in this list are filled in by the page builders, so the pages have to be made
    // before it.
    auto *enter = EnterOrder::install(this, {patron_, book_, return_, loanCheck_, resBook_, resPatron_, statusPatron_, statusBook_});
    // Ties a piece of work to Enter in a field. The handler answers false whatever happened, since
    // the work itself places the focus, through go() or setFocus().
    const auto scan = [this, enter](QLineEdit *edit, std::function<void()> work) {
        enter->setBeforeLeave(edit, [this, edit, work] {
            // A scan cut by a lost server connection goes back into its
            // field (some entries clear it first): Enter again does it on
            // the new connection.
            const QString scanned = edit->text();
            guarded(run_.prompter, [&] {
                try {
                    work();
                } catch (const ConnectionLost &) {
                    edit->setText(scanned);
                    // Passed on so that guarded() still handles the lost connection; this catch
                    // only restores the text.
                    throw;
                }
            });
            return false;
        });
    };
    scan(patron_, [this] { go(desk_->enterPatron(patron_->text())); });
    scan(book_, [this] {
        go(desk_->enterBook(book_->text()));
        // If this entry ran a loan, a patron's card may have been scanned in the meantime. With
        // nothing kept, the replay changes nothing.
        replayKept();
    });
    scan(return_, [this] {
        // Item 1 of the mode box is 貸出取消, so only that choice passes true for cancelMode.
        const auto next = desk_->enterReturn(return_->text(), mode_->currentIndex() == 1);
        const auto &p = desk_->returnPanel();
        panel_->setTitle(p.heading);
        pName_->setText(p.borrowerName);
        pSeito_->setText(p.borrowerSeitoNo);
        pTitle_->setText(p.title);
        pBook_->setText(p.bookNo);
        pSeikyu_->setText(p.seikyu);
        pPlace_->setText(p.place);
        pLent_->setText(dateText(p.lentOn));
        fillTable(remaining_, loanRows(p.remaining));
        return_->clear();
        // Cancelling a loan holds for one scan: the next one is an ordinary return unless the
        // operator chooses it again.
        mode_->setCurrentIndex(0);
        // Last, because a move to the lending page runs onPageChanged(), which empties the return
        // fields filled above.
        go(next);
    });
    scan(loanCheck_, [this] {
        desk_->checkLoan(loanCheck_->text());
        loanCheck_->clear();
    });
    scan(resBook_, [this] { enterReserveBook(); });
    scan(resPatron_, [this] { enterReservePatron(); });
    scan(statusPatron_, [this] {
        const PatronCode code = normalisePatron(statusPatron_->text());
        statusPatron_->clear();
        if (code.kind != PatronCode::Operational && code.kind != PatronCode::Fixed)
            return;
        if (!findPatron(run_.dm.data(), code)) {
            run_.prompter.inform(QStringLiteral("該当者はいません"));
            return;
        }
        // The query is stored with its own copy of the code, not the field's text, so it can be
        // run again after a deletion although the field is already empty.
        statusQuery_ = [this, code] { return reservations_.forPatron(code); };
        rerunStatus();
    });
    scan(statusBook_, [this] {
        const BookCode code = normaliseBook(statusBook_->text(), BookField::ReserveStatus, desk_->isbnAllowed);
        statusBook_->clear();
        if (code.kind == BookCode::Empty)
            return;
        // For an ISBN this value is only provisional; the number of the first copy with that ISBN
        // replaces it below.
        qint64 id = bookNumber(code.value);
        QString isbn;
        if (code.kind == BookCode::Isbn) {
            const auto copy = firstCopyByIsbn(run_.dm.data(), code.value);
            if (!copy) {
                run_.prompter.inform(deskmsg::isbnNotRegistered());
                return;
            }
            id = copy->id;
        }
        // The stored ISBN widens the queue to the other copies of the title. If the number has no
        // copy, it stays empty and only reservations under the number itself are looked up.
        if (const auto copy = findCopy(run_.dm.data(), id))
            isbn = copy->isbn;
        statusQuery_ = [this, id, isbn] { return reservations_.forCopy(id, isbn); };
        rerunStatus();
        // Said here and not in rerunStatus(), so deleting the last row of a queue does not bring
        // up this message.
        if (statusRows_.empty())
            run_.prompter.inform(QStringLiteral("この図書は予約者がいません"));
    });
    // The patron field is watched for the focus arriving, the book field for F1 and F2; see
    // eventFilter().
    patron_->installEventFilter(this);
    book_->installEventFilter(this);

    desk_->open();
    // setCurrentIndex() does not emit activated, so the handlers that write the boxes back into
    // the options stay quiet while the boxes are set one by one. Were they connected to
    // currentIndexChanged, the first call would overwrite the later options with the boxes'
    // starting values.
    quick_->setCurrentIndex(desk_->options.quickRegister ? 0 : 1);
    confirmLoan_->setCurrentIndex(desk_->options.confirmLoan ? 0 : 1);
    confirmReturn_->setCurrentIndex(desk_->options.confirmReturn ? 0 : 1);
    sound_->setCurrentIndex(desk_->options.sound ? 0 : 1);
    lendDate_->setDate(desk_->lendingDate);
    dueDate_->setDate(desk_->dueDate);
    showLending();
    resize(900, 640);
}

TFgyoumu1::~TFgyoumu1() = default;

// Builds the lending page and sets the member pointers to its widgets. It runs before open(), so
// nothing here reads the desk's settings; the lambdas do so later.
QWidget *TFgyoumu1::makeLendingPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *dates = new QHBoxLayout;
    lendDate_ = new QDateEdit(page);
    dueDate_ = new QDateEdit(page);
    for (const auto &[edit, caption] : {std::pair{lendDate_, QStringLiteral("貸出日")}, std::pair{dueDate_, QStringLiteral("返却日")}}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        edit->setAccessibleName(caption);
        dates->addWidget(new QLabel(caption, page));
        dates->addWidget(edit);
    }
    // Both date fields write through to the desk on every change, which is why executeLoan() takes
    // no dates. The setDate() calls after open() come through here too and store the same date
    // again.
    connect(lendDate_, &QDateEdit::dateChanged, this, [this](const QDate &d) { desk_->lendingDate = d; });
    connect(dueDate_, &QDateEdit::dateChanged, this, [this](const QDate &d) { desk_->dueDate = d; });
    dates->addStretch();
    done_ = new QLabel(QStringLiteral("貸出完了"), page);
    done_->setStyleSheet(QStringLiteral("background: #ff8080; color: white; font-size: 18pt; font-weight: bold; padding: 2px 12px"));
    done_->setVisible(false);
    dates->addWidget(done_);
    layout->addLayout(dates);

    auto *form = new QFormLayout;
    patron_ = codeEdit(QStringLiteral("利用者番号"), 13, page);
    // Typed in upper case, as control codes are printed.
    connect(patron_, &QLineEdit::textEdited, patron_, [this](const QString &t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            // setText() puts the cursor at the end, so the position is saved for corrections in
            // the middle of a code. It does not emit textEdited either, so this handler does not
            // call itself.
            const int at = patron_->cursorPosition();
            patron_->setText(upper);
            patron_->setCursorPosition(at);
        }
    });
    seito_ = shownField(QStringLiteral("運用番号"), page);
    name_ = shownField(QStringLiteral("名　前"), page);
    auto *patronRow = new QHBoxLayout;
    patronRow->addWidget(patron_);
    patronRow->addWidget(new QLabel(QStringLiteral("生徒番号も可"), page));
    patronRow->addWidget(new QLabel(QStringLiteral("運用番号"), page));
    patronRow->addWidget(seito_);
    patronRow->addWidget(new QLabel(QStringLiteral("名　前"), page));
    patronRow->addWidget(name_, 1);
    form->addRow(QStringLiteral("利用者番号\n(利用者のバーコード)"), patronRow);
    book_ = codeEdit(QStringLiteral("図書番号"), 15, page);
    book_->setToolTip(QStringLiteral("図書登録を手入力する場合は、先頭に0を付けて７桁にしてください。"));
    form->addRow(QStringLiteral("図書番号\n(図書番号のバーコード)"), book_);
    layout->addLayout(form);
    notice_ = new QLabel(page);
    notice_->setAccessibleName(QStringLiteral("お知らせ"));
    notice_->setStyleSheet(QStringLiteral("QLabel { color: #7f1d1d; font-weight: bold; }"));
    // Kept in place while empty, so the page does not move under the scanner.
    notice_->setMinimumHeight(notice_->fontMetrics().height());
    layout->addWidget(notice_);

    auto *options = new QHBoxLayout;
    // Item 0 means true for the quick registration, confirmation and sound boxes, and the
    // constructor and the handler below both count on it. The lending count box is the other way
    // round: item 1 switches group lending on.
    quick_ = choice(QStringLiteral("簡易登録の機能"), {QStringLiteral("有効"), QStringLiteral("無効")}, page);
    confirmLoan_ = choice(QStringLiteral("貸出確認の表示"), {QStringLiteral("あり"), QStringLiteral("なし")}, page);
    group_ = choice(QStringLiteral("貸出数"), {QStringLiteral("通常貸出"), QStringLiteral("団体貸出")}, page);
    sound_ = choice(QStringLiteral("読取音"), {QStringLiteral("あり"), QStringLiteral("なし")}, page);
    for (auto *c : {quick_, confirmLoan_, group_, sound_}) {
        c->setFocusPolicy(Qt::NoFocus);
        options->addWidget(new QLabel(c->accessibleName(), page));
        options->addWidget(c);
        // One handler serves all four boxes and copies all of them, so it need not know which one
        // changed. The signal activated comes only from a choice by the operator.
        connect(c, &QComboBox::activated, this, [this] {
            desk_->options.quickRegister = quick_->currentIndex() == 0;
            desk_->options.confirmLoan = confirmLoan_->currentIndex() == 0;
            desk_->options.sound = sound_->currentIndex() == 0;
            // The focus then goes back to the field in use. It must not go to the patron field
            // while a patron is at the desk, since arriving there empties the selection.
            desk_->groupLending = group_->currentIndex() == 1;
            (desk_->patronField().isEmpty() ? patron_ : book_)->setFocus();
        });
    }
    options->addStretch();
    layout->addLayout(options);

    auto *lists = new QHBoxLayout;
    selection_ = listTable(QStringLiteral("選択した図書"), {QStringLiteral("図書番号"), QStringLiteral("書名")}, page);
    openLoans_ = listTable(QStringLiteral("未返図書"), {QStringLiteral("登録番号"), QStringLiteral("書　　名"), QStringLiteral("返却予定日")}, page);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("貸出する図書"), page));
    left->addWidget(selection_);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("未返図書"), page));
    right->addWidget(openLoans_);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    layout->addLayout(lists);

    auto *buttons = new QHBoxLayout;
    execute_ = button(QStringLiteral("&F1 貸出実行"), page);
    cancel_ = button(QStringLiteral("&F2 取　消"), page);
    auto *sheet = button(QStringLiteral("制御バーコード印刷"), page);
    buttons->addWidget(execute_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(sheet);
    layout->addLayout(buttons);
    connect(execute_, &QPushButton::clicked, this, guard(run_.prompter, [this] {
                // click() does nothing on a disabled button, so another F1 while the loan is
                // running has no effect.
                execute_->setEnabled(false);
                desk_->executeLoan();
                execute_->setEnabled(true);
                // The result of executeLoan() is not looked at here: after a loan or a failed one
                // alike, the desk moves on to the next patron.
                go(Next::PatronField);
                replayKept();
            }));
    connect(cancel_, &QPushButton::clicked, this, guard(run_.prompter, [this] {
                desk_->cancelPatron();
                go(Next::PatronField);
            }));
    connect(sheet, &QPushButton::clicked, this, guard(run_.prompter, [this] {
                // Without a report presenter the button does nothing; the other print buttons of
                // this window keep the same rule.
                if (run_.reports)
                    run_.reports->present(report::controlCodeSheet(), this);
            }));
    return page;
}

// Builds the return page. The fields of the panel are filled by the Enter handler of the return
// field, from the desk's ReturnPanel.
QWidget *TFgyoumu1::makeReturnPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("バーコードリーダまたはキーボードより"), page));
    layout->addWidget(new QLabel(QStringLiteral("返却する図書登録番号を入力してください。"), page));
    auto *row = new QHBoxLayout;
    return_ = codeEdit(QStringLiteral("図書登録番号"), 15, page);
    return_->setToolTip(QStringLiteral("図書登録を手入力する場合は、先頭に0を付けて７桁にしてください。"));
    mode_ = choice(QStringLiteral("処理"), {QStringLiteral("返却"), QStringLiteral("貸出取消")}, page);
    confirmReturn_ = choice(QStringLiteral("返却確認の表示"), {QStringLiteral("あり"), QStringLiteral("なし")}, page);
    row->addWidget(new QLabel(QStringLiteral("図書登録番号\n(図書番号のバーコード)"), page));
    row->addWidget(return_);
    for (auto *c : {mode_, confirmReturn_}) {
        c->setFocusPolicy(Qt::NoFocus);
        row->addWidget(new QLabel(c->accessibleName(), page));
        row->addWidget(c);
        // Only the confirmation option is stored. The mode is read from its box at the moment of
        // the scan, so here it just needs the focus back in the return field.
        connect(c, &QComboBox::activated, this, [this] {
            desk_->options.confirmReturn = confirmReturn_->currentIndex() == 0;
            return_->setFocus();
        });
    }
    row->addStretch();
    layout->addLayout(row);

    panel_ = new QGroupBox(QStringLiteral("返却図書の確認"), page);
    auto *form = new QFormLayout(panel_);
    pName_ = shownField(QStringLiteral("貸出者名"), panel_);
    pSeito_ = shownField(QStringLiteral("運用番号"), panel_);
    auto *who = new QHBoxLayout;
    who->addWidget(pName_, 2);
    who->addWidget(pSeito_, 1);
    form->addRow(QStringLiteral("貸出者名"), who);
    pTitle_ = shownField(QStringLiteral("書　　名"), panel_);
    form->addRow(QStringLiteral("書　　名"), pTitle_);
    pBook_ = shownField(QStringLiteral("図書番号"), panel_);
    form->addRow(QStringLiteral("図書番号"), pBook_);
    pSeikyu_ = shownField(QStringLiteral("請求コード"), panel_);
    form->addRow(QStringLiteral("請求コード"), pSeikyu_);
    pPlace_ = shownField(QStringLiteral("保管場所"), panel_);
    form->addRow(QStringLiteral("保管場所"), pPlace_);
    pLent_ = shownField(QStringLiteral("貸出日"), panel_);
    form->addRow(QStringLiteral("貸出日"), pLent_);
    layout->addWidget(panel_);
    layout->addWidget(new QLabel(QStringLiteral("未返図書の確認"), page));
    remaining_ = listTable(QStringLiteral("未返図書の確認"), {QStringLiteral("登録番号"), QStringLiteral("書　　名"), QStringLiteral("返却予定日")}, page);
    layout->addWidget(remaining_);
    auto *check = new QGroupBox(QStringLiteral("貸出中かどうかの確認"), page);
    auto *checkRow = new QHBoxLayout(check);
    loanCheck_ = codeEdit(QStringLiteral("貸出中かどうかの確認"), 15, check);
    checkRow->addWidget(new QLabel(QStringLiteral("図書登録番号"), check));
    checkRow->addWidget(loanCheck_);
    checkRow->addStretch();
    layout->addWidget(check);
    return page;
}

// Builds the reservation page: a book first, then any number of patrons for it. The book field is
// also the memory of which copy is being reserved.
QWidget *TFgyoumu1::makeReservePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    resBook_ = codeEdit(QStringLiteral("図書番号"), 15, page);
    resTitle_ = shownField(QStringLiteral("書名"), page);
    auto *bookRow = new QHBoxLayout;
    bookRow->addWidget(resBook_);
    bookRow->addWidget(resTitle_, 2);
    form->addRow(QStringLiteral("図書番号"), bookRow);
    resPatron_ = codeEdit(QStringLiteral("利用者番号"), 13, page);
    resName_ = shownField(QStringLiteral("予約者"), page);
    auto *patronRow = new QHBoxLayout;
    patronRow->addWidget(resPatron_);
    patronRow->addWidget(resName_, 2);
    form->addRow(QStringLiteral("利用者番号"), patronRow);
    layout->addLayout(form);
    resList_ = listTable(QStringLiteral("予約一覧"), {QStringLiteral("予約日時"), QStringLiteral("利用者番号"),
                                                       QStringLiteral("予約者"), QStringLiteral("メモ")}, page);
    // Undoes the row selection and the edit lock of listTable() so that memos can be typed. The
    // other three columns stay locked through the item flags that fillReserveList() sets.
    resList_->setSelectionBehavior(QAbstractItemView::SelectItems);
    resList_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    memoColumnInHiragana(resList_, 3);
    resList_->setFocusPolicy(Qt::StrongFocus);
    connect(resList_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() != 3 || item->row() >= int(resRows_.size()))
            return;
        const auto r = resRows_[item->row()];
        // The row's own copy and number are the key, not the book field, because the queue also
        // lists reservations of other copies with the same ISBN.
        guarded(run_.prompter, [&] { reservations_.setMemo(r.bookId, r.number, item->text()); });
        // Refilling replaces the items, among them the one this signal is about, so it waits until
        // the signal has returned. It also runs after a failed save, and the cell then shows the
        // stored memo again.
        QTimer::singleShot(0, this, [this] { guarded(run_.prompter, [this] { fillReserveList(); }); });
    });
    layout->addWidget(resList_);
    return page;
}

// Builds the status page. Each kind of search only sets statusQuery_ and calls rerunStatus(), so
// the delete and update buttons can refresh the list without knowing how it was found.
QWidget *TFgyoumu1::makeStatusPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *modes = new QHBoxLayout;
    byPatron_ = new QRadioButton(QStringLiteral("利用者で検索"), page);
    byBook_ = new QRadioButton(QStringLiteral("図書で検索"), page);
    all_ = new QRadioButton(QStringLiteral("すべて表示する"), page);
    for (auto *r : {byPatron_, byBook_, all_}) {
        r->setFocusPolicy(Qt::NoFocus);
        modes->addWidget(r);
    }
    statusPatron_ = codeEdit(QStringLiteral("利用者番号"), 13, page);
    statusBook_ = codeEdit(QStringLiteral("図書番号"), 15, page);
    order_ = choice(QStringLiteral("選　択"), {QStringLiteral("利用者別日付順"), QStringLiteral("図書別日付順"), QStringLiteral("日付順")}, page);
    order_->setFocusPolicy(Qt::NoFocus);
    modes->addWidget(statusPatron_);
    modes->addWidget(statusBook_);
    modes->addWidget(order_);
    modes->addStretch();
    layout->addLayout(modes);
    // Changing the mode emits toggled twice, for the button going off and the one coming on. This
    // reads the state of the buttons instead of the signal's argument, so a second run gives the
    // same picture.
    const auto showMode = [this] {
        statusPatron_->setVisible(byPatron_->isChecked());
        statusBook_->setVisible(byBook_->isChecked());
        order_->setVisible(all_->isChecked());
        if (byPatron_->isChecked())
            statusPatron_->setFocus();
        if (byBook_->isChecked())
            statusBook_->setFocus();
    };
    const auto listAll = [this] {
        // The box index is cast directly, so its items have to stay in the order of
        // ReservationOrder: index 1, 図書別日付順, becomes ByBook.
        const auto order = ReservationOrder(order_->currentIndex());
        statusQuery_ = [this, order] { return reservations_.all(order); };
        rerunStatus();
    };
    connect(byPatron_, &QRadioButton::toggled, this, showMode);
    connect(byBook_, &QRadioButton::toggled, this, showMode);
    connect(all_, &QRadioButton::toggled, this, [this, showMode, listAll](bool on) {
        showMode();
        // Only switching this mode on queries the database; leaving it just changes which fields
        // are visible.
        if (on)
            guarded(run_.prompter, listAll);
    });
    connect(order_, &QComboBox::activated, this, [this, listAll] { guarded(run_.prompter, listAll); });
    statusPatron_->setVisible(false);
    statusBook_->setVisible(false);
    order_->setVisible(false);

    auto *buttons = new QHBoxLayout;
    statusDelete_ = button(QStringLiteral("予約削除"), page);
    auto *update = button(QStringLiteral("予約更新"), page);
    auto *exportButton = button(QStringLiteral("エクセル出力"), page);
    auto *print = button(QStringLiteral("印刷"), page);
    update->setToolTip(QStringLiteral("このボタンを押すと、\n前年度に予約したデータは新年度の生徒番号や生徒名に変わります。"));
    buttons->addWidget(statusDelete_);
    buttons->addWidget(update);
    buttons->addWidget(exportButton);
    buttons->addWidget(print);
    buttons->addStretch();
    layout->addLayout(buttons);
    statusList_ = listTable(QStringLiteral("予約状況"), {QStringLiteral("図書番号"), QStringLiteral("書名"), QStringLiteral("貸出中"),
                                                          QStringLiteral("返却予定日"), QStringLiteral("利用者番号"),
                                                          QStringLiteral("予約者"), QStringLiteral("予約日時")}, page);
    statusList_->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(statusList_);
    // The list as shown goes to the grid export; the grid itself stays hidden.
    statusExport_ = new TLibXGrid(page, &run_.prompter);
    statusExport_->setVisible(false);
    // Set once is enough: a QTableWidget keeps its model when it is refilled, so the export
    // follows the list.
    statusExport_->setSourceModel(statusList_->model());
    statusExport_->exporter().setWorkingFolder(run_.exportFolder);
    statusExport_->exportSettings().sheetName = QStringLiteral("予約状況");
    connect(exportButton, &QPushButton::clicked, this, guard(run_.prompter, [this] { statusExport_->CopyExcel(); }));
    connect(statusDelete_, &QPushButton::clicked, this, guard(run_.prompter, [this] {
                const int row = statusList_->currentRow();
                // currentRow() is -1 when no row is current, and the upper bound keeps the index
                // inside the rows of the last fill.
                if (row < 0 || row >= int(statusRows_.size()))
                    return;
                if (run_.prompter.ask(QStringLiteral("ポインタ行の貸出予約を解消してもいいですか。"), AskButtons::YesNo, Tone::Warning)
                    != Answer::Yes)
                    return;
                // This takes the copy and the patron but not the reservation number. A patron who
                // stands twice in the queue of one copy therefore loses both rows, whichever was
                // selected.
                reservations_.remove(statusRows_[row].bookId, statusRows_[row].nameId);
                rerunStatus();
            }));
    connect(print, &QPushButton::clicked, this, guard(run_.prompter, [this] {
                // Prints the rows as last listed, without a new query, so the paper matches the
                // screen.
                if (run_.reports)
                    run_.reports->present(reservationList(statusRows_, headrow::value(run_.dm.settings(),
                                                                                      QStringLiteral("meisyou")).toString()),
                                          this);
            }));
    connect(update, &QPushButton::clicked, this, guard(run_.prompter, [this] {
                if (run_.prompter.ask(QStringLiteral("前年度の生徒番号や生徒名を今年度に更新します。\n"
                                                     "他の場所で図書ソフトが動いていないことを確認して実行してください。"),
                                      AskButtons::YesNo, Tone::Warning)
                    != Answer::Yes)
                    return;
                reservations_.refreshPatrons();
                // The last search runs again with the code it was made with. As it matches the
                // numbers stored in the reservations, a search by an old operational number can
                // come back with fewer rows once these are renewed.
                rerunStatus();
            }));
    return page;
}

// Before the first search there is no stored query, and the list is simply emptied.
void TFgyoumu1::rerunStatus()
{
    fillStatus(statusQuery_ ? statusQuery_() : std::vector<Reservation>{});
}

// Rows and table are replaced together, since deleting and printing use statusRows_ by row number.
// The first row is selected at once, so the delete button has a current row without a click; an
// empty result leaves none.
void TFgyoumu1::fillStatus(const std::vector<Reservation> &rows)
{
    statusRows_ = rows;
    std::vector<QStringList> texts;
    for (const auto &r : rows)
        texts.push_back({sevenDigits(r.bookId), r.title, r.lent ? QStringLiteral("1") : QString(), dateText(r.due), r.seitoNo,
                         r.name, r.at.toString(QStringLiteral("yyyy/MM/dd HH:mm"))});
    fillTable(statusList_, texts);
    if (!rows.empty())
        statusList_->selectRow(0);
}

// Loads the queue of the copy whose number stands in the book field, so that field has to be set
// before this is called. Other copies of the title join in through the stored ISBN; without a copy
// the ISBN is empty.
void TFgyoumu1::fillReserveList()
{
    const qint64 id = bookNumber(resBook_->text());
    const auto copy = findCopy(run_.dm.data(), id);
    resRows_ = reservations_.forCopy(id, copy ? copy->isbn : QString());
    // Blocked until the function ends: each setItem() would otherwise emit itemChanged, and the
    // handler would write every memo back and schedule another refill.
    const QSignalBlocker block(resList_);
    resList_->setRowCount(int(resRows_.size()));
    for (int r = 0; r < int(resRows_.size()); ++r) {
        const auto &v = resRows_[r];
        const QStringList texts{v.at.toString(QStringLiteral("yyyy/MM/dd HH:mm")), v.seitoNo, v.name, v.memo};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (c != 3)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            resList_->setItem(r, c, item);
        }
    }
}

// Turns a scanned number or ISBN into one copy and makes it the current book of the page. The
// field is emptied first, so after an entry that names no copy it stays empty and
// enterReservePatron() refuses to go on.
void TFgyoumu1::enterReserveBook()
{
    const BookCode code = normaliseBook(resBook_->text(), BookField::Reserve, desk_->isbnAllowed);
    resBook_->clear();
    resTitle_->clear();
    if (code.kind == BookCode::Empty)
        return;
    std::optional<Copy> copy;
    if (code.kind == BookCode::Isbn) {
        copy = firstCopyByIsbn(run_.dm.data(), code.value);
        if (!copy) {
            run_.prompter.inform(deskmsg::isbnNotRegistered());
            return;
        }
    } else {
        copy = findCopy(run_.dm.data(), bookNumber(code.value));
    }
    if (!copy) {
        resList_->setRowCount(0);
        run_.prompter.inform(QStringLiteral("該当図書がありません。"));
        return;
    }
    // The field now holds the copy's number even if an ISBN was scanned. fillReserveList() and
    // enterReservePatron() both read it from here, so this has to come before the refill.
    resBook_->setText(sevenDigits(copy->id));
    resTitle_->setText(copy->title);
    fillReserveList();
    resPatron_->setFocus();
}

// Reserves the book in the book field for the scanned patron. Without a book, or with a code that
// is neither an operational nor a fixed number, it ends silently.
void TFgyoumu1::enterReservePatron()
{
    if (resBook_->text().isEmpty())
        return;
    const PatronCode code = normalisePatron(resPatron_->text());
    resPatron_->clear();
    if (code.kind != PatronCode::Operational && code.kind != PatronCode::Fixed)
        return;
    const auto patron = findPatron(run_.dm.data(), code);
    if (!patron) {
        run_.prompter.inform(QStringLiteral("該当する生徒はいません。"));
        return;
    }
    resName_->setText(patron->name);
    // With nullopt the ISBN to record comes from the copy itself. The false leaves the duplicate
    // check off, so the same patron can be put into a queue more than once.
    const auto result = reservations_.reserve(bookNumber(resBook_->text()), *patron, std::nullopt, false);
    if (result == Reservations::Result::Done) {
        run_.prompter.inform(QStringLiteral("予約が完了しました。"));
        resBook_->setFocus();
        // The number stays shown; the next scan replaces it instead of adding to it.
        resBook_->selectAll();
    } else {
        run_.prompter.inform(QStringLiteral("正常に予約が出来ませんでした。"));
    }
    // Runs after a failure too, so the table shows what is stored now.
    fillReserveList();
}

// Shows the desk's state, then moves the focus. The order matters because focusing the patron
// field comes back here: eventFilter() clears the patron and calls go(Next::Stay), which shows the
// emptied desk. Stay moves no focus, and that ends the recursion.
void TFgyoumu1::go(Next next)
{
    patron_->setText(desk_->patronField());
    seito_->setText(desk_->patron().seitoNo);
    name_->setText(desk_->patron().name);
    notice_->setText(desk_->notice());
    book_->setText(desk_->bookField());
    std::vector<QStringList> chosen;
    for (const auto &l : desk_->selection())
        chosen.push_back({sevenDigits(l.bookId), l.title});
    fillTable(selection_, chosen);
    fillTable(openLoans_, loanRows(desk_->openLoans()));
    switch (next) {
    case Next::Stay: break;
    case Next::PatronField: patron_->setFocus(); break;
    case Next::BookField: book_->setFocus(); break;
    case Next::ReturnField: return_->setFocus(); break;
    // A change of page goes through onPageChanged(), which can still turn it back and otherwise
    // sets the focus itself.
    case Next::ReturnPage: pages_->setCurrentIndex(1); break;
    case Next::LendingPage: pages_->setCurrentIndex(0); break;
    }
}

void TFgyoumu1::replayKept()
{
    // After the focus has settled in the patron field (which empties it).
    QTimer::singleShot(0, this, [this] {
        guarded(run_.prompter, [this] {
            // If another loan is already running, the scan is not taken out and stays kept for a
            // later replay.
            if (desk_->busy())
                return;
            if (const auto kept = desk_->takeKept()) {
                // The scan is put into the field before it is processed, so it is still there to
                // see if enterPatron() throws.
                patron_->setText(*kept);
                go(desk_->enterPatron(*kept));
            }
        });
    });
}

// The close button, Esc and the window's own close box all arrive here. The answer starts as true,
// so if the question itself fails with an error that guarded() catches, the window still closes.
void TFgyoumu1::reject()
{
    bool mayClose = true;
    guarded(run_.prompter, [&] { mayClose = desk_->mayClose(); });
    if (mayClose)
        QDialog::reject();
}

void TFgyoumu1::showLending()
{
    lendingList_->setVisible(true);
    returnList_->setVisible(false);
    // Called directly as well as through the event filter, because setFocus() brings no FocusIn
    // when the field already has the focus or the window is not active yet, as in the constructor.
    desk_->focusPatronField();
    go(Next::PatronField);
}

// Starts the page in return mode, so a loan cancellation chosen earlier does not carry over to the
// next visit.
void TFgyoumu1::showReturn()
{
    lendingList_->setVisible(false);
    returnList_->setVisible(true);
    mode_->setCurrentIndex(0);
    panel_->setTitle(QStringLiteral("返却図書の確認"));
    return_->setFocus();
}

// Runs after the tab has already changed, so currentPage_ remembers the last page that was
// accepted. Going from 0 to 2 while the desk refuses to leave sets the tab back to 0 and leaves
// currentPage_ at 0.
void TFgyoumu1::onPageChanged(int index)
{
    if (switching_)
        return;
    if (currentPage_ == 0 && index != 0 && !desk_->mayLeaveLending()) {
        // Setting the tab back emits currentChanged again; the flag makes that inner call return
        // at once, so the lending page is not restarted and keeps its patron.
        switching_ = true;
        pages_->setCurrentIndex(0);
        switching_ = false;
        // To the book field and not the patron field, where arriving would empty the selection
        // that was just kept.
        book_->setFocus();
        return;
    }
    currentPage_ = index;
    // Fields of both the lending and the return page are emptied, whichever page is being left, so
    // neither shows the previous patron when it is opened again.
    for (QLineEdit *e : {patron_, seito_, name_, book_, return_, pName_, pSeito_, pTitle_, pBook_, pSeikyu_, pPlace_, pLent_})
        e->clear();
    openLoans_->setRowCount(0);
    switch (index) {
    case 0: showLending(); break;
    case 1: showReturn(); break;
    default:
        lendingList_->setVisible(false);
        returnList_->setVisible(false);
        (index == 2 ? resBook_ : statusPatron_)->setFocus();
        break;
    }
}

// Asks for a range of dates and prints the loans or the returns within it. It does nothing without
// the range dialogs or the presenter, and a cancelled dialog prints nothing.
void TFgyoumu1::printDaily(bool lending)
{
    if (!run_.ranges || !run_.reports)
        return;
    auto &dlg = run_.ranges->date();
    dlg.setHeading(lending ? QStringLiteral("貸出日の範囲") : QStringLiteral("返却日の範囲"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The range comes back as text. One that does not fit this pattern gives an invalid QDate,
    // which is passed on to dailyList() unchecked.
    const QDate from = QDate::fromString(run_.ranges->RangeStart, QStringLiteral("yyyy/MM/dd"));
    const QDate to = QDate::fromString(run_.ranges->RangeEnd, QStringLiteral("yyyy/MM/dd"));
    const QString org = headrow::value(run_.dm.settings(), QStringLiteral("meisyou")).toString();
    run_.reports->present(dailyList(run_.dm.data(), org, lending, from, to), this);
}

// Handles two things the fields do not do themselves: starting a new patron, and F1 and F2 in the
// book field. The focus event is still passed on, so the field gets its cursor as usual.
bool TFgyoumu1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == patron_ && event->type() == QEvent::FocusIn) {
        // Arriving at the patron field starts a new patron: the selection is emptied.
        if (!desk_->busy())
            guarded(run_.prompter, [this] {
                desk_->focusPatronField();
                go(Next::Stay);
            });
    }
    if (watched == book_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F1) {
            // Going through the button keeps its enabled state and its guard in force for the key
            // as well.
            execute_->click();
            return true;
        }
        if (key == Qt::Key_F2) {
            cancel_->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() both end in done(), so the options are written and the selection is let go
// however the dialog ends. An error caught by guarded() does not keep the window open.
void TFgyoumu1::done(int result)
{
    guarded(run_.prompter, [this] { desk_->close(); });
    QDialog::done(result);
}

// Makes the window available under its name. Each opening builds a new one on the stack and exec()
// blocks until it closes, so its desk is gone when the call returns; run has to live that long
// because the window keeps a reference to it.
void registerCirculationWindows()
{
    WindowRegistry::instance().add(QStringLiteral("TFgyoumu1"), [](QWidget *parent, RunContext &run) {
        TFgyoumu1 window(run, parent);
        window.exec();
    });
}

}  // namespace soramiru
