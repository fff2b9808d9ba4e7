/*
 * The window for printing reading passbooks, for one pupil or a class. It turns its fields into a
 * PassbookRequest and leaves checking, printing and remembering to printPassbooks. Both print
 * buttons go through print, differing only in where the print starts. The window is opened through
 * the registry entry made by registerPassbookWindow.
 */
#include "circulation/passbook/TFtsucho.h"

#include "circulation/passbook/Passbook.h"
#include "core/db/DbError.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"
#include "reports/ReportPresenter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {

TFtsucho::TFtsucho(RunContext &run, QWidget *parent) : QDialog(parent), run_(run)
{
    setWindowTitle(QStringLiteral("読書通帳"));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("読書記録を通帳の形で印刷します。「続きから印刷」は、前に印刷した行の次の行から、"
                                           "同じページの続きの位置に印刷します。卒業のときなどは「最初から印刷」で全部の記録を印刷します。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *form = new QFormLayout;
    // The two radio buttons have the same parent, so Qt keeps them exclusive and checking one
    // clears the other.
    byPatron_ = new QRadioButton(QStringLiteral("一人（固定番号）"), this);
    byPatron_->setAccessibleName(QStringLiteral("一人を印刷"));
    patron_ = new QLineEdit(this);
    patron_->setAccessibleName(QStringLiteral("固定番号"));
    // Six characters, the width of NAME_ID.
    patron_->setMaxLength(6);
    // The input method is switched off so that digits are typed directly as half-width characters.
    patron_->setAttribute(Qt::WA_InputMethodEnabled, false);
    form->addRow(byPatron_, patron_);
    byClass_ = new QRadioButton(QStringLiteral("クラス（運用番号の初めの3けた、例 301）"), this);
    byClass_->setAccessibleName(QStringLiteral("クラスを印刷"));
    class_ = new QLineEdit(this);
    class_->setAccessibleName(QStringLiteral("クラス"));
    // Matches the one to three digits that requestError allows for a class.
    class_->setMaxLength(3);
    class_->setAttribute(Qt::WA_InputMethodEnabled, false);
    form->addRow(byClass_, class_);
    byClass_->setChecked(true);
    layout->addLayout(form);
    pages_ = new QCheckBox(QStringLiteral("ページ数と累計ページ数も印刷する"), this);
    pages_->setAccessibleName(QStringLiteral("ページ数も印刷する"));
    pages_->setChecked(true);
    layout->addWidget(pages_);
    auto *buttons = new QDialogButtonBox(this);
    // An ActionRole button does not close the dialog, so several passbooks can be printed one
    // after another. The close button has RejectRole, which raises rejected and so ends the
    // window.
    onward_ = buttons->addButton(QStringLiteral("続きから印刷"), QDialogButtonBox::ActionRole);
    onward_->setAccessibleName(QStringLiteral("続きから印刷"));
    whole_ = buttons->addButton(QStringLiteral("最初から印刷"), QDialogButtonBox::ActionRole);
    whole_->setAccessibleName(QStringLiteral("最初から印刷"));
    QPushButton *close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    close->setAccessibleName(QStringLiteral("閉じる"));
    layout->addWidget(buttons);
    connect(onward_, &QPushButton::clicked, this, [this] { print(false); });
    connect(whole_, &QPushButton::clicked, this, [this] { print(true); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Typing in a number chooses what it is the number of.
    connect(patron_, &QLineEdit::textEdited, this, [this] { byPatron_->setChecked(true); });
    // textEdited comes only from the user's typing, not from setText, so filling a field in code
    // leaves the choice alone.
    connect(class_, &QLineEdit::textEdited, this, [this] { byClass_->setChecked(true); });
    setMinimumWidth(520);
}

void TFtsucho::print(bool fromStart)
{
    circulation::PassbookRequest r;
    // Only the chosen side is filled, whatever stands in the other field, because requestError
    // refuses a request with both. If the chosen field is blank, both stay empty and it is refused
    // as well.
    if (byPatron_->isChecked())
        r.nameId = patron_->text().trimmed();
    else
        r.classPrefix = class_->text().trimmed();
    r.start = fromStart ? circulation::PassbookRequest::Start::FromStart : circulation::PassbookRequest::Start::Continue;
    r.pages = pages_->isChecked();
    // Fixed numbers are looked up as six-character text, so a short one is padded with zeros. Text
    // that is not a positive number is passed on unchanged.
    if (!r.nameId.isEmpty() && r.nameId.size() < 6 && r.nameId.toInt() > 0)
        r.nameId = QStringLiteral("%1").arg(r.nameId.toInt(), 6, 10, QLatin1Char('0'));  // 92 is 000092
    try {
        report::PreviewPresenter preview(run_.prompter, run_.exportFolder);
        // A presenter supplied in the run context takes precedence over the preview. The preview
        // is declared in this block so that it outlives the call that uses the reference.
        report::ReportPresenter &presenter = run_.reports ? *run_.reports : preview;
        circulation::printPassbooks(run_.dm.data(), run_.prompter, presenter, r, this);
    } catch (const DbError &e) {
        run_.prompter.warn(e.message());
    }
}

void registerPassbookWindow()
{
    // The flag makes a repeated call harmless: the window is added to the registry once.
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TFtsucho"), [](QWidget *parent, RunContext &run) {
        // exec returns only when the dialog is closed, so the window can live on the stack.
        TFtsucho window(run, parent);
        window.exec();
    });
}

}  // namespace soramiru
