#pragma once
// The lending register editor without widgets: the rows under the display
// range and the date restriction, read a page at a time in lending-date
// order, the edits with the lent-flag rule, and the deletion of returned
// loans by period. Every typed value reaches the engine bound.

#include "core/db/Database.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QVariantList>

#include <optional>
#include <vector>

namespace soramiru::circulation {

enum class DisplayRange { All, OnLoan, Student };

struct RegisterFilter {
    DisplayRange range = DisplayRange::All;
    QString student;                 // the typed operational number ("生徒検索")
    std::optional<QDate> from, to;   // lending-date restriction; none when unset

    // The WHERE clause with its values in params; "1=1" without conditions.
    QString where(QVariantMap &params) const;
};

// The editable fields in column order; 生徒名 and 書名 follow as read-only looks.
const QStringList &registerFields();
const QStringList &registerTitles();

class RegisterPages {
public:
    static constexpr int kPageRows = 100;

    explicit RegisterPages(Database &db);

    void setFilter(const RegisterFilter &filter);
    const RegisterFilter &filter() const { return filter_; }
    // Reads the count again and forgets the pages (after a change).
    void refresh();
    int rowCount() const { return count_; }
    // The rows of the register and, last, a new row being typed.
    int shownRows() const { return count_ + (pending_ ? 1 : 0); }
    // Column c of registerTitles() order; dates as QDate.
    QVariant value(int row, int column) const;
    // The row's key (LOAN_ID).
    QVariant identity(int row) const;
    // The editable fields of a row as shown.
    QVariantMap shown(int row) const;
    int pagesRead() const { return pagesRead_; }
    // The engine's message of a page that could not be read (its rows show
    // empty); cleared by reading it.
    QString takeError();

    // A typed value into a row. An existing row is written at once, and only
    // while it still holds what is shown (AppError otherwise, and for a value
    // of the wrong kind); the new row keeps its values until savePending().
    // kashidashiF: any non-empty text is stored as "1".
    enum class Write { Written, Kept };
    Write write(int row, const QString &field, const QVariant &typedValue);
    void remove(int row);
    // ＋: a new row after the last, written by savePending() only once it
    // has a book and a patron (false, nothing written, until then).
    void addPlaceholder();
    bool hasPending() const { return pending_.has_value(); }
    bool savePending();
    void dropPending();

private:
    const std::vector<QVariantList> &page(int number) const;

    Database &db_;
    RegisterFilter filter_;
    int count_ = 0;
    mutable QHash<int, std::vector<QVariantList>> pages_;
    mutable int pagesRead_ = 0;
    mutable QString error_;
    std::optional<QVariantMap> pending_;
};

// "期間指定での削除": the returned loans whose return date lies in the range,
// in one transaction; open loans never go. Answers how many went.
qint64 deleteReturnedLoans(Database &db, const QDate &from, const QDate &to);
QString periodDeletionQuestion(const QString &rangeStart, const QString &rangeEnd);

// The grid's rows; edits go through RegisterPages at once.
class RegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RegisterModel(RegisterPages &pages, QObject *parent = nullptr);
    RegisterPages &pages() { return pages_; }
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // An existing row was changed (the readjustment is due on closing).
    void rowEdited();
    void refused(const QString &message);

private:
    RegisterPages &pages_;
};

}  // namespace soramiru::circulation
