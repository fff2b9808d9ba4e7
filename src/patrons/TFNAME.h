#pragma once
// The patron registry window (利用者名の登録): the grid of patrons, the
// label and class-list tools, and the CSV exchange.

#include "controls/grid/GridEditor.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/ImportReviewDialog.h"

#include <QDialog>

class QComboBox;
class QTabWidget;

namespace soramiru {

class TFNAME : public QDialog {
    Q_OBJECT
public:
    TFNAME(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    GridEditor *editor() const { return editor_; }
    QTabWidget *pages() const { return pages_; }
    QComboBox *ordering() const { return ordering_; }
    // The page actions without their file dialogs.
    void exportCsv(const QString &file);
    // Reads the file after its review ("取込実行"); nothing is written on cancel.
    void importCsv(const QString &file);
    void deleteBlankRows();
    // Tests answer the review without its window.
    void setReviewer(ImportReviewDialog::Reviewer reviewer) { reviewer_ = std::move(reviewer); }

    void done(int result) override;

private:
    QWidget *makeGridPage();
    QWidget *makeBarcodePage();
    QWidget *makeAuxPage();
    QString askCsvFile(bool save);

    TDM &dm_;
    Prompter &prompter_;
    GridEditor *editor_ = nullptr;
    QTabWidget *pages_ = nullptr;
    QComboBox *ordering_ = nullptr;
    ImportReviewDialog::Reviewer reviewer_;
};

// Adds the window to the main menu.
void registerPatronWindows();

}  // namespace soramiru
