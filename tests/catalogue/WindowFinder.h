#pragma once
// Finds a window's widgets as a person does: by the name a screen reader
// gives them (accessibleName), the shown one first where a caption repeats.

#include "core/widgets/TLibEdit.h"

#include <QRadioButton>
#include <QWidget>

namespace soramiru::test {

template <class T = QWidget>
T *named(QWidget *window, const QString &accessibleName)
{
    T *hidden = nullptr;
    for (T *child : window->findChildren<T *>()) {
        if (child->accessibleName() != accessibleName)
            continue;
        if (child->isVisible())
            return child;
        if (!hidden)
            hidden = child;
    }
    return hidden;
}

// The input of a BOOK field (named after the field).
inline TLibEdit *field(QWidget *window, const QString &name)
{
    return window->findChild<TLibEdit *>(name);
}

// The i-th choice of a page's "選択".
template <class Page>
QRadioButton *choiceItem(QWidget *window, int i)
{
    const auto items = window->findChild<Page *>()->template findChildren<QRadioButton *>();
    return i < items.size() ? items[i] : nullptr;
}

}  // namespace soramiru::test
