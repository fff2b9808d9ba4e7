#pragma once
// The cell editor of a list of numbers typed or scanned one per row: digits
// only (no input method), and Enter stores the row and opens the next, so a
// barcode reader can fill the list without a hand on the mouse.

#include <QStyledItemDelegate>

namespace soramiru {

class NumberListDelegate final : public QStyledItemDelegate {
public:
    NumberListDelegate(int maxLength, QString accessibleName, QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    int maxLength_;
    QString accessibleName_;
};

}  // namespace soramiru
