#pragma once
// Rows that feed a data band. Field names are matched without regard to case,
// as the table and field names of the databases are.

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace soramiru {
class Query;
}

namespace soramiru::report {

class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    // The field names, in column order.
    virtual QStringList fields() const = 0;
    // -1 when there is no such field.
    virtual int column(const QString &field) const = 0;
    virtual QVariant value(int row, int column) const = 0;
};

// Rows held in memory: a query's answer, or rows a window computed itself.
class RowTable final : public DataSource {
public:
    RowTable() = default;
    explicit RowTable(const QStringList &columns);

    // Every remaining row of an executed query.
    static std::shared_ptr<RowTable> fromQuery(Query &query);
    // n rows without fields, for bands that print once per item of the caller's own list.
    static std::shared_ptr<RowTable> ofCount(int n);

    void addRow(QVariantList values);

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    QStringList fields() const override { return columns_; }
    int column(const QString &field) const override;
    QVariant value(int row, int column) const override;
    const QStringList &columns() const { return columns_; }

private:
    QStringList columns_;
    QHash<QString, int> index_;
    std::vector<QVariantList> rows_;
};

}  // namespace soramiru::report
