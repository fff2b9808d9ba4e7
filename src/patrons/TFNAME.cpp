/*
 * Edits patrons in a grid on the first page, while the other pages open batch tools and exchange
 * CSV files that work on the database directly. An unposted row therefore comes first: leaving the
 * grid page, the CSV and blank-row actions and closing call postPending() and go no further if it
 * fails. Actions that may change the table behind the grid end with a reload. A row is checked
 * before posting by the function set in makeGridPage(), which leaves the rules on fixed numbers to
 * PatronRegistry.
 */
#include "patrons/TFNAME.h"

#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"
#include "patrons/PatronRegistry.h"
#include "patrons/batch/PatronBatch.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace soramiru {
namespace {

QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumSize(200, 36);
    return b;
}

}  // namespace

TFNAME::TFNAME(TDM &dm, Prompter &prompter, QWidget *parent) : QDialog(parent), dm_(dm), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("利用者名の登録"));
    // Kept as a member so that setReviewer() can put another answer in place of the dialog;
    // importCsv() passes on whichever is set.
    reviewer_ = [this](const tableio::ImportReview &review, const QString &file) {
        return ImportReviewDialog::confirm(review, file, prompter_, this);
    };
    auto *layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    // The grid must stay the first page, because the handler below takes index 0 for it.
    pages_->addTab(makeGridPage(), QStringLiteral("利用名の登録"));
    pages_->addTab(makeBarcodePage(), QStringLiteral("バーコード印刷"));
    pages_->addTab(makeAuxPage(), QStringLiteral("補助作業"));
    layout->addWidget(pages_);
    // The navigator works on the grid's page only.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
        guarded(prompter_, [&] {
            // Going back to page 0 fires this signal again, and that inner call turns the
            // navigator on; the outer one returns so as not to turn it off for the page that was
            // refused.
            if (page != 0 && !editor_->postPending()) {
                pages_->setCurrentIndex(0);
                return;
            }
            editor_->setNavigatorEnabled(page == 0);
        });
    });
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(820, 600);
}

QWidget *TFNAME::makeGridPage()
{
    auto *page = new QWidget(pages_);
    auto *row = new QHBoxLayout(page);
    editor_ = new GridEditor(dm_.data(), QStringLiteral("name"), prompter_, page);
    editor_->setColumns({QStringLiteral("NAME_ID"), QStringLiteral("seito_No"), QStringLiteral("sex"), QStringLiteral("NAME")},
                        {QStringLiteral("固定番号"), QStringLiteral("運用番号"), QStringLiteral("性別"), QStringLiteral("名　　前")});
    // The numbers are typed without the input method, the name with it.
    for (const char *number : {"NAME_ID", "seito_No", "sex"})
        editor_->setInputMethod(QString::fromLatin1(number), false);
    editor_->setInputMethod(QStringLiteral("NAME"), true);
    // A text returned from here refuses the row, and an empty one lets it post. The order matters:
    // the typed value is judged first, then the change against loans and reservations, and only an
    // accepted number is written back into the row.
    editor_->model()->setBeforePost([this](EditableTableModel &model, int r) -> QString {
        const int column = model.record().indexOf(QStringLiteral("NAME_ID"));
        const QString typed = model.data(model.index(r, column)).toString();
        const auto fixed = patrons::fixedNumber(typed);
        if (!fixed)
            return patrons::fixedNumberError(typed);
        // A registered patron's number as the engine holds it; a new row has none.
        if (model.headerData(r, Qt::Vertical).toString() != u"*") {
            // The stored key is needed because the cell already holds what was typed. With 000092
            // stored, typing 92 is no change, as it is padded before the comparison; typing 93 is
            // refused if patron 000092 has a loan.
            const QString stored = model.storedKey(r).value(QStringLiteral("NAME_ID")).toString();
            if (const QString refused = patrons::fixedNumberChangeRefusal(dm_.data(), stored, *fixed); !refused.isEmpty())
                return refused;
        }
        // The row is about to be posted, so the padded form goes into the cell: 92 is saved as
        // 000092.
        if (*fixed != typed)
            model.setData(model.index(r, column), *fixed);
        return {};
    });
    editor_->sortBy(QStringLiteral("seito_No"));
    row->addWidget(editor_, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("整列"), page));
    ordering_ = new QComboBox(page);
    ordering_->setObjectName(QStringLiteral("ordering"));
    ordering_->addItems({QStringLiteral("固定番号"), QStringLiteral("運用番号")});
    // Set before connecting, so that it matches the sortBy() above without sorting again.
    ordering_->setCurrentIndex(1);
    ordering_->setFixedWidth(250);
    connect(ordering_, &QComboBox::currentIndexChanged, this, [this](int i) {
        guarded(prompter_, [&] { editor_->sortBy(i == 0 ? QStringLiteral("NAME_ID") : QStringLiteral("seito_No")); });
    });
    side->addWidget(ordering_);
    for (const char16_t *help :
         {u"・固定番号　６桁(数値)", u"・運用番号　５桁(数値)", u"　学年(1桁)+クラス(2桁)+番号(2桁)", u"・性別　　　男＝１，女＝２",
          u"・名前　　　全角１０文字以内", u"固定番号は一意キーとなりますので、変更しないでください。",
          u"運用番号とは毎年変わる学生番号・生徒番号・児童番号・園児番号等のことです。",
          u"クラス替え処理は、補助処理メニュの新年度更新処理で行ってください。"}) {
        auto *label = new QLabel(QString::fromUtf16(help), page);
        label->setWordWrap(true);
        label->setFixedWidth(250);
        side->addWidget(label);
    }
    side->addStretch();
    row->addLayout(side);
    return page;
}

QWidget *TFNAME::makeBarcodePage()
{
    auto *page = new QWidget(pages_);
    auto *col = new QVBoxLayout(page);
    auto *labels = button(page, QStringLiteral("labelsButton"), QStringLiteral("名前ﾊﾞｰｺｰﾄラベル印刷[1]"));
    auto *classes = button(page, QStringLiteral("classListButton"), QStringLiteral("クラス別ﾊﾞｰｺｰﾄﾞ一覧表[2]"));
    connect(labels, &QPushButton::clicked, this, guard(prompter_, [this] { openPatronLabels(this, dm_, prompter_); }));
    connect(classes, &QPushButton::clicked, this, guard(prompter_, [this] { openClassList(this, dm_, prompter_); }));
    col->addWidget(labels, 0, Qt::AlignLeft);
    col->addWidget(classes, 0, Qt::AlignLeft);
    col->addStretch();
    return page;
}

QWidget *TFNAME::makeAuxPage()
{
    auto *page = new QWidget(pages_);
    auto *grid = new QGridLayout(page);
    auto *out = button(page, QStringLiteral("csvOutButton"), QStringLiteral("CSVﾃﾞｰﾀ出力"));
    auto *in = button(page, QStringLiteral("csvInButton"), QStringLiteral("CSVﾃﾞｰﾀ読込"));
    auto *remove = button(page, QStringLiteral("deleteButton"), QStringLiteral("データ削除"));
    auto *blanks = button(page, QStringLiteral("blankButton"), QStringLiteral("空白レコードの削除"));
    connect(out, &QPushButton::clicked, this, guard(prompter_, [this] {
        const QString file = askCsvFile(true);
        if (!file.isEmpty())
            exportCsv(file);
    }));
    connect(in, &QPushButton::clicked, this, guard(prompter_, [this] {
        const QString file = askCsvFile(false);
        if (!file.isEmpty())
            importCsv(file);
    }));
    connect(remove, &QPushButton::clicked, this, guard(prompter_, [this] {
        // Deletion works on the table behind the grid, so the grid is read again even when the
        // window was closed without deleting.
        openPatronDeletion(this, dm_, prompter_);
        editor_->reload();
    }));
    connect(blanks, &QPushButton::clicked, this, guard(prompter_, [this] { deleteBlankRows(); }));
    grid->addWidget(out, 0, 0);
    grid->addWidget(in, 1, 0);
    grid->addWidget(remove, 2, 0);
    grid->addWidget(blanks, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("利用者番号が空白のレコードを削除します。"), page), 3, 1);
    auto *note = new QPlainTextEdit(page);
    note->setReadOnly(true);
    note->setPlainText(QStringLiteral(
        "CSVファイルの形式\n"
        "１行に１人、次の順にカンマで区切ります。\n"
        "　固定番号（半角数字６桁）\n"
        "　運用番号（半角数字５桁）\n"
        "　性別（半角数字１桁、男＝１、女＝２）\n"
        "　氏名（全角１０文字以内、ダブルクォーテーションで囲む）\n"
        "１行目は見出し行です：固定番号,運用番号,性別,氏名"));
    grid->addWidget(note, 0, 1, 3, 1);
    grid->setRowStretch(4, 1);
    return page;
}

// The same dialog serves both directions, starting at Name.CSV in the working folder. An empty
// result means that nothing was chosen, and the callers then do nothing.
QString TFNAME::askCsvFile(bool save)
{
    QFileDialog dialog(this, QString(), QDir(dm_.values.workingFolder).filePath(patrons::defaultCsvName()),
                       QStringLiteral("CSVファイル (*.CSV *.csv)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("CSV"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the writer asks itself
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TFNAME::exportCsv(const QString &file)
{
    // The export reads the database and not the grid, so an edited row must be posted or its
    // changes would be missing from the file.
    if (editor_->postPending())
        patrons::exportCsv(dm_.data(), file, prompter_);
}

void TFNAME::importCsv(const QString &file)
{
    if (!editor_->postPending())
        return;
    const tableio::ReadOptions options = patrons::csvOptions();
    // The rewrite waits for a true result, so a cancelled review leaves the fixed numbers alone;
    // the reload runs either way.
    if (ImportReviewDialog::readTableReviewed(dm_.data(), file, QStringLiteral("name"), 1, options, prompter_, reviewer_))
        patrons::rewriteFixedNumbers(dm_.data(), prompter_);
    editor_->reload();
}

void TFNAME::deleteBlankRows()
{
    // Posting first lets a row just typed without an operational number reach the table, where the
    // delete finds it with the rest.
    if (editor_->postPending() && patrons::deleteBlankRows(dm_.data(), prompter_))
        editor_->reload();
}

// Accepting, Escape and the title bar's close button all end here. The flag starts as false, so an
// error caught by guarded() keeps the window open just as a refused row does, and the row can
// still be corrected.
void TFNAME::done(int result)
{
    bool posted = false;
    guarded(prompter_, [&] { posted = editor_->postPending(); });
    if (!posted)
        return;
    // A failed tidy-up is told; the window closes all the same.
    guarded(prompter_, [&] { patrons::normaliseOnClose(dm_.data()); });
    QDialog::done(result);
}

void registerPatronWindows()
{
    // Remembers the first call, so that a later one does not add the same entry again.
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TFNAME"), [](QWidget *parent, RunContext &run) {
        TFNAME window(run.dm, run.prompter, parent);
        window.exec();
    });
}

}  // namespace soramiru
