/*
 * Builds the common part of an import window and runs one import inside it, with the progress
 * strip's running state deciding whether closing the window means cancelling.
 */
#include "lookup/imports/ImportDialog.h"

#include "core/widgets/Guard.h"
#include "core/widgets/ImportReviewDialog.h"
#include "lookup/imports/ImportProgress.h"

#include <QLabel>
#include <QVBoxLayout>

namespace soramiru::imports {

ImportDialog::ImportDialog(Prompter &prompter, const QString &objectTitle, const QString &heading, QWidget *parent)
    : QDialog(parent), prompter_(prompter)
{
    setWindowTitle(objectTitle);
    body_ = new QVBoxLayout(this);
    auto *title = new QLabel(heading, this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    body_->addWidget(title);
    body_->addWidget(new QLabel(QStringLiteral("この機能は今後、追加をしていきます。"), this));
    progress_ = new ImportProgress(this);
    reviewer_ = [this](const tableio::ImportReview &review, const QString &file) {
        return ImportReviewDialog::confirm(review, file, prompter_, this);
    };
}

// The import runs on the window's own thread while the strip keeps handling events, so the
// controls are disabled to keep a second import from starting inside the first.
bool ImportDialog::runImport(const QList<QWidget *> &controls, const std::function<void()> &import)
{
    for (QWidget *w : controls)
        w->setEnabled(false);
    progress_->start();
    const bool ran = guarded(prompter_, import);
    progress_->finish();
    for (QWidget *w : controls)
        w->setEnabled(true);
    return ran;
}

// Closing in mid-import would end the window under running code, so this only sets the cancel
// flag, which the import reads at its next check.
void ImportDialog::reject()
{
    if (progress_->running()) {
        progress_->cancel();
        return;
    }
    QDialog::reject();
}

}  // namespace soramiru::imports
