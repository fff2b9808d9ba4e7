/*
 * Maps a list of grid columns onto the columns of a flat source model and turns the source's
 * values into display texts. resolveColumns() builds the lookup tables, one from field name to
 * source column and two that run parallel to the column list, and must run inside a model reset
 * whenever the source's fields or the column list change. Reading a cell then goes from grid
 * column to source column, or to the column's calculation, and on to the formatter. Row numbers
 * are the same on both sides, so the source's row signals are passed on unchanged. No cell values
 * are stored here.
 */
#include "controls/grid/GridModel.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <algorithm>

namespace soramiru {

QVariant GridRow::value(const QString &field) const
{
    const int column = model_.sourceColumnOf(field);
    // A source that has gone away or a field it lacks gives a null value, so a calculation can ask
    // for optional fields.
    if (column < 0 || !model_.sourceModel())
        return {};
    const QAbstractItemModel &source = *model_.sourceModel();
    return source.data(source.index(row_, column), Qt::DisplayRole);
}

namespace {

// The field's type as the query declares it: SQLite answers 0/1 for a flag and
// PostgreSQL a NUMERIC as text, yet both say what the field holds.
display::ValueKind declaredKind(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return display::ValueKind::Flag;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return display::ValueKind::Number;
    case QMetaType::QDate:
        return display::ValueKind::Date;
    case QMetaType::QDateTime:
        return display::ValueKind::DateTime;
    default:
        return display::ValueKind::Auto;  // SQLite declares dates as text
    }
}

}  // namespace

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

void GridModel::setSourceModel(QAbstractItemModel *source)
{
    // The reset opens before the source is swapped, because rowCount() reads the source directly
    // and views must not see the new count early.
    beginResetModel();
    // Only the connections made here are cut, by their handles; others between the same two
    // objects stay.
    for (const auto &c : std::as_const(sourceConnections_))
        disconnect(c);
    sourceConnections_.clear();
    source_ = source;
    if (source) {
        // A flat model: rows are forwarded one to one, any change of the
        // source's columns re-reads the field names.
        sourceConnections_ = {
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &GridModel::sourceAboutToReset),
            connect(source, &QAbstractItemModel::modelReset, this, &GridModel::sourceReset),
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                    [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); }),
            connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); }),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); }),
            connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); }),
            connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &GridModel::sourceAboutToReset),
            connect(source, &QAbstractItemModel::rowsMoved, this, &GridModel::sourceReset),
            connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, &GridModel::sourceAboutToReset),
            connect(source, &QAbstractItemModel::columnsInserted, this, &GridModel::sourceReset),
            connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, &GridModel::sourceAboutToReset),
            connect(source, &QAbstractItemModel::columnsRemoved, this, &GridModel::sourceReset),
            connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, &GridModel::sourceAboutToReset),
            connect(source, &QAbstractItemModel::columnsMoved, this, &GridModel::sourceReset),
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &GridModel::sourceLayoutAboutToChange),
            connect(source, &QAbstractItemModel::layoutChanged, this, &GridModel::sourceLayoutChanged),
            connect(source, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                        // Calculated columns may read any field of the row.
                        if (!columns_.isEmpty())
                            Q_EMIT dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), columns_.size() - 1));
                    }),
            connect(source, &QObject::destroyed, this,
                    [this] {
                        // A QPointer is already null when destroyed() is emitted, so
                        // resolveColumns() finds no source. Generated columns disappear, while
                        // columns set by the window stay and resolve to -1.
                        beginResetModel();
                        resolveColumns();
                        endResetModel();
                    }),
        };
    }
    resolveColumns();
    endResetModel();
    Q_EMIT columnsChanged();
}

void GridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    columns_ = columns;
    // Nothing turns this back on: from here a new source no longer changes the column list, only
    // where its fields are found.
    autoColumns_ = false;
    resolveColumns();
    endResetModel();
    Q_EMIT columnsChanged();
}

int GridModel::addColumn(const GridColumn &column)
{
    // The first column added replaces the generated ones instead of joining them, and so gets
    // index 0.
    QList<GridColumn> columns = autoColumns_ ? QList<GridColumn>{} : columns_;
    columns << column;
    setColumns(columns);
    return int(columns_.size()) - 1;
}

void GridModel::setColumnWidth(int column, int width)
{
    // An unchanged width sends no signal, so a listener that writes the same width back does not
    // start a loop.
    if (column < 0 || column >= columns_.size() || columns_[column].width == width)
        return;
    // The lookup tables depend on fields and not on widths, so no reset is needed and a view keeps
    // its selection.
    columns_[column].width = width;
    Q_EMIT columnsChanged();
}

void GridModel::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].title = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

bool GridModel::usingSet(const QString &field, const QString &format)
{
    bool found = false;
    for (int c = 0; c < columns_.size(); ++c) {
        if (columns_[c].field.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        // Set before the kind is looked at: a text or flag column leaves its format alone but
        // still makes the answer true.
        found = true;
        // A column of kind Auto does take the format, since a date that SQLite declares as text
        // arrives here as Auto.
        const display::ValueKind kind = kindOf(c);
        if (kind == display::ValueKind::Text || kind == display::ValueKind::Flag)
            continue;
        columns_[c].format = format;
    }
    if (found && rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
    return found;
}

bool GridModel::isOpen() const
{
    // A source with fields but no rows still counts as open.
    if (!source_ || source_->columnCount() <= 0)
        return false;
    if (const auto *sql = qobject_cast<const QSqlQueryModel *>(source_.data()))
        return !sql->lastError().isValid();
    return true;
}

int GridModel::sourceColumnOf(const QString &field) const
{
    // The keys are stored in lower case, so the name has to be folded the same way before the
    // lookup.
    return fieldIndex_.value(field.toLower(), -1);
}

QVariant GridModel::sourceValue(int row, int sourceColumn) const
{
    return source_->data(source_->index(row, sourceColumn), Qt::DisplayRole);
}

display::ValueKind GridModel::kindOf(int column) const
{
    const display::ValueKind given = columns_[column].kind;
    // A kind set on the column wins over the one the query declares. Auto remains when neither
    // says anything, and the value itself then has to tell.
    return given != display::ValueKind::Auto ? given : declaredKinds_.value(column, display::ValueKind::Auto);
}

QString GridModel::displayText(int row, int column) const
{
    // The column is checked here because callers may pass any number; the row goes on to the
    // source unchecked.
    if (!source_ || column < 0 || column >= columns_.size())
        return {};
    const GridColumn &c = columns_[column];
    QVariant value;
    // A calculation goes before the field, even when the column names one. A column with neither a
    // calculation nor a known field formats a null value.
    if (c.calculate)
        value = c.calculate(GridRow(*this, row));
    else if (const int sc = sourceColumns_[column]; sc >= 0)
        value = sourceValue(row, sc);
    return display::displayText(value, kindOf(column), c.format);
}

QString GridModel::title(int column) const
{
    if (column < 0 || column >= columns_.size())
        return {};
    const GridColumn &c = columns_[column];
    return c.title.isEmpty() ? c.field : c.title;
}

void GridModel::resolveColumns()
{
    // All three tables are rebuilt from nothing, since positions from the previous source would
    // point at other fields.
    fieldIndex_.clear();
    sourceColumns_.clear();
    declaredKinds_.clear();
    const auto *sql = qobject_cast<const QSqlQueryModel *>(source_.data());
    const QSqlRecord record = sql ? sql->record() : QSqlRecord();
    const int count = source_ ? source_->columnCount() : 0;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // PostgreSQL folds unquoted names to lower case; fields match in any case.
        const QString name = sql ? record.fieldName(i) : source_->headerData(i, Qt::Horizontal).toString();
        names << name;
        // When a query returns the same name twice, the first column keeps it and lookups by name
        // find that one.
        if (!fieldIndex_.contains(name.toLower()))
            fieldIndex_.insert(name.toLower(), i);
    }
    if (autoColumns_) {
        // A new query keeps what the window set on a field of the last one.
        QList<GridColumn> previous;
        previous.swap(columns_);
        for (const QString &name : std::as_const(names)) {
            const auto kept = std::find_if(previous.cbegin(), previous.cend(), [&](const GridColumn &c) {
                return c.field.compare(name, Qt::CaseInsensitive) == 0;
            });
            // Title, width, format and kind are carried over by name, so a column keeps them even
            // if the new query returns it at another position. A field missing from the new query
            // loses its settings.
            GridColumn column = kept != previous.cend() ? *kept : GridColumn();
            // The spelling of the new query replaces the kept one.
            column.field = name;
            columns_.append(column);
        }
    }
    for (const GridColumn &c : std::as_const(columns_)) {
        // A calculated column gets -1 even if it has a field name; the other methods take -1 to
        // mean that there is no source cell to read or write.
        const int sc = c.calculate ? -1 : sourceColumnOf(c.field);
        sourceColumns_ << sc;
        // Only a SQL source declares types. Both lists get one entry per column here, which keeps
        // them parallel to columns_.
        declaredKinds_ << (sql && sc >= 0 ? declaredKind(record.field(sc).metaType()) : display::ValueKind::Auto);
    }
}

void GridModel::sourceAboutToReset()
{
    beginResetModel();
}

void GridModel::sourceReset()
{
    // The tables must be ready before endResetModel(), because views read the cells again as soon
    // as it signals.
    resolveColumns();
    endResetModel();
    // A list set by the window is not altered by a source reset, so its titles and widths need no
    // new application.
    if (autoColumns_)
        Q_EMIT columnsChanged();
}

void GridModel::sourceLayoutAboutToChange()
{
    Q_EMIT layoutAboutToBeChanged();
    // Taken after the signal, because views and proxies may create their persistent indexes in
    // answer to it, and those have to be moved too.
    layoutProxy_ = persistentIndexList();
    layoutSource_.clear();
    // Column 0 stands for the whole source row; the grid column is kept in layoutProxy_ at the
    // same position in the list.
    for (const QModelIndex &i : std::as_const(layoutProxy_))
        layoutSource_ << QPersistentModelIndex(source_->index(i.row(), 0));
}

void GridModel::sourceLayoutChanged()
{
    for (qsizetype i = 0; i < layoutProxy_.size(); ++i) {
        const QPersistentModelIndex &s = layoutSource_[i];
        // A cell at row 2, column 3 whose source row moves to 5 becomes row 5, column 3. If the
        // source row no longer exists, the index is made invalid.
        changePersistentIndex(layoutProxy_[i], s.isValid() ? index(s.row(), layoutProxy_[i].column()) : QModelIndex());
    }
    layoutProxy_.clear();
    layoutSource_.clear();
    Q_EMIT layoutChanged();
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent gets 0, as a flat table has no children. The same holds for columnCount().
    return parent.isValid() || !source_ ? 0 : source_->rowCount();
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !source_)
        return {};
    const int column = index.column();
    const int sc = sourceColumns_.value(column, -1);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), column);
    case Qt::EditRole:
        // The raw result is returned without the display format, unlike the display role.
        if (columns_[column].calculate)
            return columns_[column].calculate(GridRow(*this, index.row()));
        return sc >= 0 ? source_->data(source_->index(index.row(), sc), Qt::EditRole) : QVariant();
    case Qt::TextAlignmentRole: {
        // A calculated column has no source cell, so its alignment comes from running the
        // calculation through the edit role.
        const QVariant v = sc >= 0 ? sourceValue(index.row(), sc) : data(index, Qt::EditRole);
        display::ValueKind kind = kindOf(column);
        // With no kind given or declared, the value decides, so cells of one column may be aligned
        // differently.
        if (kind == display::ValueKind::Auto)
            kind = display::kindOf(v);
        if (kind == display::ValueKind::Number)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        // Other roles, such as colours and fonts, come from the source cell; a calculated column
        // has none to offer.
        return sc >= 0 ? source_->data(source_->index(index.row(), sc), role) : QVariant();
    }
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // value() answers -1 for a column out of range, so this is harmless before the index is
    // checked.
    const int sc = sourceColumns_.value(index.column(), -1);
    if (!index.isValid() || !source_ || sc < 0 || role != Qt::EditRole)
        return false;
    // No dataChanged is emitted here: the source's own signal is forwarded and refreshes the whole
    // row, calculated columns included.
    return source_->setData(source_->index(index.row(), sc), value, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    const int sc = sourceColumns_.value(index.column(), -1);
    if (!index.isValid() || !source_)
        return Qt::NoItemFlags;
    // Calculated and unresolved columns can be selected but not edited, in line with setData(),
    // which refuses them.
    if (sc < 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return source_->flags(source_->index(index.row(), sc));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return title(section);
    // Rows are numbered from 1 for the user, so row 0 shows 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

bool GridModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && source_ && source_->canFetchMore({});
}

void GridModel::fetchMore(const QModelIndex &parent)
{
    // The new rows come back through the source's insert signals, which are forwarded, so nothing
    // is announced here.
    if (!parent.isValid() && source_)
        source_->fetchMore({});
}

}  // namespace soramiru
