/*
 * Asks for two operational numbers and hands them, as they stand, to patrons::deletePatrons
 * together with the prompter. The inputs start empty and are not stored afterwards. Only ok starts
 * a deletion; the close button just rejects the dialog.
 */
#include "patrons/batch/TFName_wk2.h"

#include "controls/range/TSetRenge0.h"
#include "core/db/DbError.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/ui/Prompter.h"
#include "patrons/batch/PatronDeletion.h"
#include "patrons/batch/PatronRange.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

TFName_wk2::TFName_wk2(TDM &dm, Prompter &prompter, QWidget *parent) : QDialog(parent), dm_(dm), prompter_(prompter)
{
    setWindowTitle(QStringLiteral(u"利用者の削除"));
    auto *box = new QGroupBox(QStringLiteral(u"削除範囲の指定"), this);
    const auto edit = [box](const QString &caption) {
        auto *e = new TLibEdit(box);
        e->setMaxLength(5);
        e->setFixedWidth(80);
        e->setAccessibleName(caption);
        // Only a whole number is rewritten; anything else stays for OK to refuse.
        e->setExitRewrite([](const QString &text) {
            // normaliseRange alone would turn a mistyped end into "00000", which looks like a real
            // number. Here "123" becomes "00123", while "abc" stays "abc".
            return rangeNumber(text.trimmed()) ? patrons::normaliseRange(text) : text;
        });
        return e;
    };
    from_ = edit(QStringLiteral(u"開始番号"));
    to_ = edit(QStringLiteral(u"終了番号"));
    auto *range = new QHBoxLayout(box);
    range->addWidget(from_);
    range->addWidget(new QLabel(QStringLiteral(u"～"), box));
    range->addWidget(to_);
    range->addStretch();

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    close_ = new QPushButton(QStringLiteral(u"閉じる"), this);
    // Keeps Enter from pressing this button merely because it has the focus.
    close_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &TFName_wk2::ok);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(new QLabel(QStringLiteral(u"（生徒番号の例: 1年1組を全員削除する場合)\n10101 ～ 10199"), this));
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    EnterOrder::install(this, {from_, to_})->setAfterLast(ok_);
    from_->setFocus();
}

TFName_wk2::~TFName_wk2() = default;

void TFName_wk2::ok()
{
    try {
        // Nothing is tested before this call, so the checks and the question have to take place
        // inside it, before it deletes.
        patrons::deletePatrons(dm_.data(), from_->text(), to_->text(), prompter_);
    } catch (const DbError &e) {
        prompter_.warn(e.message());
    }
    // Reached after a DbError too, so another attempt means opening the dialog again.
    accept();
}

}  // namespace soramiru
