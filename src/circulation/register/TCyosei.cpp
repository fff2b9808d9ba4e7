/*
 * Runs the readjustment from a dialog and shows how far it has come. A click on the run button
 * reaches Button1Click through guard, which hands circulation::readjust a BarProgress and waits
 * for it on the same thread. Success closes the dialog; failure leaves it open with the bar back
 * at zero, ready for another run.
 */
#include "circulation/register/TCyosei.h"

#include "circulation/register/Readjustment.h"
#include "core/widgets/Guard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {
namespace {

// The bar follows the passes; the window is not interruptible while they run.
class BarProgress final : public Progress {
public:
    explicit BarProgress(QProgressBar *bar) : bar_(bar) {}
    void step(qint64 done, qint64 total, const QString &) override
    {
        bar_->setMaximum(int(total));
        bar_->setValue(int(done));
        // The work occupies the GUI thread, so the window's waiting events are handled here
        // between passes. Clicks and keys are not discarded, only kept back until events are next
        // processed without this flag.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    bool cancelled() const override { return false; }

private:
    QProgressBar *bar_;
};

}  // namespace

TCyosei::TCyosei(TDM &dm, Prompter &prompter, QWidget *parent) : QDialog(parent), dm_(dm), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("貸出簿再調整"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("貸 出 簿 調 整"), this);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto *note = new QLabel(QStringLiteral("貸出簿マスタに基づいて、貸出簿マスタと図書マスタと生徒マスタの連携を再構築します。"
                                           "貸出簿を変更した場合は、必ず実行してください。実行中は中断しないで下さい。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    bar_ = new QProgressBar(this);
    bar_->setAccessibleName(QStringLiteral("進行状況"));
    // The range is set from the pass count so that the empty bar is drawn to scale before the
    // first step arrives.
    bar_->setRange(0, circulation::readjustPassCount());
    bar_->setValue(0);
    layout->addWidget(bar_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    run_ = new QPushButton(QStringLiteral("実　　行"), this);
    run_->setObjectName(QStringLiteral("runButton"));
    run_->setAutoDefault(false);
    run_->setMinimumSize(120, 36);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setAutoDefault(false);
    cancel_->setMinimumSize(120, 36);
    buttons->addWidget(run_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(run_, &QPushButton::clicked, this, guard(prompter_, [this] { Button1Click(); }));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 240);
}

void TCyosei::Button1Click()
{
    run_->setEnabled(false);
    cancel_->setEnabled(false);
    BarProgress progress(bar_);
    // Declared outside the guarded call because it is still needed after the call to list the
    // books with several open loans.
    ReadjustReport report;
    const bool ok = guarded(prompter_, [&] { report = circulation::readjust(dm_.data(), &progress); });
    run_->setEnabled(true);
    cancel_->setEnabled(true);
    // Such books do not count as a failure: the operator is told of them first, and the window
    // then closes as usual.
    if (ok && !report.duplicateOpenBooks.isEmpty())
        prompter_.warn(circulation::duplicateOpenLoansText(report.duplicateOpenBooks));
    if (ok)
        accept();
    else
        bar_->setValue(0);
}

}  // namespace soramiru
