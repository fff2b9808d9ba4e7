/*
 * Builds a group box with two radio buttons and returns pointers to them; the box owns the
 * buttons.
 */
#include "controls/range/PrintModeChoice.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {

PrintModeChoice makePrintModeChoice(QWidget *parent)
{
    PrintModeChoice choice;
    choice.box = new QGroupBox(QStringLiteral(u"選択"), parent);
    auto *layout = new QVBoxLayout(choice.box);
    choice.range = new QRadioButton(QStringLiteral(u"範囲を指定して印刷する"), choice.box);
    choice.list = new QRadioButton(QStringLiteral(u"指定した番号を印刷する"), choice.box);
    // Radio buttons with the same parent exclude each other, so the list button starts unchecked.
    choice.range->setChecked(true);
    layout->addWidget(choice.range);
    layout->addWidget(choice.list);
    return choice;
}

}  // namespace soramiru
