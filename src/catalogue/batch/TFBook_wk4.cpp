/*
 * Lets the user replace one code by another in the books of a number range. The constructor lays
 * out four radio buttons for the kind of code, the range, the old and new codes and the two
 * buttons. Nothing is checked here: convert() collects the raw texts and the chosen kind, and
 * batch::convertCodes gets them together with the prompter.
 */
#include "catalogue/batch/TFBook_wk4.h"

#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/RunContext.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {
namespace {

// Limits the length but not the characters, so convert() passes on whatever was typed.
QLineEdit *numberEdit(const QString &caption, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setAccessibleName(caption);
    e->setMaxLength(maxLength);
    e->setFixedWidth(110);
    e->setAlignment(Qt::AlignRight);
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

}  // namespace

TFBook_wk4::TFBook_wk4(RunContext &run, QWidget *parent) : QDialog(parent), ctx_(run)
{
    setWindowTitle(QStringLiteral(u"コード一括変更"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(windowTitle(), this);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    heading->setFont(big);
    layout->addWidget(heading);

    auto *kinds = new QGroupBox(QStringLiteral(u"選択"), this);
    auto *kindLayout = new QHBoxLayout(kinds);
    auto *group = new QButtonGroup(this);
    const QString captions[4] = {QStringLiteral(u"NDC分類コード"), QStringLiteral(u"保管場所コード"),
                                 QStringLiteral(u"購入財源コード"), QStringLiteral(u"受入先コード")};
    // The loop index serves as array position, button id and, in kind(), as the CodeKind value, so
    // the captions must stay in the order of that enum. The third button, for example, has index 2
    // and is read back as CodeKind(2).
    for (int i = 0; i < 4; ++i) {
        kinds_[i] = new QRadioButton(captions[i], kinds);
        kinds_[i]->setAccessibleName(captions[i]);
        group->addButton(kinds_[i], i);
        kindLayout->addWidget(kinds_[i]);
    }
    layout->addWidget(kinds);

    auto *numbers = new QGroupBox(QStringLiteral(u"登録番号"), this);
    auto *numberRow = new QHBoxLayout(numbers);
    from_ = numberEdit(QStringLiteral(u"登録番号 から"), 15, numbers);
    to_ = numberEdit(QStringLiteral(u"登録番号 まで"), 15, numbers);
    numberRow->addWidget(from_);
    numberRow->addWidget(new QLabel(QStringLiteral(u"から"), numbers));
    numberRow->addWidget(to_);
    numberRow->addWidget(new QLabel(QStringLiteral(u"まで"), numbers));
    numberRow->addStretch();
    layout->addWidget(numbers);

    auto *codes = new QHBoxLayout;
    oldCode_ = numberEdit(QStringLiteral(u"変換前のコード"), 10, this);
    newCode_ = numberEdit(QStringLiteral(u"変換後のコード"), 10, this);
    auto *oldColumn = new QVBoxLayout;
    oldColumn->addWidget(new QLabel(oldCode_->accessibleName(), this));
    oldColumn->addWidget(oldCode_);
    auto *newColumn = new QVBoxLayout;
    newColumn->addWidget(new QLabel(newCode_->accessibleName(), this));
    newColumn->addWidget(newCode_);
    codes->addLayout(oldColumn);
    auto *arrow = new QLabel(QStringLiteral(u"⇒"), this);
    arrow->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    codes->addWidget(arrow);
    codes->addLayout(newColumn);
    codes->addStretch();
    layout->addLayout(codes);

    run_ = new QPushButton(QStringLiteral(u"変換実行"), this);
    close_ = new QPushButton(QStringLiteral(u"閉じる"), this);
    for (auto *b : {run_, close_}) {
        // In a QDialog an auto-default button is pressed by Enter in a line edit, which would
        // start the conversion while Enter is meant to step through the fields.
        b->setAutoDefault(false);
        b->setMinimumSize(110, 32);
    }
    connect(run_, &QPushButton::clicked, this, guard(ctx_.prompter, [this] { convert(); }));
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    // The dialog always takes the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Enter walks through the four inputs in this order and goes from the last one to the run
    // button.
    EnterOrder::install(this, {from_, to_, oldCode_, newCode_})->setAfterLast(run_);
    kinds_[0]->setFocus();
}

TFBook_wk4::~TFBook_wk4() = default;

// The constructor focuses the first button but checks none, so this gives None until the user
// picks a kind.
batch::CodeKind TFBook_wk4::kind() const
{
    for (int i = 0; i < 4; ++i)
        if (kinds_[i]->isChecked())
            return batch::CodeKind(i);
    return batch::CodeKind::None;
}

void TFBook_wk4::convert()
{
    // The kind may be None and the texts may be empty; they are passed on as they are.
    batch::convertCodes(ctx_.dm.data(), {kind(), from_->text(), to_->text(), oldCode_->text(), newCode_->text()},
                        ctx_.prompter);
}

}  // namespace soramiru
