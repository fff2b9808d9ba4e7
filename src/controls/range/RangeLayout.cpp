/*
 * Arranges a dialog's heading and two inputs above a run and a cancel button, which it creates and
 * wires to accept and reject. The caller makes the heading and inputs beforehand and gets the
 * buttons back; the dialog owns them.
 */
#include "controls/range/RangeLayout.h"

#include "core/widgets/EnterOrder.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

RangeButtons layOutRange(QDialog *dialog, QLabel *heading, const QString &startTitle, const QString &endTitle,
                         QWidget *start, QWidget *end)
{
    RangeButtons b{new QPushButton(QStringLiteral(u"実　　行"), dialog), new QPushButton(QStringLiteral(u"キャンセル"), dialog)};
    b.run->setDefault(true);
    QObject::connect(b.run, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto *inputs = new QGridLayout;
    // The titles use columns 0 and 2, leaving column 1 for the sign between the inputs.
    inputs->addWidget(new QLabel(startTitle, dialog), 0, 0);
    inputs->addWidget(new QLabel(endTitle, dialog), 0, 2);
    inputs->addWidget(start, 1, 0);
    inputs->addWidget(new QLabel(QStringLiteral(u"～"), dialog), 1, 1);
    inputs->addWidget(end, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b.run);
    buttons->addWidget(b.cancel);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(heading);
    layout->addLayout(inputs);
    layout->addLayout(buttons);

    // Enter moves from start to end, and from end to the run button.
    EnterOrder::install(dialog, {start, end})->setAfterLast(b.run);
    start->setFocus();
    return b;
}

}  // namespace soramiru
