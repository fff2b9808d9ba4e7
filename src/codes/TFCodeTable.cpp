/*
 * Shows a code table in an editable grid and, for the classification table, adds printing and CSV
 * exchange. The base dialog seeds an empty table before it creates the grid editor, and its
 * derived classes choose the table by passing a CodeTable value. Printing and export read the
 * database rather than the grid, so the row being edited is posted first. Closing posts it too,
 * whereas import discards it. The windows are registered by name as factories, which build a
 * dialog when one is opened.
 */
#include "codes/TFCodeTable.h"

#include "codes/NdcListReport.h"
#include "core/tables/TableExport.h"
#include "core/tables/TableImport.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace soramiru {

TFCodeTable::TFCodeTable(codes::CodeTable kind, TDM &dm, Prompter &prompter, QWidget *parent)
    : QDialog(parent), dm_(dm), prompter_(prompter), info_(codes::info(kind))
{
    setWindowTitle(info_.caption);
    // A seed that fails (a repeated code in NDC.CSV) is told; the window still opens.
    guarded(prompter_, [&] {
        QString problem;
        codes::seedDefaults(dm_.data(), kind, dm_.values.workingFolder, &problem);
        if (!problem.isEmpty())
            prompter_.warn(problem);
    });

    auto *layout = new QVBoxLayout(this);
    editor_ = new GridEditor(dm_.data(), info_.table, prompter_, this);
    editor_->setColumns({info_.codeField, info_.nameField}, {info_.codeTitle, info_.nameTitle});
    editor_->grid()->setColumnWidth(0, 110);
    // The input method is off for the code and on for the name, which is usually typed in
    // Japanese.
    editor_->setInputMethod(info_.codeField, false);
    editor_->setInputMethod(info_.nameField, true);
    layout->addWidget(editor_);

    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // In a QDialog an auto-default button can be triggered by Enter, which the grid needs for
    // moving between cells.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(460, 560);
}

// accept(), reject(), Escape and the title bar's close button all end up here, so no way of
// closing skips the pending row. posted starts as false: if posting is refused or throws, the
// window stays open with the row still in it.
void TFCodeTable::done(int result)
{
    bool posted = false;
    guarded(prompter_, [&] { posted = !model()->hasPendingRow() || postPending(); });
    if (!posted)
        return;
    QDialog::done(result);
}

TFNDC::TFNDC(TDM &dm, Prompter &prompter, QWidget *parent) : TFCodeTable(codes::CodeTable::Ndc, dm, prompter, parent)
{
    // readCsv hands this over when it runs, so a reviewer set later through setReviewer takes its
    // place.
    reviewer_ = [this](const tableio::ImportReview &review, const QString &file) {
        return ImportReviewDialog::confirm(review, file, prompter_, this);
    };
    auto add = [this](const QString &name, const QString &label, auto slot) {
        auto *b = new QPushButton(label, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, guard(prompter_, slot));
        extraButtons()->addWidget(b);
    };
    add(QStringLiteral("printButton"), QStringLiteral("印　刷"), [this] { print(); });
    add(QStringLiteral("csvInButton"), QStringLiteral("CSV入力"), [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QDir(dm_.values.workingFolder).filePath(defaultCsvName()),
                                                          QStringLiteral("CSVファイル (*.CSV *.csv)"));
        if (!file.isEmpty())
            readCsv(file);
    });
    add(QStringLiteral("csvOutButton"), QStringLiteral("CSV出力"), [this] {
        QFileDialog dialog(this, QString(), QDir(dm_.values.workingFolder).filePath(defaultCsvName()),
                           QStringLiteral("CSVファイル (*.CSV *.csv)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets .CSV added.
        dialog.setDefaultSuffix(QStringLiteral("CSV"));
        // The writer asks before replacing a file itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            writeCsv(dialog.selectedFiles().first());
    });
}

// The export reads the table, so the row in editing must be written first; if it is refused, no
// file is made.
void TFNDC::writeCsv(const QString &file)
{
    if (!postPending())
        return;
    // The header carries the column titles, as the grid shows them.
    tableio::tableToCsv(dm_.data(), info_.table, file, prompter_,
                        {{info_.codeField, info_.codeTitle}, {info_.nameField, info_.nameTitle}});
}

// Unposted edits are dropped before the import touches the table, even if the review is then
// cancelled. The reload afterwards brings the imported rows into the grid.
void TFNDC::readCsv(const QString &file)
{
    model()->revertAll();
    ImportReviewDialog::readTableReviewed(dm_.data(), file, info_.table, 0, {}, prompter_, reviewer_);
    editor_->reload();
}

// The report runs its own query, so an unposted row would be absent from the print.
void TFNDC::print()
{
    if (!postPending())
        return;
    codes::showNdcList(dm_, prompter_, this);
}

// Calls after the first return at once, so each window is registered a single time.
void registerCodeWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto add = [](const QString &window, auto make) {
        // make is captured by copy because the registry calls it long after add has returned. The
        // dialog belongs to a unique_ptr and is destroyed as soon as exec() returns, so each
        // opening starts with a new one.
        WindowRegistry::instance().add(window, [make](QWidget *parent, RunContext &run) {
            auto window = make(run.dm, run.prompter, parent);
            window->exec();
        });
    };
    add(QStringLiteral("TFNDC"), [](TDM &dm, Prompter &p, QWidget *w) { return std::make_unique<TFNDC>(dm, p, w); });
    add(QStringLiteral("TFHKN"), [](TDM &dm, Prompter &p, QWidget *w) { return std::make_unique<TFHKN>(dm, p, w); });
    add(QStringLiteral("TFZAIGEN"), [](TDM &dm, Prompter &p, QWidget *w) { return std::make_unique<TFZAIGEN>(dm, p, w); });
    add(QStringLiteral("TFUKEIRE"), [](TDM &dm, Prompter &p, QWidget *w) { return std::make_unique<TFUKEIRE>(dm, p, w); });
}

}  // namespace soramiru
