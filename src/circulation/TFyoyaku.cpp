/*
 * Runs a small dialog that lists the reservations for one copy, adds one when a patron code is
 * entered and removes the selected one. The constructor looks up the copy once and keeps its ISBN,
 * which fill passes on together with the book number. Both adding and removing end in fill, which
 * reads the list afresh, so rows_ and the visible table stay in step. Row numbers taken before a
 * fill mean nothing after it.
 */
#include "circulation/TFyoyaku.h"

#include "circulation/DeskDialogs.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace soramiru {

using namespace circulation;

// A book number that matches no copy still opens the dialog, with an empty title and a null ISBN;
// the number itself is shown either way.
TFyoyaku::TFyoyaku(Database &data, Prompter &prompter, qint64 bookId, QWidget *parent)
    : QDialog(parent), data_(data), prompter_(prompter), reservations_(data), bookId_(bookId)
{
    setWindowTitle(QStringLiteral("貸出予約"));
    const auto copy = findCopy(data_, bookId);
    isbn_ = copy ? copy->isbn : QString();
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto shown = [this](const QString &caption, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setAccessibleName(caption);
        e->setReadOnly(true);
        // Keeps Tab and mouse clicks from moving the focus into a display field, so the code field
        // keeps it.
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    form->addRow(QStringLiteral("書　　名"), shown(QStringLiteral("書　　名"), copy ? copy->title : QString()));
    form->addRow(QStringLiteral("図書番号"), shown(QStringLiteral("図書番号"), sevenDigits(bookId)));
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("既に予約している人"), this));
    list_ = new QTableWidget(0, 3, this);
    list_->setAccessibleName(QStringLiteral("既に予約している人"));
    list_->setHorizontalHeaderLabels({QStringLiteral("予約日時"), QStringLiteral("利用者番号"), QStringLiteral("名　　前")});
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list_);
    auto *entry = new QFormLayout;
    code_ = new QLineEdit(this);
    code_->setAccessibleName(QStringLiteral("予約したい人のコード入力"));
    code_->setMaxLength(13);
    // Turns the input method off for this field, so keystrokes arrive as plain characters instead
    // of waiting in a kana conversion.
    code_->setAttribute(Qt::WA_InputMethodEnabled, false);
    entry->addRow(QStringLiteral("予約したい人のコード入力"), code_);
    name_ = shown(QStringLiteral("名　　前"), {});
    seito_ = shown(QStringLiteral("利用者番号"), {});
    entry->addRow(QStringLiteral("名　　前"), name_);
    entry->addRow(QStringLiteral("利用者番号"), seito_);
    layout->addLayout(entry);
    auto *buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("予約の取消"), this);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    for (auto *b : {cancel_, close}) {
        // Push buttons in a QDialog are auto-default, so Enter in the code field could press one
        // of them. Enter is meant for the handler installed further down.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancel_, &QPushButton::clicked, this, guard(prompter_, [this] {
                const int row = list_->currentRow();
                // currentRow is -1 while nothing is selected. The upper bound protects the access
                // to rows_, which is indexed by table row.
                if (row < 0 || row >= int(rows_.size()))
                    return;
                if (prompter_.ask(QStringLiteral("ポインタ行の貸出予約を解消してもいいですか"), AskButtons::YesNo, Tone::Warning)
                    != Answer::Yes)
                    return;
                // The key comes from the stored record, both book number and patron, and not from
                // the text in the table, which shows neither NAME_ID nor book number.
                reservations_.remove(rows_[row].bookId, rows_[row].nameId);
                fill();
            }));
    auto *enter = EnterOrder::install(this, {code_});
    // Entering a code does its work here and answers false in every case, whether a patron was
    // found or not.
    enter->setBeforeLeave(code_, [this] {
        guarded(prompter_, [this] { enterCode(); });
        return false;
    });
    fill();
    code_->setFocus();
    resize(520, 420);
}

// Replaces rows_ first and builds the table texts from it in the same order, so table row 2 is
// rows_[2]. The cancel button depends on this.
void TFyoyaku::fill()
{
    rows_ = reservations_.forCopy(bookId_, isbn_);
    std::vector<QStringList> texts;
    for (const auto &r : rows_)
        texts.push_back({r.at.toString(QStringLiteral("yyyy/MM/dd HH:mm")), r.seitoNo, r.name});
    fillTable(list_, texts);
}

// Turns the typed code into a patron and tries to reserve the copy. The field is emptied after the
// code is read but before any check, so a rejected code never has to be deleted by hand.
void TFyoyaku::enterCode()
{
    const PatronCode code = normalisePatron(code_->text());
    code_->clear();
    // Any other kind of code is dropped without a message, before the database is asked.
    if (code.kind != PatronCode::Operational && code.kind != PatronCode::Fixed)
        return;
    const auto patron = findPatron(data_, code);
    if (!patron) {
        prompter_.inform(QStringLiteral("該当する生徒はいません。"));
        return;
    }
    // Filled before the attempt, so the name stands beside the message even when the patron
    // already has a reservation or the attempt fails.
    name_->setText(patron->name);
    seito_->setText(patron->seitoNo);
    switch (reservations_.reserve(bookId_, *patron, std::nullopt, true)) {
    case Reservations::Result::AlreadyReserved: prompter_.inform(QStringLiteral("既に予約しています。")); break;
    case Reservations::Result::Done: prompter_.inform(QStringLiteral("予約が完了しました。")); break;
    case Reservations::Result::Failed: prompter_.inform(QStringLiteral("正常に予約が出来ませんでした。")); break;
    }
    // Also reached after AlreadyReserved and Failed, so the list shows the current state whatever
    // the result.
    fill();
}

}  // namespace soramiru
