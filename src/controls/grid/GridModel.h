#pragma once
// The columns a list grid shows over its rows: which field, under which
// title, how wide, in which display format. Rows come from any flat model
// (a QSqlQueryModel over a query, or a model the window fills); the grid
// view and the export both read the texts from here, so they always agree.

#include "controls/grid/DisplayFormat.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>

namespace soramiru {

class GridModel;

// One row of the source, read by field name; what a calculated column sees.
class GridRow {
public:
    GridRow(const GridModel &model, int row) : model_(model), row_(row) {}
    int row() const { return row_; }
    // Null when the field does not exist.
    QVariant value(const QString &field) const;

private:
    const GridModel &model_;
    int row_;
};

struct GridColumn {
    static constexpr int kDefaultWidth = 80;

    QString field;                 // source field, any case; empty for a calculated column
    QString title;                 // empty shows the field name
    int width = kDefaultWidth;     // pixels; 0 or less hides the column, also from exports
    QString format;                // display format of numbers and dates (DisplayFormat.h)
    display::ValueKind kind = display::ValueKind::Auto;
    std::function<QVariant(const GridRow &)> calculate;  // set for a calculated column
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject *parent = nullptr);

    // Not owned. A model without columns of its own (setColumns never called)
    // shows every source field under its name.
    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const { return source_; }

    void setColumns(const QList<GridColumn> &columns);
    int addColumn(const GridColumn &column);
    const QList<GridColumn> &columns() const { return columns_; }
    void setColumnWidth(int column, int width);
    void setColumnTitle(int column, const QString &title);
    // The display format of every column showing the field, when that field
    // holds numbers or dates; false when no such column exists.
    bool usingSet(const QString &field, const QString &format);

    // Whether there are rows to browse: a source with fields and no failed query.
    bool isOpen() const;
    // Source column of a field name in any case, -1 when there is none.
    int sourceColumnOf(const QString &field) const;

    // The text a cell shows.
    QString displayText(int row, int column) const;
    QString title(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

Q_SIGNALS:
    // Titles or widths changed; the view applies them.
    void columnsChanged();

private:
    QVariant sourceValue(int row, int sourceColumn) const;
    display::ValueKind kindOf(int column) const;
    void resolveColumns();
    void sourceAboutToReset();
    void sourceReset();
    void sourceLayoutAboutToChange();
    void sourceLayoutChanged();

    QPointer<QAbstractItemModel> source_;
    QList<GridColumn> columns_;
    bool autoColumns_ = true;
    QList<int> sourceColumns_;                 // per column, -1 when calculated or missing
    QList<display::ValueKind> declaredKinds_;  // per column, from the source's field types
    QHash<QString, int> fieldIndex_;           // lower-case field name to source column
    QList<QMetaObject::Connection> sourceConnections_;
    QModelIndexList layoutProxy_;
    QList<QPersistentModelIndex> layoutSource_;
};

}  // namespace soramiru
