/*
 * Shows two five-character inputs, fills them from the stored label settings and turns them into a
 * class list report for the preview. The settings are read in the constructor and the range is
 * written back once when the dialog finishes, whether or not a report was run. A DbError in
 * loading, running or saving ends as a warning.
 */
#include "patrons/batch/TFNAME_WK4.h"

#include "core/db/DbError.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/ui/Prompter.h"
#include "patrons/batch/ClassList.h"
#include "patrons/batch/PatronBatchSettings.h"
#include "patrons/batch/PatronRange.h"
#include "reports/ReportPreview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

TFNAME_WK4::TFNAME_WK4(TDM &dm, Prompter &prompter, QWidget *parent) : QDialog(parent), dm_(dm), prompter_(prompter)
{
    setWindowTitle(QStringLiteral(u"範囲の指定"));
    const auto edit = [this](const QString &caption) {
        auto *e = new TLibEdit(this);
        e->setMaxLength(5);
        e->setText(QStringLiteral("10101"));
        e->setFixedWidth(80);
        e->setAccessibleName(caption);
        e->setExitRewrite([](const QString &text) { return patrons::normaliseRange(text); });
        return e;
    };
    from_ = edit(QStringLiteral(u"開始番号"));
    to_ = edit(QStringLiteral(u"終了番号"));
    run_ = new QPushButton(QStringLiteral(u"実　　行"), this);
    close_ = new QPushButton(QStringLiteral(u"閉じる"), this);
    // A QDialog lets a focused auto-default button take the Enter key, which would close the
    // window here.
    close_->setAutoDefault(false);
    connect(run_, &QPushButton::clicked, this, &TFNAME_WK4::run);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral(u"開始番号"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral(u"終了番号"), this), 0, 2);
    grid->addWidget(from_, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral(u"～"), this), 1, 1);
    grid->addWidget(to_, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run_);
    buttons->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(u"運用番号を入力してください"), this));
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral(u"（生徒番号の例: 1年1組を全員印刷する場合)\n10101 ～ 10199"), this));
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    EnterOrder::install(this, {from_, to_})->setAfterLast(run_);

    preview_ = [this](const report::Report &r) { report::showPreview(r, prompter_, this); };
    // The texts are set only after the load has returned, so after a DbError both inputs keep
    // "10101".
    try {
        const patrons::LabelSettings s = patrons::loadLabelSettings(dm_.settings());
        from_->setText(s.from);
        to_->setText(s.to);
    } catch (const DbError &e) {
        prompter_.warn(e.message());
    }
    from_->setFocus();
}

TFNAME_WK4::~TFNAME_WK4() = default;

void TFNAME_WK4::run()
{
    try {
        // run can be called while an input has not yet been left and rewritten, so both texts are
        // normalised again: "123" is queried as "00123".
        const report::Report r = patrons::classListReport(
            patrons::selectClassListRows(dm_.data(), patrons::normaliseRange(from_->text()), patrons::normaliseRange(to_->text())));
        // Calling an empty std::function throws std::bad_function_call, which the handler below
        // does not catch.
        if (preview_)
            preview_(r);
    } catch (const DbError &e) {
        prompter_.warn(e.message());
    }
}

void TFNAME_WK4::done(int result)
{
    if (!saved_) {
        // Set before the write, so a failed save is not tried again if done is called twice.
        saved_ = true;
        try {
            patrons::saveRange(dm_.settings(), from_->text(), to_->text());
        } catch (const DbError &e) {
            prompter_.warn(e.message());
        }
    }
    // Stands outside the try block, so the dialog closes even when the range could not be stored.
    QDialog::done(result);
}

}  // namespace soramiru
