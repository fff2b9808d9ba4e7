/*
 * Puts an import before the user and writes to the database only after approval.
 * readTableReviewed() loads the file once, passes its lines through writeTable() as a dry run,
 * hands the outcome to the reviewer and, on a yes, passes the same lines through again for real.
 * The dialog can give that answer by way of confirm(): it lists the problems, exports them on
 * request and ends in accept or reject. It does not touch the database itself.
 */
#include "core/widgets/ImportReviewDialog.h"

#include "core/tables/TextFile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace soramiru {

// Keeps references to the review and the prompter, not copies, so both must outlive the dialog;
// exportProblems() still reads the review long after construction.
ImportReviewDialog::ImportReviewDialog(const tableio::ImportReview &review, const QString &fileName, Prompter &prompter,
                                       QWidget *parent)
    : QDialog(parent), review_(review), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("取込の確認"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("「%1」の取込内容を確認してください。まだ何も書き込んでいません。")
                                   .arg(QFileInfo(fileName).fileName()),
                               this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto *summary = new QLabel(review.summary(), this);
    summary->setAccessibleName(QStringLiteral("取込件数"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    table_ = new QTableWidget(static_cast<int>(review.problems.size()), 5, this);
    table_->setAccessibleName(QStringLiteral("問題のある行"));
    table_->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("項目"), QStringLiteral("値"),
                                       QStringLiteral("理由"), QStringLiteral("扱い")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    // A file with very many problems shows the first ones; the export holds all.
    constexpr int kShown = 5000;
    // Cuts the table down to the limit before any cell is filled: 12000 problems leave 5000 rows,
    // 300 leave 300. The loop below runs to this row count, not to the number of problems.
    table_->setRowCount(std::min<int>(kShown, static_cast<int>(review.problems.size())));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const tableio::ImportProblem &p = review.problems[static_cast<size_t>(r)];
        const QStringList cells{tableio::ImportReview::lineText(p), p.field, tableio::ImportReview::excerpt(p.value), p.reason,
                                tableio::ImportReview::handling(p)};
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);

    auto *buttons = new QHBoxLayout;
    export_ = new QPushButton(QStringLiteral("CSV出力"), this);
    run_ = new QPushButton(QStringLiteral("取込実行"), this);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    for (QPushButton *b : {export_, run_, cancel_}) {
        b->setAccessibleName(b->text());
        b->setMinimumSize(120, 36);
    }
    // With no problems there is nothing to export, and with no accepted line nothing to import. In
    // the latter case the focus set at the end goes to the cancel button, since a disabled button
    // cannot take it.
    export_->setEnabled(!review.problems.empty());
    run_->setEnabled(review.accepted() > 0);
    buttons->addWidget(export_);
    buttons->addStretch();
    buttons->addWidget(run_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    // Exporting leaves the dialog open, so the list can be saved first and the import decided
    // afterwards; the other two buttons close it.
    connect(export_, &QPushButton::clicked, this, [this] { exportProblems(); });
    connect(run_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The default chooser; setSaveChooser() replaces it, and exportProblems() relies on an empty
    // name meaning that the user backed out.
    chooseSave_ = [this] {
        return QFileDialog::getSaveFileName(this, QString(), QStringLiteral("取込の問題.CSV"),
                                            QStringLiteral("CSVファイル (*.CSV *.csv)"));
    };
    resize(900, 520);  // fits 1366×768 with room for the window frame
    (run_->isEnabled() ? run_ : cancel_)->setFocus();
}

bool ImportReviewDialog::exportProblems()
{
    const QString file = chooseSave_();
    if (file.isEmpty())
        return false;
    // write() answers with an error text, empty on success. The CSV comes from the review rather
    // than the table, so the display limit does not shorten it.
    if (const QString error = textfile::write(file, review_.toCsv()); !error.isEmpty()) {
        prompter_.warn(error);
        return false;
    }
    return true;
}

bool ImportReviewDialog::confirm(const tableio::ImportReview &review, const QString &fileName, Prompter &prompter,
                                 QWidget *parent)
{
    ImportReviewDialog dialog(review, fileName, prompter, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool ImportReviewDialog::readTableReviewed(Database &db, const QString &file, const QString &table, int keyCount,
                                           tableio::ReadOptions options, Prompter &prompter, const Reviewer &reviewer)
{
    // Read once: the run writes the lines the review showed, not the file as it is by then.
    const tableio::TableFile lines = tableio::loadTableFile(file, options.format);
    if (!lines.found)
        return false;
    // Overrides whatever the caller passed and stays set for both passes, so that a bad line is
    // treated in the real run as it was in the review.
    options.stopAtBadLine = false;
    options.dryRun = true;
    const tableio::ImportResult reviewed = tableio::writeTable(db, lines, table, keyCount, options);
    // A dry run that stopped has no complete review to offer, so the reviewer is not asked.
    if (reviewed.stopped) {
        prompter.warn(reviewed.error);
        return false;
    }
    if (!reviewer(reviewed.review, file))
        return false;
    // The only option that changes between the passes; anything else altered here would make the
    // result differ from what was approved.
    options.dryRun = false;
    const tableio::ImportResult written = tableio::writeTable(db, lines, table, keyCount, options);
    // Checked again because the real pass can stop even though the dry run did not. A false return
    // therefore does not tell the caller whether the user declined or the write stopped.
    if (written.stopped) {
        prompter.warn(written.error);
        return false;
    }
    return true;
}

}  // namespace soramiru
