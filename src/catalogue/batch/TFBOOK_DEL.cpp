/*
 * Builds the range deletion dialog and hands its inputs to batch::RangeDeletion, which checks,
 * asks and deletes. The constructor wires everything: leaving the start input copies its text over
 * the end input, so the end is to be typed after the start. The run button leads to execute(), the
 * cancel button to reject().
 */
#include "catalogue/batch/TFBOOK_DEL.h"

#include "catalogue/batch/BookBatch.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/RunContext.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {

TFBOOK_DEL::TFBOOK_DEL(RunContext &run, QWidget *parent) : QDialog(parent), ctx_(run)
{
    setWindowTitle(QStringLiteral(u"図書の削除"));
    auto *layout = new QVBoxLayout(this);

    auto *rangeBox = new QGroupBox(QStringLiteral(u"削除範囲の指定"), this);
    // The caption is stored as the accessible name and read back for the visible label, so the two
    // cannot differ.
    const auto edit = [rangeBox](const QString &caption) {
        auto *e = new TLibEdit(rangeBox);
        // Fifteen digits always fit a qint64.
        e->setMaxLength(15);
        e->setFixedWidth(140);
        e->setAccessibleName(caption);
        return e;
    };
    from_ = edit(QStringLiteral(u"開始番号"));
    to_ = edit(QStringLiteral(u"終了番号"));
    auto *range = new QHBoxLayout(rangeBox);
    range->addWidget(new QLabel(from_->accessibleName(), rangeBox));
    range->addWidget(from_);
    range->addWidget(new QLabel(QStringLiteral(u"～"), rangeBox));
    range->addWidget(new QLabel(to_->accessibleName(), rangeBox));
    range->addWidget(to_);
    range->addStretch();
    layout->addWidget(rangeBox);
    // Leaving the start offers the same number as the end: one book is the usual case.
    connect(from_, &TLibEdit::exited, this, [this] { to_->setText(from_->text()); });

    auto *choice = new QGroupBox(QStringLiteral(u"選択"), this);
    auto *choiceLayout = new QVBoxLayout(choice);
    all_ = new QRadioButton(QStringLiteral(u"指定範囲をすべて削除"), choice);
    discarded_ = new QRadioButton(QStringLiteral(u"指定した範囲の廃棄図書のみを削除"), choice);
    // The narrower deletion is preselected. Both buttons share one parent, so Qt keeps them
    // exclusive and execute() need only read this one.
    discarded_->setChecked(true);
    choiceLayout->addWidget(all_);
    choiceLayout->addWidget(discarded_);
    layout->addWidget(choice);
    auto *note = new QLabel(batch::keptHistoryNote(), this);
    note->setStyleSheet(QStringLiteral("color: #c00000;"));
    layout->addWidget(note);

    run_ = new QPushButton(QStringLiteral(u"実　　行"), this);
    cancel_ = new QPushButton(QStringLiteral(u"キャンセル"), this);
    for (auto *b : {run_, cancel_}) {
        // In a QDialog an auto-default button can be clicked by Enter in an input; here Enter has
        // to step through the inputs instead.
        b->setAutoDefault(false);
        b->setMinimumSize(110, 32);
    }
    connect(run_, &QPushButton::clicked, this, [this] { execute(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    EnterOrder::install(this, {from_, to_})->setAfterLast(run_);
    from_->setFocus();
}

TFBOOK_DEL::~TFBOOK_DEL() = default;

void TFBOOK_DEL::execute()
{
    guarded(ctx_.prompter, [this] {
        // The texts go over as typed, since run() does the checking and tells the user about a
        // refusal.
        batch::RangeDeletion(ctx_.dm.data(), ctx_.prompter).run(from_->text(), to_->text(), discarded_->isChecked());
    });
    // Stands outside the guarded block and ignores the outcome, so an accepted dialog does not
    // mean that books were deleted.
    accept();
}

}  // namespace soramiru
