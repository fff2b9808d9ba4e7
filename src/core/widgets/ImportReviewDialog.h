#pragma once
// "取込の確認": what an import will do with its file, before anything is
// written. The counts, every problem line (line, field, value, reason) and
// a CSV export of them; "取込実行" accepts, "キャンセル" writes nothing.

#include "core/db/Database.h"
#include "core/tables/ImportReview.h"
#include "core/tables/TableImport.h"
#include "core/ui/Prompter.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace soramiru {

class ImportReviewDialog : public QDialog {
    Q_OBJECT
public:
    ImportReviewDialog(const tableio::ImportReview &review, const QString &fileName, Prompter &prompter,
                       QWidget *parent = nullptr);

    // Asks where the problem list goes; empty: cancelled. Tests answer without a dialog.
    void setSaveChooser(std::function<QString()> chooser) { chooseSave_ = std::move(chooser); }
    // "CSV出力": writes the problem list; false when nothing was written.
    bool exportProblems();

    QTableWidget *problemTable() const { return table_; }
    QPushButton *runButton() const { return run_; }
    QPushButton *exportButton() const { return export_; }
    QPushButton *cancelButton() const { return cancel_; }

    // Shows the review modally; true when "取込実行" was chosen.
    static bool confirm(const tableio::ImportReview &review, const QString &fileName, Prompter &prompter, QWidget *parent);

    // Whether to write a reviewed file; tests answer without the window.
    using Reviewer = std::function<bool(const tableio::ImportReview &review, const QString &file)>;
    // A table routine's read in two steps over the file read once: a dry run
    // for the review, then, when accepted, the same lines written (a bad line
    // is left out, not a stop). A file that cannot be read is told. True when
    // written.
    static bool readTableReviewed(Database &db, const QString &file, const QString &table, int keyCount,
                                  tableio::ReadOptions options, Prompter &prompter, const Reviewer &reviewer);

private:
    const tableio::ImportReview &review_;
    Prompter &prompter_;
    std::function<QString()> chooseSave_;
    QTableWidget *table_;
    QPushButton *run_;
    QPushButton *export_;
    QPushButton *cancel_;
};

}  // namespace soramiru
