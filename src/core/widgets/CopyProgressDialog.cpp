/*
 * Turns the calls of a running copy into a progress window and overwrite questions. step() both
 * updates the window and lets its events run, which is how a press of the cancel button comes to
 * be seen by cancelled().
 */
#include "core/widgets/CopyProgressDialog.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

namespace soramiru {

CopyProgressDialog::CopyProgressDialog(QWidget *parent)
    : dialog_(QStringLiteral(u"コピーしています..."), QStringLiteral(u"キャンセル"), 0, 0, parent)
{
    dialog_.setWindowTitle(QApplication::applicationDisplayName());
    dialog_.setWindowModality(Qt::WindowModal);
    // Reaching the maximum neither resets nor closes the window by itself; step() hides it
    // instead.
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setMinimumDuration(500);
}

void CopyProgressDialog::step(qint64 done, qint64 total, const QString &status)
{
    if (!status.isEmpty())
        dialog_.setLabelText(status);
    dialog_.setMaximum(static_cast<int>(total));
    // setValue processes events while the dialog is modal, which keeps
    // the window painted and the cancel button live during the copy.
    dialog_.setValue(static_cast<int>(done));
    if (done >= total)
        dialog_.hide();
}

OverwriteAnswer CopyProgressDialog::askOverwrite(const QString &file)
{
    const QString text = QStringLiteral(u"「%1」は既に存在します。\n上書きしますか?").arg(QDir::toNativeSeparators(file));
    // The progress window may still be hidden, as it waits 500 ms before showing; the question
    // then belongs to the window behind it.
    QWidget *parent = dialog_.isVisible() ? static_cast<QWidget *>(&dialog_) : dialog_.parentWidget();
    const auto button = QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                              QMessageBox::No);
    switch (button) {
    case QMessageBox::Yes: return OverwriteAnswer::Yes;
    case QMessageBox::No: return OverwriteAnswer::No;
    // Closing the question with Escape also arrives here as Cancel.
    default: return OverwriteAnswer::Cancel;
    }
}

bool CopyProgressDialog::cancelled() const
{
    return dialog_.wasCanceled();
}

}  // namespace soramiru
