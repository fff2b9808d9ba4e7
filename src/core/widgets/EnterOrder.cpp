/*
 * Moves the focus along a fixed list of widgets when Enter is pressed. install() hooks one filter
 * onto each widget, and eventFilter() runs the widget's check and then asks next() for the target.
 */
#include "core/widgets/EnterOrder.h"

#include <QKeyEvent>

namespace soramiru {

EnterOrder *EnterOrder::install(QWidget *window, const QList<QWidget *> &order)
{
    auto *filter = new EnterOrder(window);
    for (QWidget *w : order) {
        filter->order_ << w;
        w->installEventFilter(filter);
    }
    return filter;
}

void EnterOrder::setBeforeLeave(QWidget *widget, std::function<bool()> check)
{
    checks_.insert(widget, std::move(check));
}

QWidget *EnterOrder::next(QWidget *from) const
{
    const int i = order_.indexOf(from);
    if (i < 0)
        return nullptr;
    // With three widgets and a start at index 1, this tries 2, then 3, which is the after-last
    // widget if set and otherwise index 0. The final round returns to the start itself.
    for (int k = 1; k <= order_.size(); ++k) {
        const int j = i + k;
        if (j >= order_.size() && afterLast_)
            return afterLast_;
        QWidget *candidate = order_[j % order_.size()];
        if (candidate && candidate->isEnabled() && candidate->isVisible() && candidate->focusPolicy() != Qt::NoFocus)
            return candidate;
    }
    return nullptr;
}

bool EnterOrder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter on the keypad carries the keypad modifier; other combinations, such as Shift+Enter,
    // pass through.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    if (const auto it = checks_.constFind(widget); it != checks_.constEnd() && *it && !(*it)())
        return true;
    // Looked up after the check, so widgets it enabled or disabled are taken into account.
    if (QWidget *target = next(widget))
        target->setFocus(Qt::TabFocusReason);
    return true;
}

}  // namespace soramiru
