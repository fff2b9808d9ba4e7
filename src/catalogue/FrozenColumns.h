#pragma once
// "列固定": the first n columns of a table view stay in place while the rest
// scroll sideways. A second view over the same model and selection lies on
// the left edge and follows the vertical scrolling.

#include <QObject>
#include <QPointer>

class QTableView;

namespace soramiru {

class FrozenColumns : public QObject {
    Q_OBJECT
public:
    explicit FrozenColumns(QTableView *view);
    void setCount(int columns);
    int count() const { return count_; }
    QTableView *frozenView() const { return frozen_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void place();

    QTableView *view_;
    QTableView *frozen_;
    int count_ = 0;
};

}  // namespace soramiru
