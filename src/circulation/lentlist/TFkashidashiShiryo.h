#pragma once
// "貸出図書資料": the whole lending register joined with books and patrons,
// three searches, and the spreadsheet export.

#include "circulation/lentlist/LentList.h"
#include "core/widgets/RunContext.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace soramiru {

class TLibXGrid;

class TFkashidashiShiryo : public QDialog {
    Q_OBJECT
public:
    TFkashidashiShiryo(RunContext &run, QWidget *parent = nullptr);

    TLibXGrid *grid() const { return grid_; }
    circulation::LentListModel *model() const { return model_; }
    QLineEdit *searchEdit(circulation::LentSearch which) const;
    QPushButton *clearButton() const { return clear_; }
    QPushButton *excelButton() const { return excel_; }

    // Enter in a search input: its search, or the full list when it is empty.
    void search(circulation::LentSearch which);
    // "検索解除".
    void clearSearch();

private:
    RunContext &run_;
    circulation::LentListModel *model_;
    TLibXGrid *grid_;
    QLineEdit *book_, *isbn_, *student_;
    QPushButton *clear_, *excel_;
};

}  // namespace soramiru
