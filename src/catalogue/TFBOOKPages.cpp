// The label, auxiliary, stock-check and bulk-deletion pages of TFBOOK.

#include "catalogue/TFBOOK.h"
#include "catalogue/batch/BatchWindows.h"

#include "catalogue/pages/PageHelp.h"
#include "controls/grid/TLibXGrid.h"
#include "controls/range/RangeDialogs.h"
#include "controls/range/TSetRenge0.h"
#include "core/Progress.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "core/widgets/TLibEdit.h"
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace soramiru {

using namespace catalogue;

namespace {

// Makes a button in the style shared by the label, auxiliary, stock-check and deletion pages. The
// caller still has to place it in a layout and connect it; the parent owns it.
QPushButton *pageButton(const QString &caption, QWidget *parent, const QString &tip = {})
{
    auto *b = new QPushButton(caption, parent);
    // In a QDialog a push button is auto-default, so Enter pressed in an input could click it.
    // With this off, Enter cannot start a print, an import or a deletion by accident.
    b->setAutoDefault(false);
    b->setAccessibleName(caption);
    b->setMinimumHeight(32);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// Lines break only at the \n in the text, because word wrap is off. The longest line therefore
// sets the label's minimum width, so long notes have to be broken by hand.
QLabel *note(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(false);
    return l;
}

// "選択": the items numbered from 0, each button's id its number.
QGroupBox *choiceBox(const QStringList &items, QButtonGroup *group, QWidget *parent)
{
    auto *choice = new QGroupBox(QStringLiteral(u"選択"), parent);
    auto *rows = new QVBoxLayout(choice);
    rows->setSpacing(0);
    rows->setContentsMargins(6, 2, 6, 2);
    // With three items the ids are 0, 1 and 2, and the second reads "1 " followed by its text. No
    // button is checked here, so checkedId() gives -1 until something is chosen, and the callers
    // treat a negative id as "no list".
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(QStringLiteral("%1 %2").arg(i).arg(items[i]), choice);
        radio->setAccessibleName(items[i]);
        group->addButton(radio, i);
        rows->addWidget(radio);
    }
    return choice;
}

QLabel *step(const QString &mark, QWidget *parent)
{
    auto *l = new QLabel(mark, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A double-click on it calls back (the hidden commands' hot spots).
class HotSpot : public QFrame {
public:
    // The callback must not be empty, as the double-click runs it without a test. The frame has no
    // shape and draws nothing by itself, so the minimum size is what gives it an area that can be
    // hit.
    HotSpot(QWidget *parent, std::function<void()> onDouble) : QFrame(parent), onDouble_(std::move(onDouble))
    {
        setMinimumSize(40, 24);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override { onDouble_(); }

private:
    std::function<void()> onDouble_;
};

// The page's progress bar as the import's progress.
class BarProgress final : public Progress {
public:
    // Only borrows the bar, which has to outlive this object. loadStockFile makes one on the stack
    // for the length of a single load.
    explicit BarProgress(QProgressBar *bar) : bar_(bar) {}
    void step(qint64 done, qint64 total, const QString &) override
    {
        // A maximum of 0 would turn the bar into Qt's moving "busy" display, so an empty total
        // counts as 1.
        bar_->setMaximum(int(std::max<qint64>(total, 1)));
        bar_->setValue(int(done));
        // Lets the bar repaint while the load holds the event loop. User input is left out, so no
        // click or key can start a second job in the middle of this one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The bar goes back to empty at the end rather than staying full, and since cancelled() is
    // constantly false, the job is not asked to stop halfway.
    void end() override { bar_->setValue(0); }
    bool cancelled() const override { return false; }

private:
    QProgressBar *bar_;
};

QString unavailable(const QString &name)
{
    return QStringLiteral(u"この画面（%1）は、このプログラムではまだ使えません。").arg(name);
}

// Keys of the deletion grid: Space toggles the mark of the current row.
class SpaceToggle : public QObject {
public:
    // Works only after installEventFilter on the grid. The parent passed here owns the filter, so
    // with the grid as parent both go together.
    SpaceToggle(QObject *parent, std::function<void()> toggle) : QObject(parent), toggle_(std::move(toggle)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            toggle_();
            // True ends the handling of the key here; otherwise the item view would also act on
            // Space and could change the selection. Other events pass on untouched.
            return true;
        }
        return false;
    }

private:
    std::function<void()> toggle_;
};

}  // namespace

// Opens another window by its registered name. A name missing from the registry gives a message
// instead of an opened window. `after` is captured by reference, so act must have run the work
// before this call returns.
void TFBOOK::openRegistered(const QString &name, const std::function<void()> &after)
{
    const WindowOpener *opener = WindowRegistry::instance().find(name);
    if (!opener) {
        run_.prompter.inform(unavailable(name));
        return;
    }
    // Whatever is typed on the registration page is written before the other window works on BOOK.
    act([this, opener, &after] {
        if (form_.editing())
            form_.post();
        (*opener)(this, run_);
        // Runs once the opener has returned, within the same act. The label page passes no
        // callback; the auxiliary page uses it to bring the form back in step with BOOK.
        if (after)
            after();
    });
}

// Puts the form on a book that still exists after other code has changed BOOK. With false it tries
// to stay where it was: if book 120 was current and is still stored, it goes to 120 again; if 120
// was deleted, it goes to the last book.
void TFBOOK::afterCatalogueChange(bool toLast)
{
    const std::optional<qint64> was = form_.currentId();
    // The order of the tests matters: `was` may be empty and is dereferenced only after that has
    // been ruled out, and goTo is tried only for a number that exists. Each failed test leads to
    // last().
    if (toLast || !was || !form_.store().exists(*was) || !form_.goTo(*was))
        form_.last();
}

// Builds the label page from a small table of caption, window name and optional note, one grid row
// per entry. Another label window needs only another entry, provided its name is registered.
QWidget *TFBOOK::makeLabelPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral(u"図書ラベル印刷"));
    auto *outer = new QVBoxLayout(page);
    outer->addWidget(note(QStringLiteral(u"通常は、\n先にﾊﾞｰｺｰﾄﾞラベルを印刷して図書に添付してから図書登録をしてください。"), page));
    outer->addSpacing(12);
    auto *grid = new QGridLayout;
    const struct {
        QString caption, window, note;
    } buttons[] = {{QStringLiteral(u"書名付ﾊﾞｰｺｰﾄﾞ印刷"), QStringLiteral("TFBOOK_WK2"), {}},
                   {QStringLiteral(u"バーコード連番印刷"), QStringLiteral("TFBOOK_WK1"), {}},
                   {QStringLiteral(u"背表紙ラベル印刷"), QStringLiteral("TFBOOK_WK3"), QStringLiteral(u"書籍の背表紙に添付するラベルです。")}};
    int r = 0;
    for (const auto &b : buttons) {
        auto *button = pageButton(b.caption, page);
        button->setMinimumWidth(220);
        // The lambda runs long after `buttons` has gone out of scope, so it needs its own copy of
        // the name and not a reference to the entry.
        const QString window = b.window;
        connect(button, &QPushButton::clicked, this, [this, window] { openRegistered(window); });
        grid->addWidget(button, r, 0);
        if (!b.note.isEmpty())
            grid->addWidget(note(b.note, page), r, 1);
        ++r;
    }
    // Column 2 holds nothing and takes the spare width, which keeps the buttons and their notes
    // together at the left.
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);
    outer->addSpacing(20);
    outer->addWidget(note(QStringLiteral(u"バーコードリーダーの読み取りの関係で\n"
                                         u"バーコードラベルの印刷は原則レーザープリンタとしていましたが、\n"
                                         u"最近のインクジェットプリンタは、黒色顔料が使われていますので、\n"
                                         u"インクジェットプリンタでも問題ありません。"),
                         page));
    outer->addStretch(1);
    return page;
}

// Builds the auxiliary page on one grid, with r as the next free row. Single buttons advance it by
// one and the blocks of four by two, so a new block must move r by as many rows as it fills.
QWidget *TFBOOK::makeAuxPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral(u"補助作業"));
    auto *outer = new QGridLayout(page);
    int r = 0;

    // Merge with its choice.
    auto *mergeBox = new QGroupBox(QStringLiteral(u"併合するときの選択"), page);
    auto *mergeRow = new QHBoxLayout(mergeBox);
    // The ids carry the meaning: mergeCatalogue reads 1 as Update and anything else as Add.
    // Changing the order of the captions without changing that test would swap the two modes.
    mergeMode_ = new QButtonGroup(this);
    const QString modes[] = {QStringLiteral(u"追加のみ"), QStringLiteral(u"更新及び追加")};
    for (int i = 0; i < 2; ++i) {
        auto *radio = new QRadioButton(modes[i], mergeBox);
        radio->setAccessibleName(modes[i]);
        mergeMode_->addButton(radio, i);
        mergeRow->addWidget(radio);
    }
    // One mode is checked from the start, so the merge never runs without a choice; the default
    // adds without updating.
    mergeMode_->button(0)->setChecked(true);
    auto *merge = pageButton(QStringLiteral(u"図書ﾃﾞｰﾀの併合"), page);
    connect(merge, &QPushButton::clicked, this, [this] { mergeCatalogue(); });
    outer->addWidget(merge, r, 0);
    outer->addWidget(mergeBox, r, 1, 1, 2);
    ++r;

    auto *bulk = pageButton(QStringLiteral(u"データの一括削除"), page, QStringLiteral(u"データの一括削除が出来ます。"));
    connect(bulk, &QPushButton::clicked, this, [this] {
        // False asks to keep the current book. The other window may have deleted it, and then
        // afterCatalogueChange falls back to the last one.
        openRegistered(QStringLiteral("TFBOOK_DEL"), [this] { afterCatalogueChange(false); });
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
        auto *b = pageButton(exchange[i].caption, page);
        // connect keeps its own copy of the function, so the local table may go when this method
        // returns.
        connect(b, &QPushButton::clicked, this, exchange[i].run);
        // Fills the block by columns: i = 0 and 1 go to rows r and r + 1 of column 0, i = 2 and 3
        // to the same rows of column 1. The outputs thus stand at the left and the imports at the
        // right.
        outer->addWidget(b, r + i % 2, i / 2);
    }
    r += 2;

    auto *marc = pageButton(QStringLiteral(u"MARCデータの読込み"), page);
    connect(marc, &QPushButton::clicked, this, [this] {
        openRegistered(QStringLiteral("TBookMarcLoad"), [this] { afterCatalogueChange(true); });
    });
    outer->addWidget(marc, r++, 0);

    const struct {
        QString caption, window;
    } batch[] = {{QStringLiteral(u"コードの一括変換"), QStringLiteral("TFBook_wk4")},
                 {QStringLiteral(u"廃棄図書の連続設定"), kDiscardWindow},
                 {QStringLiteral(u"禁帯図書の連続設定"), kNoLendingWindow},
                 {QStringLiteral(u"保管場所の連続設定"), QStringLiteral("TFBook_WK7")}};
    // Placed like the exchange buttons above, two rows by two columns. Each window may rewrite
    // many books, so the form is repositioned when it returns.
    for (int i = 0; i < 4; ++i) {
        auto *b = pageButton(batch[i].caption, page);
        const QString window = batch[i].window;
        connect(b, &QPushButton::clicked, this, [this, window] {
            openRegistered(window, [this] { afterCatalogueChange(false); });
        });
        outer->addWidget(b, r + i % 2, i / 2);
    }
    r += 2;

    auto *help = pageButton(QStringLiteral(u"書誌データの入出力について"), page);
    connect(help, &QPushButton::clicked, this, [this] {
        // The help page is written into the export folder at each click and the resulting path is
        // handed to openUrl_ as a local file address. Inside act, as both writing and opening can
        // fail.
        act([this] { openUrl_(QUrl::fromLocalFile(help::writeDataExchangeHelp(run_.exportFolder))); });
    });
    outer->addWidget(help, r++, 0);

    // The hidden maintenance commands.
    auto *importFrame = new QFrame(page);
    importFrame->setFrameShape(QFrame::StyledPanel);
    importPanel_ = importFrame;
    importPanel_->setObjectName(QStringLiteral("importPanel"));
    auto *ip = new QVBoxLayout(importPanel_);
    auto *importNote = note(QStringLiteral(u"他社の図書館ソフトから出力されたＣＳＶファイルを読込みます。"), importPanel_);
    auto *csv2 = pageButton(QStringLiteral(u"CSVデータ読込２"), importPanel_, QStringLiteral(u"CSVファイルの入力が出来ます。"));
    connect(csv2, &QPushButton::clicked, this, [this] {
        openRegistered(QStringLiteral("TBookCSVLoad"), [this] { afterCatalogueChange(true); });
    });
    // Second of two steps. A double-click on "importSpot" below the panel shows the panel, and one
    // on this strip inside it then shows the note and the button.
    auto *reveal = new HotSpot(importPanel_, [importNote, csv2] {
        importNote->show();
        csv2->show();
    });
    reveal->setObjectName(QStringLiteral("importPanelSpot"));
    reveal->setMinimumHeight(20);
    ip->addWidget(reveal);
    ip->addWidget(importNote);
    ip->addWidget(csv2);
    // Both are hidden explicitly, so showing the panel does not bring them up with it; they wait
    // for their own show() from the strip.
    importNote->hide();
    csv2->hide();
    importPanel_->hide();

    auto *isbn = pageButton(QStringLiteral(u"ISBNコード変換"), page);
    isbn->hide();
    connect(isbn, &QPushButton::clicked, this, [this] {
        act([this] {
            // A negative result leaves the form on its current book. Zero or more, so also a run
            // that changed nothing, moves to the first book. The text tidying below follows the
            // same rule.
            if (aux_.convertIsbn() >= 0)
                form_.first();
        });
    });
    auto *tidy = pageButton(QStringLiteral(u"テキスト清書"), page);
    tidy->hide();
    connect(tidy, &QPushButton::clicked, this, [this] {
        act([this] {
            if (aux_.tidyTexts() >= 0)
                form_.first();
        });
    });
    auto *spots = new QHBoxLayout;
    // Each spot reveals its command for as long as the page lives; nothing here hides it again.
    // Revealed buttons appear beside their spot, since they share the row with it.
    auto *spot1 = new HotSpot(page, [this] { importPanel_->show(); });
    spot1->setObjectName(QStringLiteral("importSpot"));
    auto *spot2 = new HotSpot(page, [isbn] { isbn->show(); });
    spot2->setObjectName(QStringLiteral("isbnSpot"));
    auto *spot3 = new HotSpot(page, [tidy] { tidy->show(); });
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
    // r has already moved past the last used row, so this empty row takes the spare height and
    // keeps the buttons at the top.
    outer->setRowStretch(r, 1);
    return page;
}

// Returns an empty string when the dialog is cancelled, which the callers take as "do nothing".
// For saving, the dialog does not ask before returning the path of an existing file.
static QString chooseWithDialog(QWidget *parent, const QString &folder, bool save, const QString &suggested, const QString &filter)
{
    const QString start = QDir(folder).filePath(suggested);
    return save ? QFileDialog::getSaveFileName(parent, QString(), start, filter, nullptr, QFileDialog::DontConfirmOverwrite)
                : QFileDialog::getOpenFileName(parent, QString(), start, filter);
}

// Asks for a range of numbers, then for a file, and only then writes. Leaving either dialog ends
// the work with nothing written. `tabs` selects the suggested name, the filter and the format
// passed to aux_.
void TFBOOK::exportRange(bool tabs)
{
    act([this, tabs] {
        if (!run_.ranges) {
            run_.prompter.inform(unavailable(QStringLiteral("TSetRenge0")));
            return;
        }
        RangeDialogs &r = *run_.ranges;
        // The range dialog belongs to the run context and not to this window, so its title and
        // prompt are set before each use.
        r.number().setWindowTitle(auxmsg::kRangeCaption);
        r.number().setHeading(auxmsg::kRangePrompt);
        if (r.number().exec() != QDialog::Accepted)
            return;
        bool okFrom = false, okTo = false;
        const qint64 from = r.RangeStart.trimmed().toLongLong(&okFrom), to = r.RangeEnd.trimmed().toLongLong(&okTo);
        // Both ends must be whole numbers: " 12 " becomes 12, while an empty field or "12a" fails
        // the conversion and the export ends without a message.
        if (!okFrom || !okTo)
            return;
        const QString file = tabs ? chooseFile_(true, QStringLiteral("Book.TXT"), QStringLiteral("*.TXT (*.TXT *.txt)"))
                                  : chooseFile_(true, QStringLiteral("Book.CSV"), QStringLiteral("*.CSV (*.CSV *.csv)"));
        if (file.isEmpty())
            return;
        aux_.exportRange(from, to, file, tabs);
    });
}

// The warning only informs and its answer is not used; the way out is to cancel the file dialog
// that follows. Afterwards the form stands on the last book.
void TFBOOK::importFile(bool tabs)
{
    run_.prompter.inform(auxmsg::importWarning());
    act([this, tabs] {
        // An open edit is written first, so the import works on a table that already holds it and
        // the later move to the last book has nothing pending.
        if (form_.editing())
            form_.post();
        const QString file = tabs ? chooseFile_(false, QStringLiteral("Book.txt"), QStringLiteral("*.TXT (*.TXT *.txt)"))
                                  : chooseFile_(false, QStringLiteral("Book.CSV"), QStringLiteral("*.CSV (*.CSV *.csv)"));
        if (file.isEmpty())
            return;
        aux_.importFile(file, tabs);
        afterCatalogueChange(true);
    });
}

// Merges another catalogue's data file into this one. As with the import, a pending edit is posted
// before the file is chosen and the form ends on the last book.
void TFBOOK::mergeCatalogue()
{
    act([this] {
        if (form_.editing())
            form_.post();
        const QString file = chooseFile_(false, TDM::dataFileName(),
                                         QStringLiteral(u"図書データ (%1)").arg(TDM::dataFileName()));
        if (file.isEmpty())
            return;
        // Only the folder of the chosen file is passed on: picking the data file in /backup/old
        // hands over "/backup/old". The filter therefore offers just the name given by
        // TDM::dataFileName().
        aux_.merge(QFileInfo(file).absolutePath(),
                   mergeMode_->checkedId() == 1 ? tableio::MergeMode::Update : tableio::MergeMode::Add);
        afterCatalogueChange(true);
    });
}

// Builds the stock-check page: the numbered steps, the output and the scan input at the left, the
// list at the right. It also sets the member pointers that the stock methods below use without a
// test, so the page must exist before any of them is called.
QWidget *TFBOOK::makeStockPage()
{
    // A chooser given earlier through setFileChooser is kept. The export, import and merge above
    // call chooseFile_ without testing it, so it has to be set, here or from outside, before they
    // run.
    if (!chooseFile_)
        chooseFile_ = [this](bool save, const QString &suggested, const QString &filter) {
            return chooseWithDialog(this, run_.dm.values.workingFolder, save, suggested, filter);
        };
    if (!scanSound_)
        scanSound_ = [](bool accepted) {
            QApplication::beep();
            // The second tone comes from a timer 150 ms later, so the scan does not wait for it
            // and the next code can be read at once.
            if (!accepted)
                QTimer::singleShot(150, [] { QApplication::beep(); });
        };
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral(u"蔵書点検"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(6, 4, 6, 4);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);

    auto *steps = new QGridLayout;
    steps->addWidget(step(QStringLiteral(u"①"), page), 0, 0);
    resetButton_ = pageButton(QStringLiteral(u"点検初期化"), page);
    connect(resetButton_, &QPushButton::clicked, this, [this] {
        act([this] {
            resetButton_->setEnabled(false);
            const bool done = stock_.reset();
            resetButton_->setEnabled(true);
            // A successful reset checks item 2 and lists it. A false result leaves the chosen item
            // and its list as they were.
            if (done)
                chooseStockItem(2);
        });
    });
    steps->addWidget(resetButton_, 0, 1);
    steps->addWidget(new QLabel(QStringLiteral(u"↓"), page), 1, 0);
    steps->addWidget(step(QStringLiteral(u"②"), page), 2, 0);
    auto *loadBox = new QVBoxLayout;
    loadBox->addWidget(note(QStringLiteral(u"点検ソフトでチェックしたデータの読み込み"), page));
    auto *load = pageButton(QStringLiteral(u"点検データの読み込み"), page);
    connect(load, &QPushButton::clicked, this, [this] { loadStockFile(); });
    loadBox->addWidget(load);
    steps->addLayout(loadBox, 2, 1);
    steps->addWidget(new QLabel(QStringLiteral(u"↓"), page), 3, 0);
    steps->addWidget(step(QStringLiteral(u"③"), page), 4, 0, Qt::AlignTop);
    stockItems_ = new QButtonGroup(this);
    auto *choice = choiceBox(stockListItems(), stockItems_, page);
    // idClicked comes from a user's click and not from setChecked, which is why chooseStockItem
    // has to call showStockList itself.
    connect(stockItems_, &QButtonGroup::idClicked, this, [this](int) { showStockList(); });
    steps->addWidget(choice, 4, 1);
    left->addLayout(steps);

    stockCount_ = new QLabel(page);
    stockCount_->setObjectName(QStringLiteral("stockCount"));
    left->addWidget(stockCount_);

    auto *output = new QGroupBox(QStringLiteral(u"点検結果の出力"), page);
    auto *outRow = new QHBoxLayout(output);
    auto *print = pageButton(QStringLiteral(u"印　　刷"), output);
    connect(print, &QPushButton::clicked, this, [this] {
        // checkedId() is -1 while no list is chosen; then, or without a report presenter, the
        // button does nothing. The report is made by stock_ from the item, whereas the Excel
        // output takes what the grid holds.
        const int item = stockItems_->checkedId();
        if (item < 0 || !run_.reports)
            return;
        guarded(run_.prompter, [&] { run_.reports->present(stock_.report(item, run_.dm.values.organisationName), this); });
    });
    auto *excel = pageButton(QStringLiteral(u"エクセル出力"), output);
    connect(excel, &QPushButton::clicked, this, [this] { act([this] { stockGrid_->CopyExcel(); }); });
    outRow->addWidget(print);
    outRow->addWidget(excel);
    left->addWidget(output);

    progress_ = new QProgressBar(page);
    progress_->setTextVisible(false);
    progress_->setValue(0);
    left->addWidget(progress_);

    // The scan at the shelf: each code answered at once, with a tone.
    auto *scanBox = new QGroupBox(QStringLiteral(u"点検読取（バーコードリーダで1冊ずつ）"), page);
    auto *scanRows = new QVBoxLayout(scanBox);
    scanRows->setContentsMargins(6, 2, 6, 2);
    scanEdit_ = new TLibEdit(scanBox);
    scanEdit_->setObjectName(QStringLiteral("stockScan"));
    scanEdit_->setAccessibleName(QStringLiteral(u"点検読取"));
    scanEdit_->setMaxLength(20);
    // The window's eventFilter sees this input's events before the input does.
    scanEdit_->installEventFilter(this);
    scanRows->addWidget(scanEdit_);
    scanAnswer_ = new QLabel(scanBox);
    scanAnswer_->setObjectName(QStringLiteral("stockAnswer"));
    scanAnswer_->setWordWrap(true);
    scanAnswer_->setMinimumHeight(36);
    scanRows->addWidget(scanAnswer_);
    left->addWidget(scanBox);

    auto *help = pageButton(QStringLiteral(u"図書点検の説明"), page);
    connect(help, &QPushButton::clicked, this, [this] {
        act([this] { openUrl_(QUrl::fromLocalFile(help::writeStockCheckHelp(run_.exportFolder))); });
    });
    left->addWidget(help);
    left->addStretch(1);
    outer->addLayout(left);

    stockGrid_ = new TLibXGrid(page, &run_.prompter);
    stockGrid_->setObjectName(QStringLiteral("stockList"));
    stockGrid_->exporter().setWorkingFolder(run_.exportFolder);
    stockGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QList<GridColumn> columns;
    // The field names must match the result columns of the list query. That is why the empty query
    // in showStockList gives the alias HKN as well.
    auto col = [&](const QString &field, const QString &title, int width) {
        GridColumn c;
        c.field = field;
        c.title = title;
        c.width = width;
        columns << c;
    };
    col(QStringLiteral("BOOK_ID"), QStringLiteral(u"図書番号"), 70);
    col(QStringLiteral("syomei1"), QStringLiteral(u"シリーズ名"), 180);
    col(QStringLiteral("syomei2"), QStringLiteral(u"書名"), 260);
    col(QStringLiteral("seikyu"), QStringLiteral(u"請求記号"), 100);
    col(QStringLiteral("HKN"), QStringLiteral(u"保管場所"), 120);
    stockGrid_->setColumns(columns);
    stockGrid_->UsingSet(QStringLiteral("BOOK_ID"), QStringLiteral("0000000"));
    outer->addWidget(stockGrid_, 1);
    return page;
}

// Null when the group has no button with that id. The group itself is made with the page, so the
// page must have been built.
QRadioButton *TFBOOK::stockItem(int i) const
{
    return qobject_cast<QRadioButton *>(stockItems_->button(i));
}

QRadioButton *TFBOOK::deletionItem(int i) const
{
    return qobject_cast<QRadioButton *>(deleteItems_->button(i));
}

namespace {
// Checks one button without emitting idClicked, so the callers refresh their list themselves. A
// negative item clears the choice, and an id with no button changes nothing.
void checkOnly(QButtonGroup *group, int item)
{
    if (item < 0) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while all are cleared and then restored for the next click.
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
    } else if (QAbstractButton *b = group->button(item)) {
        b->setChecked(true);
    }
}
}  // namespace

void TFBOOK::chooseStockItem(int item)
{
    checkOnly(stockItems_, item);
    showStockList();
}

// Reads the list of the checked item afresh. It is called after a click, a reset, a file load and
// a scan, so the grid and the count follow the database.
void TFBOOK::showStockList()
{
    const int item = stockItems_->checkedId();
    if (item < 0) {
        // The condition 1 = 0 matches no row, so the grid is emptied but still receives a result
        // with the expected column names.
        stockGrid_->setQuery(run_.dm.data(), QStringLiteral("SELECT BOOK_ID, syomei1, syomei2, seikyu, BOOK_ID AS HKN FROM BOOK WHERE 1 = 0"));
        stockCount_->clear();
        return;
    }
    guarded(run_.prompter, [&] {
        // setQuery reports failure by its result; throwing turns it into an error that guarded can
        // show. The count is then not set, so it does not announce a number for a list that
        // failed. A count of 35 reads "35冊".
        if (!stockGrid_->setQuery(run_.dm.data(), StockCheck::listSql(item)))
            throw DbError(stockGrid_->queryError());
        stockCount_->setText(QStringLiteral(u"%1冊").arg(stock_.count(item)));
    });
}

void TFBOOK::loadStockFile()
{
    act([this] {
        const QString file = chooseFile_(false, QStringLiteral("ChkTBL.csv"),
                                         QStringLiteral(u"点検データ (*.csv *.CSV *.txt *.TXT *.tsv *.TSV);;すべてのファイル (*)"));
        if (file.isEmpty())
            return;
        BarProgress progress(progress_);
        stock_.loadFile(file, &progress);
        // The load may have changed BOOK, so the form is positioned anew and the list read again,
        // in that order. A cancelled dialog has already returned and moves nothing.
        form_.first();
        showStockList();
    });
}

// Handles one code from the reader: answer text, colour, tone and, where needed, a fresh list.
void TFBOOK::stockScan()
{
    const QString code = scanEdit_->text();
    // Cleared before the code is examined, so the input is ready for the next book even when this
    // scan fails or the code was blank.
    scanEdit_->clear();
    if (code.trimmed().isEmpty())
        return;
    ScanAnswer answer;
    if (!guarded(run_.prompter, [&] { answer = stock_.scan(code); }))
        return;
    scanAnswer_->setText(answer.text);
    QPalette p = scanAnswer_->palette();
    // The colour follows accepted(), dark green or red, while the tone below asks whether the
    // outcome is exactly Confirmed. A new outcome has to be considered in both.
    p.setColor(QPalette::WindowText, answer.accepted() ? QColor(0, 0x60, 0) : QColor(0xC0, 0, 0));
    scanAnswer_->setPalette(p);
    if (scanSound_)
        scanSound_(answer.outcome == ScanOutcome::Confirmed);
    // The list is read again only if one is shown and the code belonged to a registered book. For
    // an unknown number or a text that is no number, the query is spared.
    if (stockItems_->checkedId() >= 0 && answer.outcome != ScanOutcome::NotRegistered &&
        answer.outcome != ScanOutcome::NotANumber)
        showStockList();
}

// Builds the deletion page. Choosing an item fills the grid, marks are set there by double-click
// or Space, and the run button deletes the marked books. deletion_ holds the choice and the marks;
// the grid only displays them.
QWidget *TFBOOK::makeDeletionPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral(u"一括図書削除"));
    auto *outer = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    auto *heading = new QLabel(QStringLiteral(u"登録図書の一括削除"), page);
    QFont hf = heading->font();
    hf.setPointSizeF(hf.pointSizeF() * 1.4);
    hf.setBold(true);
    heading->setFont(hf);
    left->addWidget(heading);

    auto *steps = new QGridLayout;
    steps->addWidget(step(QStringLiteral(u"①"), page), 0, 0, Qt::AlignTop);
    deleteItems_ = new QButtonGroup(this);
    auto *choice = choiceBox(deletionItems(), deleteItems_, page);
    connect(deleteItems_, &QButtonGroup::idClicked, this, [this](int id) {
        // The list is shown even when choose fails, so the grid reflects whatever deletion_ then
        // holds.
        guarded(run_.prompter, [&] { deletion_.choose(id); });
        showDeletionList();
    });
    steps->addWidget(choice, 0, 1);
    steps->addWidget(step(QStringLiteral(u"②"), page), 1, 0);
    deleteRun_ = pageButton(QStringLiteral(u"削除の実行"), page);
    connect(deleteRun_, &QPushButton::clicked, this, [this] {
        if (deletion_.item() < 0)
            return;
        act([this] {
            deleteRun_->setEnabled(false);
            qint64 removed = 0;
            // The button comes back whatever the deletion met.
            const bool ok = guarded(run_.prompter, [&] { removed = deletion_.deleteMarked(); });
            deleteRun_->setEnabled(true);
            // Only a deletion that removed something clears the choice and moves the form. With
            // nothing marked, or after an error, the list stays as it was for another try.
            if (ok && removed > 0) {
                chooseDeletionItem(-1);
                afterCatalogueChange(false);
            }
        });
    });
    steps->addWidget(deleteRun_, 1, 1);
    left->addLayout(steps);
    deleteCount_ = new QLabel(page);
    deleteCount_->setObjectName(QStringLiteral("deleteCount"));
    left->addWidget(deleteCount_);
    left->addSpacing(10);
    left->addWidget(note(QStringLiteral(u"未確認図書を一括削除するときは\n蔵書点検　⇒　点検読込　\nを実行して最新の状態にしてください。"), page));
    left->addSpacing(10);
    auto *important = note(QStringLiteral(u"【重要】\nバックアップをしてから実行してください。"), page);
    QPalette red = important->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    important->setPalette(red);
    left->addWidget(important);
    auto *memo = new QLabel(QStringLiteral(u"【注意】\n　この処理を実行すると復元できません。\n　必ずデータのバックアップコピーをおこな\nってから実行してください。"), page);
    memo->setFrameShape(QFrame::Box);
    memo->setMargin(6);
    left->addWidget(memo);
    left->addStretch(1);
    outer->addLayout(left);

    deleteGrid_ = new TLibXGrid(page, &run_.prompter);
    deleteGrid_->setObjectName(QStringLiteral("deleteList"));
    deleteGrid_->exporter().setWorkingFolder(run_.exportFolder);
    deleteGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deleteGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    QList<GridColumn> columns;
    // The mark has no field of its own and stands first, which puts BOOK_ID in column 1.
    // toggleDeletionMark reads the number from that position, so a column inserted before it would
    // break the marking.
    GridColumn mark;
    mark.title = QStringLiteral(u"削除");
    mark.width = 50;
    // This workstation's marks, not the shared column another may have rewritten.
    mark.calculate = [this](const GridRow &r) -> QVariant {
        return deletion_.marked(r.value(QStringLiteral("BOOK_ID")).toLongLong()) ? QStringLiteral(u"☑") : QStringLiteral(u"☐");
    };
    columns << mark;
    auto col = [&](const QString &field, const QString &title, int width) {
        GridColumn c;
        c.field = field;
        c.title = title;
        c.width = width;
        columns << c;
    };
    col(QStringLiteral("BOOK_ID"), QStringLiteral(u"図書番号"), 70);
    col(QStringLiteral("syomei1"), QStringLiteral(u"書名１"), 200);
    col(QStringLiteral("syomei2"), QStringLiteral(u"書名"), 280);
    deleteGrid_->setColumns(columns);
    deleteGrid_->UsingSet(QStringLiteral("BOOK_ID"), QStringLiteral("0000000"));
    connect(deleteGrid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) { toggleDeletionMark(i.row()); });
    // The filter is a child of the grid and goes with it. Without a current row, as in an empty
    // list, Space does nothing.
    deleteGrid_->installEventFilter(new SpaceToggle(deleteGrid_, [this] {
        if (deleteGrid_->currentIndex().isValid())
            toggleDeletionMark(deleteGrid_->currentIndex().row());
    }));
    outer->addWidget(deleteGrid_, 1);
    return page;
}

// Makes a choice from code instead of a click: an item of 0 or more is passed to choose, while -1
// unchecks the buttons, drops the choice and empties the grid.
void TFBOOK::chooseDeletionItem(int item)
{
    checkOnly(deleteItems_, item);
    if (item >= 0)
        guarded(run_.prompter, [&] { deletion_.choose(item); });
    else
        deletion_.clearChoice();
    showDeletionList();
}

void TFBOOK::showDeletionList()
{
    const QString sql = deletion_.listSql();
    // An empty statement means there is nothing to list. As on the stock page, a query without
    // rows then clears the grid, and the count is blanked too.
    if (sql.isEmpty()) {
        deleteGrid_->setQuery(run_.dm.data(), QStringLiteral("SELECT BOOK_ID, sakujoF, syomei1, syomei2 FROM BOOK WHERE 1 = 0"));
        deleteCount_->clear();
        return;
    }
    guarded(run_.prompter, [&] {
        if (!deleteGrid_->setQuery(run_.dm.data(), sql))
            throw DbError(deleteGrid_->queryError());
        deleteCount_->setText(QStringLiteral(u"%1冊").arg(deletion_.count()));
    });
}

// Flips the mark of the book in the given row, then reads the list again so that the box and the
// count show the new state.
void TFBOOK::toggleDeletionMark(int row)
{
    // Taken before the list is read again, as a new result can lose the current cell. With the
    // cursor at row 5, column 2, it is put back at row 5, column 2; without one, column 0 is used.
    const QModelIndex current = deleteGrid_->currentIndex();
    const QVariant id = deleteGrid_->gridModel().data(deleteGrid_->gridModel().index(row, 1), Qt::EditRole);
    // A row outside the list gives an invalid value, and then there is no book to mark.
    if (!id.isValid())
        return;
    guarded(run_.prompter, [&] {
        const qint64 book = id.toLongLong();
        deletion_.setMark(book, !deletion_.marked(book));
    });
    showDeletionList();
    deleteGrid_->setCurrentIndex(deleteGrid_->gridModel().index(row, current.isValid() ? current.column() : 0));
}

}  // namespace soramiru
