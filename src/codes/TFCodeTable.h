#pragma once
// The grid editor of one code table: code and name, a navigator, Enter from
// code to name to the next row's code. TFNDC adds print and CSV exchange.

#include "codes/CodeTables.h"
#include "controls/grid/GridEditor.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/ImportReviewDialog.h"

#include <QDialog>

class QTableView;
class QPushButton;
class QHBoxLayout;

namespace soramiru {

class TFCodeTable : public QDialog {
    Q_OBJECT
public:
    TFCodeTable(codes::CodeTable kind, TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    QTableView *grid() const { return editor_->grid(); }
    EditableTableModel *model() const { return editor_->model(); }
    QPushButton *navigatorButton(const QString &name) const { return editor_->navigatorButton(name); }
    // Writes the row in editing; false (with the engine's message shown) when refused.
    bool postPending() { return editor_->postPending(); }

protected:
    void done(int result) override;
    QHBoxLayout *extraButtons() const { return editor_->toolbar(); }
    TDM &dm_;
    Prompter &prompter_;
    const codes::CodeTableInfo &info_;
    GridEditor *editor_;
};

class TFNDC : public TFCodeTable {
    Q_OBJECT
public:
    TFNDC(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    static QString defaultCsvName() { return QStringLiteral("図書分類マスタ.CSV"); }
    // The file actions without their dialogs.
    void writeCsv(const QString &file);
    // Reads the file after its review ("取込実行"); nothing is written on cancel.
    void readCsv(const QString &file);
    void print();
    // Tests answer the review without its window.
    void setReviewer(ImportReviewDialog::Reviewer reviewer) { reviewer_ = std::move(reviewer); }

private:
    ImportReviewDialog::Reviewer reviewer_;
};

class TFHKN : public TFCodeTable {
    Q_OBJECT
public:
    TFHKN(TDM &dm, Prompter &prompter, QWidget *parent = nullptr) : TFCodeTable(codes::CodeTable::Hkn, dm, prompter, parent) {}
};

class TFZAIGEN : public TFCodeTable {
    Q_OBJECT
public:
    TFZAIGEN(TDM &dm, Prompter &prompter, QWidget *parent = nullptr)
        : TFCodeTable(codes::CodeTable::Zaigen, dm, prompter, parent) {}
};

class TFUKEIRE : public TFCodeTable {
    Q_OBJECT
public:
    TFUKEIRE(TDM &dm, Prompter &prompter, QWidget *parent = nullptr)
        : TFCodeTable(codes::CodeTable::Ukeire, dm, prompter, parent) {}
};

// Adds the four windows to the main menu.
void registerCodeWindows();

}  // namespace soramiru
