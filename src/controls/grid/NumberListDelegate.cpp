/*
 * Gives each edited cell a length-limited line edit and takes Enter for itself, so that one key
 * stores the value and opens the next cell's editor.
 */
#include "controls/grid/NumberListDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace soramiru {

NumberListDelegate::NumberListDelegate(int maxLength, QString accessibleName, QObject *parent)
    : QStyledItemDelegate(parent), maxLength_(maxLength), accessibleName_(std::move(accessibleName))
{
}

QWidget *NumberListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength_);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setAccessibleName(accessibleName_);
    return edit;
}

// The view installs the delegate as event filter on its editors, so object is the editor here.
bool NumberListDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto *editor = static_cast<QWidget *>(object);
            // The order matters: the view reads the editor's text on commitData and lets go of the
            // editor on closeEditor.
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace soramiru
