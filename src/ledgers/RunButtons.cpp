/*
 * Builds the row that ends a report window: addRunButtons() creates it, and insert() adds further
 * buttons to it later.
 */
#include "ledgers/RunButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace soramiru {

void RunButtons::insert(QPushButton *button) const
{
    button->setAutoDefault(false);
    // Each button lands directly before close, so several inserted in turn keep the order of the
    // calls.
    row->insertWidget(row->indexOf(close), button);
}

RunButtons addRunButtons(QDialog *dialog, QBoxLayout *layout)
{
    RunButtons b;
    b.run = new QPushButton(QStringLiteral(u"実　　行"), dialog);
    b.close = new QPushButton(QStringLiteral(u"閉じる"), dialog);
    b.run->setAutoDefault(false);
    b.close->setAutoDefault(false);
    QObject::connect(b.close, &QPushButton::clicked, dialog, &QDialog::reject);
    b.row = new QHBoxLayout;
    b.row->addStretch();
    b.row->addWidget(b.run);
    b.row->addWidget(b.close);
    layout->addLayout(b.row);
    return b;
}

}  // namespace soramiru
