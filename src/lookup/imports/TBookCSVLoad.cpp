#include "lookup/imports/TBookCSVLoad.h"

#include "core/widgets/Guard.h"
#include "lookup/imports/ImportProgress.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru::imports {

TBookCSVLoad::TBookCSVLoad(TDM &dm, Prompter &prompter, QWidget *parent)
    : QDialog(parent), dm_(dm), prompter_(prompter), import_(dm.data(), dm.settings(), prompter)
{
    setWindowTitle(QStringLiteral("BookCSVLoad"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("他社図書館ソフトのＣＳＶデータ読込"), this);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading->setFont(big);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("この機能は今後、追加をしていきます。"), this));
    layout->addWidget(new QLabel(QStringLiteral("①　図書館ソフト「りいぶる」で、図書データをＣＳＶ出力する。\n"
                                                "②　そのＣＳＶファイルを指定して読込む。"),
                                 this));

    auto *grid = new QGridLayout;
    int i = 0;
    for (const CsvSource source : kCsvSources) {
        auto *b = new QPushButton(sourceCaption(source), this);
        b->setAccessibleName(sourceCaption(source));
        b->setMinimumSize(140, 36);
        grid->addWidget(b, i / 3, i % 3);
        buttons_[source] = b;
        connect(b, &QPushButton::clicked, this, guard(prompter_, [this, source] { load(source); }));
        ++i;
    }
    layout->addLayout(grid);

    progress_ = new ImportProgress(this);
    layout->addWidget(progress_);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    close_ = new QPushButton(QStringLiteral("閉じる"), this);
    close_->setAccessibleName(QStringLiteral("閉じる"));
    close_->setMinimumSize(120, 36);
    bottom->addWidget(close_);
    layout->addLayout(bottom);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    chooseFile_ = [this](CsvSource) { return askFile(); };
    buttons_.at(CsvSource::Riiburu)->setFocus();
}

QString TBookCSVLoad::askFile()
{
    return QFileDialog::getOpenFileName(this, QString(), dm_.values.workingFolder,
                                        QStringLiteral("CSVファイル (*.CSV *.csv)"));
}

void TBookCSVLoad::setButtonsEnabled(bool enabled)
{
    for (auto &[source, button] : buttons_)
        button->setEnabled(enabled);
    close_->setEnabled(enabled);
}

void TBookCSVLoad::load(CsvSource source)
{
    const QString file = chooseFile_(source);
    if (file.isEmpty()) {
        QDialog::reject();  // no file: nothing to load, the window closes
        return;
    }
    setButtonsEnabled(false);
    progress_->start();
    const bool ran = guarded(prompter_, [&] { last_ = import_.run(source, file, progress_); });
    progress_->finish();
    setButtonsEnabled(true);
    if (ran && !last_.stopped)
        accept();
    else
        buttons_.at(source)->setFocus();
}

void TBookCSVLoad::reject()
{
    // Escape while a file is read stops it; the import undoes the file.
    if (progress_->running()) {
        progress_->cancel();
        return;
    }
    QDialog::reject();
}

}  // namespace soramiru::imports
