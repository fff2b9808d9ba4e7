/*
 * Shows ten percentage boxes for classes 0 to 9 with a running total, and accepts the figures once
 * they add up to 100. The constructor fills the boxes from the given targets and keeps them in
 * shares_ in class order; showSum, accept and targets read the values back from there. Nothing is
 * saved here: the edited values leave through targets().
 */
#include "ledgers/collection/TargetDialog.h"

#include "core/ui/Prompter.h"
#include "core/widgets/EnterOrder.h"
#include "ledgers/collection/CollectionFigures.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace soramiru {

using namespace ledgers::collection;

TargetDialog::TargetDialog(SchoolKind kind, const Targets &targets, Prompter &prompter, QWidget *parent)
    : QDialog(parent), kind_(kind), prompter_(prompter)
{
    setWindowTitle(QStringLiteral(u"目標の編集"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(schoolKindName(kind) + QStringLiteral(u"　0～9類の蔵書に対する割合（％）"), this));
    auto *form = new QFormLayout;
    QList<QWidget *> order;
    for (int i = 0; i < 10; ++i) {
        auto *box = new QDoubleSpinBox(this);
        box->setRange(0, 100);
        box->setDecimals(1);
        box->setValue(targets[size_t(i)]);
        box->setAccessibleName(className(i));
        // Connected after setValue, because showSum writes to sum_, which is still null while the
        // boxes are being built.
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { showSum(); });
        form->addRow(className(i), box);
        shares_[size_t(i)] = box;
        order << box;
    }
    layout->addLayout(form);
    sum_ = new QLabel(this);
    layout->addWidget(sum_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *reset = buttons->addButton(QStringLiteral(u"標準に戻す(&R)"), QDialogButtonBox::ResetRole);
    // accept is virtual, so OK runs the total check in TargetDialog::accept, not the base version.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, [this] {
        const Targets d = defaultTargets(kind_);
        for (int i = 0; i < 10; ++i)
            shares_[size_t(i)]->setValue(d[size_t(i)]);
    });
    layout->addWidget(buttons);
    EnterOrder::install(this, order)->setAfterLast(buttons->button(QDialogButtonBox::Ok));
    showSum();
}

Targets TargetDialog::targets() const
{
    Targets t{};
    for (int i = 0; i < 10; ++i)
        t[size_t(i)] = shares_[size_t(i)]->value();
    return t;
}

void TargetDialog::showSum()
{
    double sum = 0;
    for (const QDoubleSpinBox *b : shares_)
        sum += b->value();
    sum_->setText(QStringLiteral(u"合計 %1 ％").arg(sum, 0, 'f', 1));
}

void TargetDialog::accept()
{
    double sum = 0;
    for (const QDoubleSpinBox *b : shares_)
        sum += b->value();
    // The boxes hold one decimal, so the nearest wrong total, 99.9, is off by 0.1 and refused,
    // while the tiny rounding error of adding ten doubles passes.
    if (std::abs(sum - 100.0) > 0.05) {
        prompter_.warn(QStringLiteral(u"目標の合計が100％になっていません。"));
        return;
    }
    QDialog::accept();
}

}  // namespace soramiru
