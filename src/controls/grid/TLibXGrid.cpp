/*
 * Shows the rows of a source model through one GridModel and gives that same model to the
 * exporter, so view and export work from the same columns. The source is either the grid's own
 * query model, filled by setQuery(), or a model the caller supplies. Column widths travel both
 * ways: changes in the model are applied to the header, and widths dragged in the header are
 * stored in the model. The applying_ flag keeps these two directions from feeding each other.
 */
#include "controls/grid/TLibXGrid.h"

#include "controls/grid/ExportProgressWindow.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/widgets/MessageBoxPrompter.h"

#include <QAction>
#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

namespace soramiru {

namespace {

// Runs in the constructor's initializer list while export_ is being built, so ownPrompter_ has to
// stay declared before export_; otherwise it would not be constructed yet when this assigns to it.
Prompter &chosen(Prompter *given, std::unique_ptr<Prompter> &own, QWidget *window)
{
    if (given)
        return *given;
    own = std::make_unique<MessageBoxPrompter>(window);
    return *own;
}

}  // namespace

TLibXGrid::TLibXGrid(QWidget *parent, Prompter *prompter)
    : QTableView(parent), model_(this), export_(model_, chosen(prompter, ownPrompter_, this))
{
    QTableView::setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    connect(&model_, &GridModel::columnsChanged, this, &TLibXGrid::applyColumns);
    connect(&model_, &QAbstractItemModel::modelReset, this, &TLibXGrid::applyColumns);
    // Hiding a section is also reported as a resize, with size 0; storing that would overwrite the
    // column's width.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!applying_ && size > 0)
            model_.setColumnWidth(column, size);
    });

    auto *excel = new QAction(QStringLiteral(u"エクセル出力"), this);
    connect(excel, &QAction::triggered, this, [this] { CopyExcel(); });
    addAction(excel);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

TLibXGrid::~TLibXGrid()
{
    // The view lets go of the grid's model before that member is destroyed.
    QTableView::setModel(nullptr);
    // queryModel_ is a child object, deleted only by the base destructor after model_ is gone, and
    // a caller's model may live longer still.
    model_.setSourceModel(nullptr);
}

bool TLibXGrid::setQuery(Database &db, const QString &sql, const QVariantMap &params)
{
    if (!queryModel_)
        queryModel_ = new QSqlQueryModel(this);
    queryError_.clear();
    QSqlQuery query(db.handle());
    bool ok = query.prepare(sql);
    if (ok) {
        // Names bind with or without the colon: "PM1" and ":PM1" both become ":PM1".
        for (auto it = params.constBegin(); it != params.constEnd(); ++it)
            query.bindValue(it.key().startsWith(u':') ? it.key() : u':' + it.key(), value::forEngine(it.value()));
        ok = query.exec();
    }
    if (!ok) {
        queryError_ = query.lastError().text();
        queryModel_->clear();
    } else {
        queryModel_->setQuery(std::move(query));
        // A statement that ran can still be refused by the model, for example when its result is
        // forward-only.
        if (queryModel_->lastError().isValid()) {
            queryError_ = queryModel_->lastError().text();
            ok = false;
        }
    }
    // True on first use and after setSourceModel() has put another model in place.
    if (model_.sourceModel() != queryModel_)
        model_.setSourceModel(queryModel_);
    return ok;
}

void TLibXGrid::setSourceModel(QAbstractItemModel *source)
{
    model_.setSourceModel(source);
}

int TLibXGrid::addColumn(const QString &field, const QString &title, int width, const QString &format)
{
    GridColumn column;
    column.field = field;
    column.title = title;
    column.width = width;
    column.format = format;
    return model_.addColumn(column);
}

void TLibXGrid::applyColumns()
{
    // Hiding and resizing below both raise sectionResized; with the flag set, the handler does not
    // write back into the column list this loop is reading.
    applying_ = true;
    const QList<GridColumn> &columns = model_.columns();
    for (int c = 0; c < columns.size(); ++c) {
        const int width = columns[c].width;
        setColumnHidden(c, width <= 0);
        if (width > 0)
            setColumnWidth(c, width);
    }
    applying_ = false;
}

bool TLibXGrid::CopyExcel()
{
    ExportProgressWindow progress(this);
    return export_.copyExcel(progress);
}

int TLibXGrid::CopyCsvFile()
{
    ExportProgressWindow progress(this);
    return export_.copyCsvFile(progress);
}

}  // namespace soramiru
