#pragma once
// Keyboard-first forms: Enter moves the focus to the next input of a window's
// ordered list and is swallowed (a line edit in a dialog would otherwise press
// the default button). One filter per window, shared by every window.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace soramiru {

class EnterOrder : public QObject {
    Q_OBJECT
public:
    // The widgets in the order Enter visits them; the filter is owned by the window.
    static EnterOrder *install(QWidget *window, const QList<QWidget *> &order);

    // Called when Enter is pressed on a widget, before the focus moves; return
    // false to keep the focus where it is (e.g. a value was refused).
    void setBeforeLeave(QWidget *widget, std::function<bool()> check);
    // Where Enter on the last widget goes; by default the first one.
    void setAfterLast(QWidget *widget) { afterLast_ = widget; }
    QWidget *next(QWidget *from) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EnterOrder(QWidget *window) : QObject(window) {}
    QList<QPointer<QWidget>> order_;
    QHash<QWidget *, std::function<bool()>> checks_;
    QPointer<QWidget> afterLast_;
};

}  // namespace soramiru
