/*
 * Offers a button per CSV source and takes the chosen file through two steps: a check that writes
 * nothing, then the write, once the reviewer has accepted the findings. Both steps work on the
 * same import_ object, so the check has to come before the write. last_ holds the outcome of the
 * latest step and decides what the user is told. A successful write or an empty file name closes
 * the window; other outcomes leave it open.
 */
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
    : ImportDialog(prompter, QStringLiteral("BookCSVLoad"), QStringLiteral("他社図書館ソフトのＣＳＶデータ読込"), parent),
      dm_(dm),
      import_(dm.data())
{
    QVBoxLayout *layout = body();
    layout->addWidget(new QLabel(QStringLiteral("①　図書館ソフト「りいぶる」で、図書データをＣＳＶ出力する。\n"
                                                "②　そのＣＳＶファイルを指定して読込む。"),
                                 this));

    auto *grid = new QGridLayout;
    int i = 0;
    for (const CsvSource source : kCsvSources) {
        auto *b = new QPushButton(sourceCaption(source), this);
        b->setAccessibleName(sourceCaption(source));
        b->setMinimumSize(140, 36);
        // Three buttons to a row: the fifth, with i = 4, lands in row 1, column 1.
        grid->addWidget(b, i / 3, i % 3);
        buttons_[source] = b;
        connect(b, &QPushButton::clicked, this, guard(prompter_, [this, source] { load(source); }));
        ++i;
    }
    layout->addLayout(grid);

    layout->addWidget(progress());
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

void TBookCSVLoad::load(CsvSource source)
{
    const QString file = chooseFile_(source);
    if (file.isEmpty()) {
        QDialog::reject();  // no file: nothing to load, the window closes
        return;
    }
    QList<QWidget *> controls;
    for (auto &[each, button] : buttons_)
        controls.append(button);
    controls.append(close_);
    const QString stopped = QStringLiteral("読込みを中止しました。図書データは変更していません。");
    // The file is read and checked first; nothing is written until the review is accepted.
    last_ = {};
    // The second runImport sits inside the condition so that && keeps apply() from starting when
    // the reviewer declines; a declined review falls through without a message here.
    if (runImport(controls, [&] { last_ = import_.review(source, file, progress()); })) {
        if (!last_.error.isEmpty()) {
            prompter_.warn(last_.error);
        } else if (last_.cancelled) {
            prompter_.inform(stopped);
        } else if (reviewer_(last_.review, file)
                   && runImport(controls, [&] { last_ = import_.apply(progress()); })) {
            if (last_.written) {
                accept();  // success is silent
                return;
            }
            // By now last_ is the result of apply(), no longer that of the review.
            if (last_.cancelled)
                prompter_.inform(stopped);
            else if (!last_.error.isEmpty())
                prompter_.warn(last_.error);
        }
    }
    // Focus returns to the button just used, so another file of the same source can be tried at
    // once.
    buttons_.at(source)->setFocus();
}

}  // namespace soramiru::imports
