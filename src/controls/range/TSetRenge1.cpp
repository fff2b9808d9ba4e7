#include "controls/range/TSetRenge1.h"

#include "core/startup/ProgramValues.h"
#include "core/ui/EnterOrder.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    run_ = new QPushButton(QStringLiteral(u"実　　行"), this);
    cancel_ = new QPushButton(QStringLiteral(u"キャンセル"), this);
    run_->setDefault(true);
    connect(run_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto *inputs = new QGridLayout;
    inputs->addWidget(new QLabel(QStringLiteral(u"開始期日"), this), 0, 0);
    inputs->addWidget(new QLabel(QStringLiteral(u"終了期日"), this), 0, 2);
    inputs->addWidget(start_, 1, 0);
    inputs->addWidget(new QLabel(QStringLiteral(u"～"), this), 1, 1);
    inputs->addWidget(end_, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run_);
    buttons->addWidget(cancel_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addLayout(inputs);
    layout->addLayout(buttons);

    EnterOrder::install(this, {start_, end_})->setAfterLast(run_);
    start_->setFocus();
}

void TSetRenge1::setHeading(const QString &text)
{
    heading_->setText(text);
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
    start_->setDate(today);
    end_->setDate(today);
    start_->setFocus();
    QDialog::showEvent(event);
}

void TSetRenge1::done(int result)
{
    rangeStart_ = start_->date().toString(ProgramValues::shortDateFormat());
    rangeEnd_ = end_->date().toString(ProgramValues::shortDateFormat());
    QDialog::done(result);
}

}  // namespace soramiru
