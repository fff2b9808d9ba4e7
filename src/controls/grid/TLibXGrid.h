#pragma once
// The list grid of every list window: rows of a query (or of a model the
// window fills) under the columns the window sets, and "エクセル出力".

#include "controls/grid/GridExport.h"
#include "controls/grid/GridModel.h"

#include <QTableView>
#include <QVariantMap>

#include <memory>

class QSqlQueryModel;

namespace soramiru {

class Database;
class Prompter;

class TLibXGrid : public QTableView {
    Q_OBJECT
public:
    // Without a prompter the grid shows its messages in message boxes.
    explicit TLibXGrid(QWidget *parent = nullptr, Prompter *prompter = nullptr);
    ~TLibXGrid() override;

    // Rows of a statement with :PM1 … parameters, read by the grid's own
    // query model. False when the statement fails (queryError() says why);
    // the grid is then empty and its export has nothing to write.
    bool setQuery(Database &db, const QString &sql, const QVariantMap &params = {});
    QString queryError() const { return queryError_; }
    // Rows of a model the window keeps (not owned).
    void setSourceModel(QAbstractItemModel *source);

    // Columns in order; a width of 0 hides a column and leaves it out of exports.
    void setColumns(const QList<GridColumn> &columns) { model_.setColumns(columns); }
    int addColumn(const QString &field, const QString &title, int width = GridColumn::kDefaultWidth,
                  const QString &format = {});
    GridModel &gridModel() { return model_; }
    // Display format of a numeric or date field.
    bool UsingSet(const QString &field, const QString &format) { return model_.usingSet(field, format); }

    GridExportSettings &exportSettings() { return export_.settings; }
    GridExport &exporter() { return export_; }
    // The export with its progress window; see GridExport.
    bool CopyExcel();
    int CopyCsvFile();

private:
    void applyColumns();

    std::unique_ptr<Prompter> ownPrompter_;
    GridModel model_;
    GridExport export_;
    QSqlQueryModel *queryModel_ = nullptr;
    QString queryError_;
    bool applying_ = false;
};

}  // namespace soramiru
