/*
 * Builds the desk's dialogs and the tables inside them. Each dialog answers through accept or
 * reject, and the borrower chooser also through the row that is current when it closes. In both
 * list dialogs a table row has the same index as the entry in the vector kept beside it, and that
 * index leads from a cell back to its book or reservation, so sorting the table alone would break
 * the link. The reservation list loads its rows on construction and writes a memo when its cell
 * changes, so closing without lending does not undo memo edits.
 */
#include "circulation/DeskDialogs.h"

#include "circulation/DeskReports.h"
#include "core/db/Query.h"
#include "reports/ReportPresenter.h"
#include "core/widgets/Guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace soramiru::circulation {

// The table's column count is fixed by its headings: surplus texts in a row are dropped, and a
// shorter row leaves its last cells without an item. Old items at the same place are replaced, so
// the table can be filled again.
void fillTable(QTableWidget *table, const std::vector<QStringList> &rows)
{
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[r].size() && c < table->columnCount(); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table->setItem(r, c, item);
        }
}

namespace {

// Starts with no rows and one column per heading. Columns follow their contents and the last one
// takes the remaining width; the parent owns the table.
QTableWidget *makeTable(const QStringList &heads, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(heads.size()), parent);
    t->setHorizontalHeaderLabels(heads);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

}  // namespace

namespace {

// Keeps the standard editor, so loading and storing the cell text stay with the base class, and
// changes only its input method settings and accessible name.
class MemoDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor->setAccessibleName(QStringLiteral("メモ"));
        editor->setAttribute(Qt::WA_InputMethodEnabled, true);
        editor->setInputMethodHints(Qt::ImhNone);
        return editor;
    }
};

}  // namespace

void memoColumnInHiragana(QTableWidget *table, int column)
{
    // The view does not take ownership of a delegate, so the table is made its parent and deletes
    // it.
    table->setItemDelegateForColumn(column, new MemoDelegate(table));
}

Tkakunin::Tkakunin(const QString &text, const QColor &background, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("貸出確認"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    // Child widgets inherit this palette, so the colour also lies behind the message label.
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    message_ = new QLabel(text, this);
    QFont big = message_->font();
    big.setPointSize(24);
    big.setBold(true);
    message_->setFont(big);
    message_->setAlignment(Qt::AlignCenter);
    message_->setMinimumSize(520, 180);
    layout->addWidget(message_);
    // Focus sits on an input nobody sees, so the reader's or the keyboard's "y" closes.
    key_ = new QLineEdit(this);
    key_->setAccessibleName(QStringLiteral("はい"));
    key_->setFixedSize(1, 1);
    // A plain "y" from the keyboard, never a character being composed.
    key_->setAttribute(Qt::WA_InputMethodEnabled, false);
    key_->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    layout->addWidget(key_);
    // Text without a "y" is wiped at once, so stray input does not pile up. Typing "1" calls
    // clear(), which brings one more call with empty text; clearing an empty field emits nothing,
    // so it ends there. Upper case "Y" counts too.
    connect(key_, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.contains(u'y', Qt::CaseInsensitive))
            accept();
        else
            key_->clear();
    });
    auto *yes = new QPushButton(QStringLiteral("はい(&Y)"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in the hidden input
    // would then press this one and close the window without a "y".
    yes->setAutoDefault(false);
    layout->addWidget(yes, 0, Qt::AlignHCenter);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    key_->setFocus();
}

TFhenkyaku2::TFhenkyaku2(const std::vector<Borrower> &borrowers, QWidget *parent)
    : QDialog(parent), borrowers_(borrowers)
{
    setWindowTitle(QStringLiteral("貸出者リスト"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("同一の図書を借りている人の一覧です。"), this));
    layout->addWidget(new QLabel(QStringLiteral("返却者を選択して「OK」ボタンまたは、ダブルクリックをしてください。"), this));
    list_ = makeTable({QStringLiteral("運用番号"), QStringLiteral("氏名")}, this);
    list_->setAccessibleName(QStringLiteral("貸出者"));
    std::vector<QStringList> rows;
    for (const auto &b : borrowers_)
        rows.push_back({b.seitoNo, b.name});
    fillTable(list_, rows);
    // The first borrower is current from the start, so OK gives a result without a click. With no
    // borrowers this does nothing and chosen() returns nullopt.
    list_->selectRow(0);
    layout->addWidget(list_);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    resize(420, 300);
}

// Looks only at the current row, not at how the dialog ended. After a cancel it still returns a
// book number, so the caller has to check the dialog's result first.
std::optional<qint64> TFhenkyaku2::chosen() const
{
    const int row = list_->currentRow();
    if (row < 0 || row >= int(borrowers_.size()))
        return std::nullopt;
    return borrowers_[row].bookId;
}

// The database and prompter are held by reference and must outlive the dialog; so must the
// presenter, whose pointer the print handlers capture.
TFgyoumu1_W2::TFgyoumu1_W2(Database &data, Prompter &prompter, qint64 bookId, const QString &isbn, bool lendingMode,
                           report::ReportPresenter *reports, QWidget *parent)
    : QDialog(parent), data_(data), prompter_(prompter), bookId_(bookId), isbn_(isbn)
{
    setWindowTitle(QStringLiteral("貸出予約一覧"));
    auto *layout = new QVBoxLayout(this);
    Query title(data_, QStringLiteral("SELECT syomei2 FROM BOOK WHERE BOOK_ID = :PM1"));
    title.bind(QStringLiteral("PM1"), bookId).exec();
    // A book number without a record leaves the title empty, and the dialog still opens.
    title_ = title.next() ? title.text(QStringLiteral("syomei2")) : QString();
    auto *titleLabel = new QLabel(title_, this);
    titleLabel->setStyleSheet(QStringLiteral("background: #ffff80; font-weight: bold; padding: 4px"));
    layout->addWidget(titleLabel);
    layout->addWidget(new QLabel(QStringLiteral("貸出予約一覧"), this));
    list_ = makeTable({QStringLiteral("予約日時"), QStringLiteral("利用者番号"), QStringLiteral("氏名"), QStringLiteral("メモ")}, this);
    list_->setAccessibleName(QStringLiteral("貸出予約一覧"));
    // Replaces the whole-row selection set by makeTable, so that a single memo cell can be picked.
    list_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // These triggers include a change of the current cell, so moving onto a memo opens its editor
    // directly. The other columns stay closed because fill() removes their editable flag.
    list_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    memoColumnInHiragana(list_, 3);
    layout->addWidget(list_);
    fill();
    // Connected after fill(), so loading the list does not count as editing. The memo is stored
    // under the row's own book and number, not under bookId_, since the list is fetched by ISBN as
    // well.
    connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() != 3 || item->row() >= int(rows_.size()))
            return;
        const auto &r = rows_[item->row()];
        guarded(prompter_, [&] { Reservations(data_).setMemo(r.bookId, r.number, item->text()); });
    });
    auto *note = new QLabel(QStringLiteral("この予約の有無や順位に拘わらず、貸出をする場合は、”貸出”ボタンを押してください。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    lend_ = new QPushButton(QStringLiteral("貸出する"), this);
    close_ = new QPushButton(QStringLiteral("閉じる"), this);
    auto *printList = new QPushButton(QStringLiteral("リスト印刷"), this);
    auto *printNotice = new QPushButton(QStringLiteral("予約表の印刷"), this);
    auto *withTitle = new QComboBox(this);
    withTitle->setAccessibleName(QStringLiteral("書名の印刷"));
    withTitle->addItems({QStringLiteral("する"), QStringLiteral("しない")});
    buttons->addWidget(printList);
    buttons->addWidget(printNotice);
    buttons->addWidget(new QLabel(QStringLiteral("書名の印刷"), this));
    buttons->addWidget(withTitle);
    printList->setAutoDefault(false);
    printNotice->setAutoDefault(false);
    // Without a presenter both print buttons stay disabled, which also keeps their handlers from
    // using the null pointer.
    printList->setEnabled(reports != nullptr);
    printNotice->setEnabled(reports != nullptr);
    connect(printList, &QPushButton::clicked, this, guard(prompter_, [this, reports] {
                reports->present(queueList(rows_, title_), this);
                // Goes back to the memo of the first reservation. That row is then also the one
                // the notice button prints.
                list_->setCurrentCell(0, 3);
            }));
    connect(printNotice, &QPushButton::clicked, this, guard(prompter_, [this, reports, withTitle] {
                // The notice is for the current row only; with no current row the click does
                // nothing. Choice 0 of the combo box prints the title.
                const int row = list_->currentRow();
                if (row >= 0 && row < int(rows_.size()))
                    reports->present(reservationNotice(rows_[row], title_, withTitle->currentIndex() == 0), this);
            }));
    for (auto *b : {lend_, close_}) {
        // With auto-default off for all four buttons, Enter in the dialog presses none of them, so
        // it can neither lend nor close by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // In information mode the lend button is hidden, leaving no button that accepts.
    lend_->setVisible(lendingMode);
    note->setVisible(lendingMode);
    connect(lend_, &QPushButton::clicked, this, &QDialog::accept);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 360);
}

void TFgyoumu1_W2::fill()
{
    rows_ = Reservations(data_).forCopy(bookId_, isbn_);
    // setItem emits itemChanged, which would write every loaded memo straight back to the database
    // if fill() ran once the handler is connected.
    const QSignalBlocker block(list_);
    list_->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const auto &v = rows_[r];
        const QStringList texts{v.at.toString(QStringLiteral("yyyy/MM/dd HH:mm")), v.currentSeitoNo, v.name, v.memo};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (c != 3)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            list_->setItem(r, c, item);
        }
    }
}

}  // namespace soramiru::circulation
