/*
 * Builds the modal dialog that asks for title, author and publisher, and hands the three texts
 * back as one value, or nothing when it is dismissed.
 */
#include "search/TkensakuJyoken.h"

#include "core/widgets/EnterOrder.h"
#include "core/widgets/InputMode.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru::search {

TkensakuJyoken::TkensakuJyoken(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("kensakuJyoken"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("書名＋著者＋出版社"), this);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    heading->setFont(big);
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    auto edit = [&](const QString &caption) {
        auto *e = new QLineEdit(this);
        e->setAccessibleName(caption);
        setInputMode(e, InputMode::Hiragana);
        e->setMinimumWidth(320);
        form->addRow(caption, e);
        return e;
    };
    title = edit(QStringLiteral("書　名"));
    author = edit(QStringLiteral("著者名"));
    publisher = edit(QStringLiteral("出版社"));
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    run = new QPushButton(QStringLiteral("実　　行"), this);
    cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    for (auto *b : {run, cancel}) {
        // Qt makes push buttons in a dialog auto-default, so Enter in a line edit would click one
        // of them; turned off, Enter in the title field does not end the dialog early.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(run, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterOrder::install(this, {title, author, publisher, run});
}

// The values are filled by position, so their order must match the members of Conditions. Text is
// passed on as typed, untrimmed.
Conditions TkensakuJyoken::conditions() const { return {title->text(), author->text(), publisher->text()}; }

std::optional<Conditions> TkensakuJyoken::ask(QWidget *parent)
{
    TkensakuJyoken dialog(parent);
    // Escape and the window's close button also end here. Accepting with blank fields still
    // returns a value, holding three empty strings.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.conditions();
}

}  // namespace soramiru::search
