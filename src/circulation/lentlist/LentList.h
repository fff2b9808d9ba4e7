#pragma once
// The lent-books list without widgets: every register row joined with its
// book and its patron, in book-number order, read a batch at a time as the
// grid scrolls (the register holds the whole loan history), and the three
// searches by value.

#include "core/db/Database.h"

#include <QAbstractTableModel>
#include <QVariantList>

#include <vector>

namespace soramiru::circulation {

enum class LentSearch { None, BookNumber, Isbn, Student };

// The list's columns in order: source field and heading.
struct LentColumn {
    QString field;
    QString title;
};
const std::vector<LentColumn> &lentColumns();

// A search as typed; an empty text lists everything. Throws AppError for a
// book number that is not a number (nothing changes).
struct LentFilter {
    LentSearch search = LentSearch::None;
    QVariant value;
    static LentFilter from(LentSearch search, const QString &typed);
};

// Rows fetched on demand in batches, by key (book number, then the engine's
// row identity) so that each batch costs what the first does.
class LentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBatchRows = 200;

    explicit LentListModel(Database &db, QObject *parent = nullptr);

    void setFilter(const LentFilter &filter);
    const LentFilter &filter() const { return filter_; }
    int batchesRead() const { return batches_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // The view calls this while scrolling, outside any guard: a failed read
    // ends the list where it is and is reported through failed().
    void fetchMore(const QModelIndex &parent) override;

Q_SIGNALS:
    void failed(const QString &message);

private:
    void readBatch();
    // Appends to batch the next rows of one part of the list: the loans
    // without a book number, or those with one.
    void readPart(std::vector<QVariantList> &batch, bool withoutNumber);

    Database &db_;
    LentFilter filter_;
    std::vector<QVariantList> rows_;  // identity last
    bool atEnd_ = false;
    int batches_ = 0;
};

}  // namespace soramiru::circulation
