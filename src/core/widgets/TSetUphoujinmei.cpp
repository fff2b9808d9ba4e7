/*
 * Asks for the organisation's name and refuses to close until one is stored. The input is bound to
 * name_, and tryAccept() is the one place that sets accepted_, which done() and closeEvent() both
 * check before letting the window go.
 */
#include "core/widgets/TSetUphoujinmei.h"

#include "core/schema/Schema.h"
#include "core/startup/StartUp.h"
#include "core/widgets/TLibEdit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

TSetUphoujinmei::TSetUphoujinmei(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("法人名登録"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("学校名の登録"), this));
    edit_ = new TLibEdit(this);
    edit_->setObjectName(QStringLiteral("nameEdit"));
    edit_->setAccessibleName(QStringLiteral("学校名の登録"));
    edit_->setImeMode(TLibEdit::ImeMode::Open);
    edit_->setMinimumWidth(360);
    const FieldDef *field = schema::head().field(QStringLiteral("meisyou"));
    edit_->bindField(field ? field->size : 0, [this] { return name_; }, [this](const QString &value) { name_ = value; });
    layout->addWidget(edit_);
    layout->addWidget(new QLabel(QStringLiteral("○○○小学校図書室"), this));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &TSetUphoujinmei::tryAccept);
}

void TSetUphoujinmei::tryAccept()
{
    // Enter can press the default button while the cursor is still in the input, so the text is
    // stored into name_ before it is tested.
    edit_->storeField();
    if (organisationNameFrom(name_).isEmpty()) {
        edit_->setFocus();
        return;
    }
    // Must be set before accept(), which ends in done(): with the flag still false the window
    // would stay open.
    accepted_ = true;
    accept();
}

void TSetUphoujinmei::done(int result)
{
    // reject() arrives here too, so this check stops every QDialog way of finishing without a
    // name.
    if (accepted_)
        QDialog::done(result);
}

void TSetUphoujinmei::closeEvent(QCloseEvent *event)
{
    if (!accepted_)
        event->ignore();
}

void TSetUphoujinmei::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return;  // Escape would reject the dialog without a name
    QDialog::keyPressEvent(event);
}

}  // namespace soramiru
