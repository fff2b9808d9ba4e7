/*
 * Builds a dialog that stays open while book labels are scanned one after another, either
 * discarding each book under the date shown or forbidding its lending. The panel given to the
 * constructor fixes the mode for the dialog's life and decides whether a date field exists at all.
 * Enter in the number field runs scan(), which hands the text to the scanner and puts its answer
 * back into the same field and the status label.
 */
#include "catalogue/batch/TFBook_WK6.h"

#include "catalogue/batch/BatchWindows.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/RunContext.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

TFBook_WK6::TFBook_WK6(RunContext &run, Panel panel, QWidget *parent)
    : QDialog(parent), run_(run), panel_(panel), scanner_(run.dm.data(), run.prompter)
{
    const bool discard = panel == Panel::Discard;
    setWindowTitle(discard ? QStringLiteral(u"廃棄図書の連続設定") : QStringLiteral(u"禁帯図書の連続設定"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    if (discard) {
        date_ = new QDateEdit(QDate::currentDate(), this);
        date_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        date_->setCalendarPopup(true);
        date_->setAccessibleName(QStringLiteral(u"廃棄年月日"));
        form->addRow(date_->accessibleName(), date_);
    }
    number_ = batch::scanEdit(discard ? QStringLiteral(u"廃棄する図書の登録番号") : QStringLiteral(u"貸出を禁止する図書の登録番号"), this);
    form->addRow(number_->accessibleName(), number_);
    layout->addLayout(form);
    const batch::ScanFooter footer = batch::addScanFooter(this, layout);
    status_ = footer.status;
    close_ = footer.close;

    QList<QWidget *> order;
    if (date_)
        order << date_;
    order << number_;
    auto *enter = EnterOrder::install(this, order);
    // Returning false keeps Enter from moving the focus on, so the number field is ready for the
    // next label.
    enter->setBeforeLeave(number_, [this] {
        guarded(run_.prompter, [this] { scan(); });
        return false;
    });
    number_->setFocus();
}

TFBook_WK6::~TFBook_WK6() = default;

QLabel *TFBook_WK6::statusLabel() const
{
    return status_;
}

void TFBook_WK6::scan()
{
    // date_ is null on the no-lending panel, so it may be read in the discard branch only.
    const batch::ScanAnswer a = panel_ == Panel::Discard ? scanner_.discard(number_->text(), date_->date())
                                                         : scanner_.forbidLending(number_->text());
    number_->setText(a.input);
    if (a.done)
        status_->flash(a.status);
    else
        status_->clear();
    // With the text selected, the next scan replaces it instead of being appended.
    number_->selectAll();
}

}  // namespace soramiru
