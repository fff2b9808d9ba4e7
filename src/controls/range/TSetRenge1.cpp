/*
 * Lets the user pick two dates, both set to the current date at each showing, and writes them to
 * the caller's strings on closing. Display and result use the same short date format, so the
 * strings read as the inputs did. Those strings must outlive the dialog.
 */
#include "controls/range/TSetRenge1.h"

#include "core/startup/ProgramValues.h"
#include "controls/range/RangeLayout.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

namespace soramiru {

TSetRenge1::TSetRenge1(QString &rangeStart, QString &rangeEnd, QWidget *parent)
    : QDialog(parent), rangeStart_(rangeStart), rangeEnd_(rangeEnd)
{
    setWindowTitle(QStringLiteral(u"期日の範囲"));
    heading_ = new QLabel(this);
    heading_->hide();  // no heading unless a caller gives one
    const auto picker = [this] {
        auto *edit = new QDateEdit(this);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(ProgramValues::shortDateFormat());
        return edit;
    };
    start_ = picker();
    end_ = picker();
    const RangeButtons buttons = layOutRange(this, heading_, QStringLiteral(u"開始期日"), QStringLiteral(u"終了期日"), start_, end_);
    run_ = buttons.run;
    cancel_ = buttons.cancel;
}

void TSetRenge1::setHeading(const QString &text)
{
    heading_->setText(text);
    // An empty text hides the label again, so it takes no room in the layout.
    heading_->setVisible(!text.isEmpty());
}

QString TSetRenge1::heading() const
{
    return heading_->text();
}

void TSetRenge1::showEvent(QShowEvent *event)
{
    // On each showing, not on each activation: coming back from another
    // program must not wipe dates being typed.
    const QDate today = today_();
    // Both inputs take the one date read above, so they cannot differ if midnight passes in
    // between.
    start_->setDate(today);
    end_->setDate(today);
    start_->setFocus();
    QDialog::showEvent(event);
}

// Cancelling writes the strings too; only the result code tells the cases apart.
void TSetRenge1::done(int result)
{
    rangeStart_ = start_->date().toString(ProgramValues::shortDateFormat());
    rangeEnd_ = end_->date().toString(ProgramValues::shortDateFormat());
    QDialog::done(result);
}

}  // namespace soramiru
