#pragma once
// The rows of a search result read a page at a time: the result holds only
// the book numbers, and a row's fields are read (with those of its page)
// when something shows or prints it, so a 50,000-row answer shows its first
// rows at once. Serves the grids (as a table model) and the printed list.

#include "reports/DataSource.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <vector>

namespace soramiru {

class Database;

namespace search {

class ResultPages : public report::DataSource {
public:
    static constexpr int kPageRows = 100;

    explicit ResultPages(Database &db);

    // Book numbers in ascending order, one per row.
    void setRows(QList<qint64> rows);
    // Forgets the rows read so far (they are read again when next shown).
    void forgetPages();
    const QList<qint64> &ids() const { return rows_; }

    int rowCount() const override { return int(rows_.size()); }
    QStringList fields() const override { return columns_; }
    int column(const QString &field) const override { return index_.value(field.toLower(), -1); }
    QVariant value(int row, int column) const override;
    QVariant value(int row, const QString &field) const { return value(row, column(field)); }
    const QStringList &columns() const { return columns_; }
    // How many pages have been read from the database (tests, benchmarks).
    int pagesRead() const { return pagesRead_; }

private:
    const std::vector<QVariantList> &page(int number) const;

    Database &db_;
    QList<qint64> rows_;
    QStringList columns_;
    QHash<QString, int> index_;
    int engineColumns_ = 0;
    QList<int> dateColumns_, flagColumns_;
    mutable QHash<int, std::vector<QVariantList>> pages_;
    mutable int pagesRead_ = 0;
};

// The same rows for the grids; field names are the header texts. A page that
// cannot be read (the server gone) shows blank cells and says so once
// through readFailed, after the paint that asked for it: an error must never
// leave a paint through the event loop.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultModel(ResultPages &pages, QObject *parent = nullptr);

    // While one lives, a failed read throws instead: a walk over every row
    // (an export) must fail whole, not write blank rows.
    class Strict {
    public:
        explicit Strict(ResultModel &model) : model_(model) { ++model_.strict_; }
        ~Strict() { --model_.strict_; }
        Strict(const Strict &) = delete;
        Strict &operator=(const Strict &) = delete;

    private:
        ResultModel &model_;
    };
    ResultPages &pages() { return pages_; }
    // After the rows changed (a new search).
    void reload();
    // After the same rows were read again (their values may have changed).
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void readFailed(const QString &message);

private:
    ResultPages &pages_;
    // Set by a failed read until the rows are read again: further cells
    // stay blank without asking the server again on every paint.
    mutable bool failed_ = false;
    int strict_ = 0;
};

}  // namespace search
}  // namespace soramiru
