/*
 * Shows the waiting reservation requests in a modal dialog and hands the librarian's choice, as a
 * row number, to the RequestDesk it owns. The desk's lines are the data; fill() copies them into
 * the table in the same order, so a table row and a desk line share one index. Opening refreshes
 * the desk and then fills the table, while accepting or declining acts on the desk and fills it
 * again.
 */
#include "opac/TFyoyakuReq.h"

#include "circulation/Codes.h"
#include "circulation/DeskDialogs.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace soramiru {

TFyoyakuReq::TFyoyakuReq(Database &data, Prompter &prompter, QWidget *parent)
    : QDialog(parent), prompter_(prompter), desk_(data, prompter)
{
    setWindowTitle(QStringLiteral("予約リクエスト"));
    auto *layout = new QVBoxLayout(this);
    count_ = new QLabel(this);
    layout->addWidget(count_);
    list_ = new QTableWidget(0, 6, this);
    list_->setAccessibleName(QStringLiteral("待っているリクエスト"));
    list_->setHorizontalHeaderLabels({QStringLiteral("依頼日時"), QStringLiteral("図書番号"), QStringLiteral("書名"),
                                      QStringLiteral("入力された番号"), QStringLiteral("利用者"), QStringLiteral("所属")});
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(list_);
    auto *buttons = new QHBoxLayout;
    accept_ = new QPushButton(QStringLiteral("受付"), this);
    decline_ = new QPushButton(QStringLiteral("お断り"), this);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    accept_->setToolTip(QStringLiteral("選んだリクエストを予約にします"));
    decline_->setToolTip(QStringLiteral("選んだリクエストを予約にせずに終えます"));
    for (auto *b : {accept_, decline_, close}) {
        b->setAccessibleName(b->text());
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Index 2 is the close button's place, so the gap falls between the two actions and closing.
    buttons->insertStretch(2);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The desk takes a bare row number, so the table is filled again at once; an outdated table
    // would point the next click at another line.
    connect(accept_, &QPushButton::clicked, this, guard(prompter_, [this] {
                desk_.accept(list_->currentRow());
                fill();
            }));
    connect(decline_, &QPushButton::clicked, this, guard(prompter_, [this] {
                desk_.decline(list_->currentRow());
                fill();
            }));
    // A current row can outlast its selection, as when a click with Ctrl clears it, so both are
    // checked before the buttons are enabled.
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool chosen = list_->currentRow() >= 0 && !list_->selectedItems().isEmpty();
        accept_->setEnabled(chosen);
        decline_->setEnabled(chosen);
    });
    // A failed first read is told through the prompter, and the dialog can still come up.
    guarded(prompter_, [this] {
        desk_.refresh();
        fill();
    });
    resize(900, 480);
}

void TFyoyakuReq::fill()
{
    std::vector<QStringList> rows;
    // For a number nobody has, patron is empty: the row then shows noMatch() in its place, and the
    // number as typed stays visible beside it.
    for (const opac::RequestLine &l : desk_.lines())
        rows.push_back({l.askedAt.toString(QStringLiteral("yyyy/MM/dd HH:mm")), circulation::sevenDigits(l.bookId), l.title,
                        l.cardNo,
                        l.patron ? l.patron->name + QStringLiteral("（") + l.patron->seitoNo + QStringLiteral("）")
                                 : opac::RequestDesk::noMatch(),
                        l.className});
    circulation::fillTable(list_, rows);
    count_->setText(rows.empty() ? QStringLiteral("待っているリクエストはありません。")
                                 : QStringLiteral("待っているリクエスト：%1件").arg(rows.size()));
    if (!rows.empty())
        list_->selectRow(0);
    accept_->setEnabled(!rows.empty());
    decline_->setEnabled(!rows.empty());
}

namespace opac {

void registerRequestWindow()
{
    // exec() blocks until the dialog closes, which is what lets it live on the stack.
    WindowRegistry::instance().add(QStringLiteral("TFyoyakuReq"), [](QWidget *parent, RunContext &run) {
        TFyoyakuReq window(run.dm.data(), run.prompter, parent);
        window.exec();
    });
}

}  // namespace opac

}  // namespace soramiru
