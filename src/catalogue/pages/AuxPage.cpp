/*
 * Builds a page of catalogue chores, whose buttons either open a registered window through
 * BookPageHost or run AuxWork on the catalogue. The handlers that do the work here run it inside
 * host_.act, gather their input from the host's file chooser or the run's range dialog, and pass
 * it to aux_. An import or a merge first posts the edit open in the host's form and afterwards
 * tells the host that the catalogue changed. Some maintenance commands start hidden and are
 * revealed through HotSpot widgets.
 */
#include "catalogue/pages/AuxPage.h"

#include "catalogue/batch/BatchWindows.h"
#include "catalogue/pages/BookPageHost.h"
#include "catalogue/pages/PageHelp.h"
#include "catalogue/pages/PageWidgets.h"
#include "controls/range/RangeDialogs.h"
#include "controls/range/TSetRenge0.h"
#include "core/startup/TDM.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru::catalogue {

using namespace pagewidgets;

// The page and aux_ keep references to the host, its database and its prompter, so all three must
// outlive the page. In the body, r is the next free grid row; a new block must advance it by the
// rows it fills, or the following block lands on top of it.
AuxPage::AuxPage(BookPageHost &host, QWidget *parent)
    : QWidget(parent), host_(host), aux_(host.runContext().dm.data(), host.runContext().prompter)
{
    setObjectName(QStringLiteral(u"補助作業"));
    auto *outer = new QGridLayout(this);
    int r = 0;

    // Merge with its choice.
    auto *mergeBox = new QGroupBox(QStringLiteral(u"併合するときの選択"), this);
    auto *mergeRow = new QHBoxLayout(mergeBox);
    mergeMode_ = new QButtonGroup(this);
    const QString modes[] = {QStringLiteral(u"追加のみ"), QStringLiteral(u"更新及び追加")};
    for (int i = 0; i < 2; ++i) {
        auto *radio = new QRadioButton(modes[i], mergeBox);
        radio->setAccessibleName(modes[i]);
        // The id matters: mergeCatalogue takes id 1 as Update and otherwise uses Add, so the
        // captions must keep this order.
        mergeMode_->addButton(radio, i);
        mergeRow->addWidget(radio);
    }
    mergeMode_->button(0)->setChecked(true);
    auto *merge = pageButton(QStringLiteral(u"図書ﾃﾞｰﾀの併合"), this);
    connect(merge, &QPushButton::clicked, this, [this] { mergeCatalogue(); });
    outer->addWidget(merge, r, 0);
    outer->addWidget(mergeBox, r, 1, 1, 2);
    ++r;

    auto *bulk = pageButton(QStringLiteral(u"データの一括削除"), this, QStringLiteral(u"データの一括削除が出来ます。"));
    connect(bulk, &QPushButton::clicked, this, [this] {
        host_.openRegistered(QStringLiteral("TFBOOK_DEL"), [this] { host_.afterCatalogueChange(false); });
    });
    outer->addWidget(bulk, r++, 0);

    const struct {
        QString caption;
        std::function<void()> run;
    } exchange[] = {{QStringLiteral(u"CSVﾃﾞｰﾀ出力"), [this] { exportRange(false); }},
                    {QStringLiteral(u"TSVﾃﾞｰﾀ出力"), [this] { exportRange(true); }},
                    {QStringLiteral(u"CSVﾃﾞｰﾀ読込"), [this] { importFile(false); }},
                    {QStringLiteral(u"TSVﾃﾞｰﾀ読込"), [this] { importFile(true); }}};
    for (int i = 0; i < 4; ++i) {
        auto *b = pageButton(exchange[i].caption, this);
        // connect copies the std::function, so the handler stays valid after the local exchange
        // array is gone.
        connect(b, &QPushButton::clicked, this, exchange[i].run);
        // Fills the columns downwards: i = 0 and 1 put the exports in rows r and r + 1 of column
        // 0, i = 2 and 3 put the imports in the same rows of column 1. Two rows are used, hence
        // the step of 2 below.
        outer->addWidget(b, r + i % 2, i / 2);
    }
    r += 2;

    auto *marc = pageButton(QStringLiteral(u"MARCデータの読込み"), this);
    connect(marc, &QPushButton::clicked, this, [this] {
        host_.openRegistered(QStringLiteral("TBookMarcLoad"), [this] { host_.afterCatalogueChange(true); });
    });
    outer->addWidget(marc, r++, 0);

    const struct {
        QString caption, window;
    } batch[] = {{QStringLiteral(u"コードの一括変換"), QStringLiteral("TFBook_wk4")},
                 {QStringLiteral(u"廃棄図書の連続設定"), kDiscardWindow},
                 {QStringLiteral(u"禁帯図書の連続設定"), kNoLendingWindow},
                 {QStringLiteral(u"保管場所の連続設定"), QStringLiteral("TFBook_WK7")}};
    for (int i = 0; i < 4; ++i) {
        auto *b = pageButton(batch[i].caption, this);
        // Copied for the handler to capture by value, since batch is a local array that ends with
        // the constructor.
        const QString window = batch[i].window;
        connect(b, &QPushButton::clicked, this, [this, window] {
            host_.openRegistered(window, [this] { host_.afterCatalogueChange(false); });
        });
        outer->addWidget(b, r + i % 2, i / 2);
    }
    r += 2;

    auto *help = pageButton(QStringLiteral(u"書誌データの入出力について"), this);
    connect(help, &QPushButton::clicked, this, [this] {
        // The help file is written into the export folder at the click, and the path returned by
        // that call is what gets opened.
        host_.act([this] { host_.openUrl(QUrl::fromLocalFile(help::writeDataExchangeHelp(host_.runContext().exportFolder))); });
    });
    outer->addWidget(help, r++, 0);

    // The hidden maintenance commands.
    auto *importFrame = new QFrame(this);
    importFrame->setFrameShape(QFrame::StyledPanel);
    importPanel_ = importFrame;
    importPanel_->setObjectName(QStringLiteral("importPanel"));
    auto *ip = new QVBoxLayout(importPanel_);
    auto *importNote = note(QStringLiteral(u"他社の図書館ソフトから出力されたＣＳＶファイルを読込みます。"), importPanel_);
    auto *csv2 = pageButton(QStringLiteral(u"CSVデータ読込２"), importPanel_, QStringLiteral(u"CSVファイルの入力が出来ます。"));
    connect(csv2, &QPushButton::clicked, this, [this] {
        host_.openRegistered(QStringLiteral("TBookCSVLoad"), [this] { host_.afterCatalogueChange(true); });
    });
    // A second step of hiding: with the frame already visible, the note and the CSV button still
    // wait for this spot's callback.
    auto *reveal = new HotSpot(importPanel_, [importNote, csv2] {
        importNote->show();
        csv2->show();
    });
    reveal->setObjectName(QStringLiteral("importPanelSpot"));
    reveal->setMinimumHeight(20);
    ip->addWidget(reveal);
    ip->addWidget(importNote);
    ip->addWidget(csv2);
    // Qt shows children together with their parent unless they were hidden explicitly, so these
    // calls are what keeps the commands out of sight when the page opens.
    importNote->hide();
    csv2->hide();
    importPanel_->hide();

    auto *isbn = pageButton(QStringLiteral(u"ISBNコード変換"), this);
    isbn->hide();
    connect(isbn, &QPushButton::clicked, this, [this] {
        host_.act([this] {
            // Zero converted books still counts as a finished run and moves the form; only -1, the
            // declined question, leaves it where it is.
            if (aux_.convertIsbn() >= 0)
                host_.form().first();
        });
    });
    auto *tidy = pageButton(QStringLiteral(u"テキスト清書"), this);
    tidy->hide();
    connect(tidy, &QPushButton::clicked, this, [this] {
        host_.act([this] {
            if (aux_.tidyTexts() >= 0)
                host_.form().first();
        });
    });
    auto *spots = new QHBoxLayout;
    auto *spot1 = new HotSpot(this, [this] { importPanel_->show(); });
    spot1->setObjectName(QStringLiteral("importSpot"));
    auto *spot2 = new HotSpot(this, [isbn] { isbn->show(); });
    spot2->setObjectName(QStringLiteral("isbnSpot"));
    auto *spot3 = new HotSpot(this, [tidy] { tidy->show(); });
    spot3->setObjectName(QStringLiteral("tidySpot"));
    spots->addWidget(spot1);
    spots->addWidget(spot2);
    spots->addWidget(isbn);
    spots->addWidget(spot3);
    spots->addWidget(tidy);
    spots->addStretch(1);
    outer->addWidget(importPanel_, r++, 0, 1, 3);
    outer->addLayout(spots, r++, 0, 1, 4);
    outer->setColumnStretch(3, 1);
    // r is now the row below the last block. It takes the spare height, as column 3 takes the
    // spare width, which keeps the buttons together at the top left.
    outer->setRowStretch(r, 1);
}

void AuxPage::showImportPanel()
{
    // This also works before the page is on screen: Qt notes the child as shown and displays it
    // along with its parent.
    importPanel_->setVisible(true);
}

// Goes through the range dialog, the number check and the file choice before AuxWork writes;
// backing out at one of these stages leaves no file written by this call.
void AuxPage::exportRange(bool tabs)
{
    host_.act([this, tabs] {
        RunContext &run = host_.runContext();
        if (!run.ranges) {
            run.prompter.inform(unavailable(QStringLiteral("TSetRenge0")));
            return;
        }
        RangeDialogs &r = *run.ranges;
        // The dialog belongs to the run and not to this page, so its title and heading are set
        // before each use.
        r.number().setWindowTitle(auxmsg::kRangeCaption);
        r.number().setHeading(auxmsg::kRangePrompt);
        if (r.number().exec() != QDialog::Accepted)
            return;
        bool okFrom = false, okTo = false;
        // The range comes back as text in the RangeDialogs object. " 120 " reads as 120, while an
        // empty input or "12a" fails the conversion and ends the export.
        const qint64 from = r.RangeStart.trimmed().toLongLong(&okFrom), to = r.RangeEnd.trimmed().toLongLong(&okTo);
        if (!okFrom || !okTo)
            return;
        const QString file = tabs ? host_.chooseFile(true, QStringLiteral("Book.TXT"), QStringLiteral("*.TXT (*.TXT *.txt)"))
                                  : host_.chooseFile(true, QStringLiteral("Book.CSV"), QStringLiteral("*.CSV (*.CSV *.csv)"));
        if (file.isEmpty())
            return;
        aux_.exportRange(from, to, file, tabs);
    });
}

void AuxPage::importFile(bool tabs)
{
    // This message only informs; the user can still back out at the file chooser or at the review.
    host_.runContext().prompter.inform(auxmsg::importWarning());
    host_.act([this, tabs] {
        // The open edit goes into the table before the import works on it. Because this comes
        // ahead of the file choice, the edit stays posted even when that choice is cancelled.
        if (host_.form().editing())
            host_.form().post();
        const QString file = tabs ? host_.chooseFile(false, QStringLiteral("Book.txt"), QStringLiteral("*.TXT (*.TXT *.txt)"))
                                  : host_.chooseFile(false, QStringLiteral("Book.CSV"), QStringLiteral("*.CSV (*.CSV *.csv)"));
        if (file.isEmpty())
            return;
        Prompter &prompter = host_.runContext().prompter;
        // AuxWork calls this reviewer between checking the file and writing it, so the dialog's
        // answer decides the import. A refusal gives false and skips the refresh, as the table has
        // not changed.
        if (aux_.importFile(file, tabs, [this, &prompter](const tableio::ImportReview &review, const QString &name) {
                return ImportReviewDialog::confirm(review, name, prompter, this);
            }))
            host_.afterCatalogueChange(true);
    });
}

void AuxPage::mergeCatalogue()
{
    host_.act([this] {
        if (host_.form().editing())
            host_.form().post();
        const QString file = host_.chooseFile(false, TDM::dataFileName(),
                                              QStringLiteral(u"図書データ (%1)").arg(TDM::dataFileName()));
        if (file.isEmpty())
            return;
        // Only the folder of the chosen file is used: /old/data/books gives /old/data. AuxWork
        // shows a merge error itself and its result is not read here, so the refresh below also
        // follows a merge that reported an error.
        aux_.merge(QFileInfo(file).absolutePath(),
                   mergeMode_->checkedId() == 1 ? tableio::MergeMode::Update : tableio::MergeMode::Add);
        host_.afterCatalogueChange(true);
    });
}

}  // namespace soramiru::catalogue
