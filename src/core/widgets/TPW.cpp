/*
 * Shows the masked code field already filled with SignIn's default code, and hands back through
 * code() whatever text stands in it once the dialog has closed.
 */
#include "core/widgets/TPW.h"

#include "core/startup/SignIn.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

TPW::TPW(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ユーザーパスワード入力"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("４桁のパスワード（数値）を入れてください。"), this));
    layout->addWidget(new QLabel(QStringLiteral("パスワードの既定値は'0581'です。"), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("codeEdit"));
    edit_->setMaxLength(4);
    edit_->setEchoMode(QLineEdit::Password);
    // The hints steer on-screen keyboards and filter nothing: letters typed on a real keyboard
    // still reach code().
    edit_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    edit_->setText(SignIn::defaultCode());
    // With four characters filled in the field is full, so the selection lets the first key typed
    // replace them.
    edit_->selectAll();
    layout->addWidget(edit_);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString TPW::code() const
{
    return edit_->text();
}

}  // namespace soramiru
