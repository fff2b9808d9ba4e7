#include "controls/range/TSetRenge0.h"

#include "controls/range/RangeLayout.h"
#include "core/widgets/MessageBoxPrompter.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace soramiru {

std::optional<int> rangeNumber(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

TSetRenge0::TSetRenge0(QString &rangeStart, QString &rangeEnd, Prompter *prompter, QWidget *parent)
    : QDialog(parent), rangeStart_(rangeStart), rangeEnd_(rangeEnd), prompter_(prompter)
{
    if (!prompter_) {
        ownPrompter_ = std::make_unique<MessageBoxPrompter>(this);
        prompter_ = ownPrompter_.get();
    }
    setWindowTitle(QStringLiteral(u"範囲の指定"));
    heading_ = new QLabel(QStringLiteral(u"図書の登録番号を入力"), this);

    const auto numberEdit = [this](const QString &initial) {
        auto *edit = new QLineEdit(initial, this);
        edit->setMaxLength(12);
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->installEventFilter(this);
        return edit;
    };
    start_ = numberEdit(QStringLiteral("1"));
    end_ = numberEdit(QStringLiteral("0"));
    const RangeButtons buttons = layOutRange(this, heading_, QStringLiteral(u"開始番号"), QStringLiteral(u"終了番号"), start_, end_);
    run_ = buttons.run;
    cancel_ = buttons.cancel;
}

TSetRenge0::~TSetRenge0() = default;

void TSetRenge0::setHeading(const QString &text)
{
    heading_->setText(text);
}

QString TSetRenge0::heading() const
{
    return heading_->text();
}

bool TSetRenge0::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == start_ || watched == end_)) {
        // Only a move to another control of the dialog counts as leaving the
        // input; the message box itself, or another program, does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool leaving = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (leaving && isVisible() && !rangeNumber(static_cast<QLineEdit *>(watched)->text()))
            prompter_->warn(QStringLiteral(u"入力したデータは数値ではありません。"));
    }
    return QDialog::eventFilter(watched, event);
}

void TSetRenge0::done(int result)
{
    rangeStart_ = start_->text();
    rangeEnd_ = end_->text();
    QDialog::done(result);
}

}  // namespace soramiru
