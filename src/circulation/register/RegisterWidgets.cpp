/*
 * Builds ready-made labels and buttons for the register and new-year windows; the given parent
 * owns each widget, while the caller still has to place it in a layout and connect it.
 */
#include "circulation/register/RegisterWidgets.h"

#include <QLabel>
#include <QPushButton>

namespace soramiru {

QLabel *wrappedLabel(QWidget *parent, const QString &text, bool bold)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QPushButton *namedButton(QWidget *parent, const QString &name, const QString &caption, QSize minimum)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumSize(minimum);
    return b;
}

}  // namespace soramiru
