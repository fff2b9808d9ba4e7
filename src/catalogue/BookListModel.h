#pragma once
// The rows of the list page: BOOK under the list filter. The count comes
// first; rows are read in blocks as the grid asks for them, the next block
// from where the last one ended, so a jump to the book on screen reads one
// block, not every row before it. In the editable state a changed cell is
// written through BookStore at once.

#include "catalogue/BookForm.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

namespace soramiru {

class BookListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    BookListModel(Database &db, Prompter &prompter, QObject *parent = nullptr);

    // Counts the books under the filter (its values bound) and starts afresh.
    void setFilter(const catalogue::BookListFilter &filter);
    void reload() { setFilter(filter_); }
    void setEditable(bool editable) { editable_ = editable; }
    bool editable() const { return editable_; }
    qint64 idAt(int row) const;
    // The row of a book under the filter; -1 when the filter leaves it out.
    int rowOf(qint64 id);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    using Row = QVector<QVariant>;
    const Row *row(int r) const;
    void loadBlock(int block) const;
    void loadBlockAround(int row, qint64 id) const;

    Database &db_;
    Prompter &prompter_;
    catalogue::BookListFilter filter_;
    QStringList fields_;
    int count_ = 0;
    bool editable_ = false;
    mutable QHash<int, QVector<Row>> blocks_;
};

}  // namespace soramiru
