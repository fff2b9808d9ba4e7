#pragma once
// The rows of the list page: BOOK under the list filter, read by the engine
// in pages as the grid scrolls; in the editable state a changed cell is
// written through BookStore at once.

#include "catalogue/BookForm.h"

#include <QSqlQueryModel>

namespace soramiru {

class BookListModel : public QSqlQueryModel {
    Q_OBJECT
public:
    BookListModel(Database &db, Prompter &prompter, QObject *parent = nullptr);

    // Runs the list statement under the filter (its values bound).
    void setFilter(const catalogue::BookListFilter &filter);
    void reload() { setFilter(filter_); }
    void setEditable(bool editable) { editable_ = editable; }
    bool editable() const { return editable_; }
    qint64 idAt(int row) const;
    // The row of a book under the filter, its page read in; -1 when the
    // filter leaves it out.
    int rowOf(qint64 id);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    Database &db_;
    Prompter &prompter_;
    catalogue::BookListFilter filter_;
    bool editable_ = false;
};

}  // namespace soramiru
