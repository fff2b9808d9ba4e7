/*
 * Takes two numbers as free text and hands both back through string references when the dialog
 * closes. Leaving an input runs checkNumber(), which warns but holds nothing up, so the texts
 * handed back may be no numbers; rangeNumber() is there to convert them. The referenced strings
 * must outlive the dialog.
 */
#include "controls/range/TSetRenge0.h"

#include "controls/range/RangeLayout.h"
#include "core/widgets/MessageBoxPrompter.h"
#include "core/widgets/TLibEdit.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace soramiru {

std::optional<int> rangeNumber(const QString &text)
{
    // The pattern checks the form and toInt() the range: "+12" gives 12, "12a" fails here, and
    // "99999999999" passes here but overflows int, so it gives nullopt too.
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

    // Text inputs, not number inputs: the text goes back as typed and a
    // wrong one is only warned about.
    const auto numberEdit = [this](const QString &initial, const QString &caption) {
        auto *edit = new TLibEdit(this);
        edit->setMaxLength(12);
        edit->setText(initial);
        edit->setAccessibleName(caption);
        connect(edit, &TLibEdit::exited, this, [this, edit] { checkNumber(edit); });
        return edit;
    };
    start_ = numberEdit(QStringLiteral("1"), QStringLiteral(u"開始番号"));
    end_ = numberEdit(QStringLiteral("0"), QStringLiteral(u"終了番号"));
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

// An empty input is warned about as well, since rangeNumber() needs at least one digit.
void TSetRenge0::checkNumber(const TLibEdit *edit)
{
    // Leaving counts only within the dialog (the edit's own leave event): the
    // message box itself, or another program, is no leaving.
    if (isVisible() && !rangeNumber(edit->text()))
        prompter_->warn(QStringLiteral(u"入力したデータは数値ではありません。"));
}

// accept() and reject() both come through here, so cancelling also overwrites the strings. They
// are set before the base call, so that code reacting to its signals already finds the new texts.
void TSetRenge0::done(int result)
{
    rangeStart_ = start_->text();
    rangeEnd_ = end_->text();
    QDialog::done(result);
}

}  // namespace soramiru
