/*
 * Runs a modal title search whose rows can be fetched into a book record or opened as a web page.
 * logic_ keeps the search texts and the rows, while the dialog copies them to and from its
 * widgets. Showing the window calls logic_.open() and finishing it calls logic_.close(), so the
 * two enclose each run of execFor. Fetching and the details page both go by the grid's current
 * row, which matches the index in logic_.rows().
 */
#include "lookup/TBook_Marc_Search_NDL.h"

#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

namespace soramiru {

// The grid gets its columns here but no rows; those arrive with the first showEvent. The default
// opener drops the success flag of QDesktopServices::openUrl, so a page that fails to open is not
// reported.
TBook_Marc_Search_NDL::TBook_Marc_Search_NDL(NdlTitleSearch &logic, Prompter &prompter, QWidget *parent)
    : QDialog(parent),
      logic_(logic),
      prompter_(prompter),
      openUrl_([](const QUrl &url) { QDesktopServices::openUrl(url); }),
      title_(new QLineEdit(this)),
      creator_(new QLineEdit(this)),
      publisher_(new QLineEdit(this)),
      search_(new QPushButton(QStringLiteral(u"検索実行"), this)),
      grid_(new QTableWidget(this))
{
    setWindowTitle(QStringLiteral(u"書名検索（国立国会図書館）"));
    for (QLineEdit *e : {title_, creator_, publisher_})
        e->setAttribute(Qt::WA_InputMethodEnabled, true);

    auto *inputs = new QGridLayout;
    inputs->addWidget(new QLabel(QStringLiteral(u"書名"), this), 0, 0);
    inputs->addWidget(title_, 0, 1);
    inputs->addWidget(new QLabel(QStringLiteral(u"著者"), this), 1, 0);
    inputs->addWidget(creator_, 1, 1);
    inputs->addWidget(new QLabel(QStringLiteral(u"出版社"), this), 2, 0);
    inputs->addWidget(publisher_, 2, 1);
    inputs->addWidget(new QLabel(QStringLiteral(u"最大抽出件数100件まで"), this), 0, 2);

    auto *fetch = new QPushButton(QStringLiteral(u"データ取得"), this);
    auto *details = new QPushButton(QStringLiteral(u"書誌の詳細"), this);
    auto *close = new QPushButton(QStringLiteral(u"閉じる"), this);
    for (QPushButton *b : {search_, fetch, details, close})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(search_);
    buttons->addWidget(fetch);
    buttons->addWidget(details);
    buttons->addStretch();
    buttons->addWidget(new QLabel(QStringLiteral(u"ダブルクリックでも書誌データを取得できます。"), this));
    buttons->addWidget(close);

    grid_->setColumnCount(int(NdlTitleSearch::headers().size()));
    // Labels are set once, after the column count, as showRows changes only rows and cells.
    grid_->setHorizontalHeaderLabels(NdlTitleSearch::headers());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(inputs);
    layout->addLayout(buttons);
    layout->addWidget(grid_, 1);

    EnterOrder::install(this, {title_, creator_, publisher_});
    connect(title_, &QLineEdit::textEdited, this, [this](const QString &t) { logic_.title = t; });
    connect(creator_, &QLineEdit::textEdited, this, [this](const QString &t) { logic_.creator = t; });
    connect(publisher_, &QLineEdit::textEdited, this, [this](const QString &t) { logic_.publisher = t; });
    connect(search_, &QPushButton::clicked, this, guard(prompter_, [this] { Button1Click(); }));
    connect(fetch, &QPushButton::clicked, this, guard(prompter_, [this] { Button2Click(); }));
    connect(details, &QPushButton::clicked, this, guard(prompter_, [this] { Button3Click(); }));
    // The signal's row and column are ignored: the double click has already made its row current,
    // and Button2Click reads that.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, guard(prompter_, [this] { Button2Click(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

int TBook_Marc_Search_NDL::execFor(BookRecord &record)
{
    // Set only for the length of exec(), so that no pointer to the caller's record outlives the
    // call.
    record_ = &record;
    setWindowState(windowState() | Qt::WindowMaximized);
    const int result = exec();
    record_ = nullptr;
    return result;
}

void TBook_Marc_Search_NDL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    title_->setText(logic_.title);
    creator_->setText(logic_.creator);
    publisher_->setText(logic_.publisher);
    logic_.open();
    // Must follow open(), so the grid shows the rows as they stand after that call.
    showRows();
    title_->setFocus(Qt::OtherFocusReason);
}

// accept() and reject() both end here, and so do Esc and the title bar's close button through
// reject(). That makes it the one place where logic_.close() covers every way of finishing the
// dialog.
void TBook_Marc_Search_NDL::done(int result)
{
    logic_.close();
    QDialog::done(result);
}

void TBook_Marc_Search_NDL::showRows()
{
    const auto &rows = logic_.rows();
    grid_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto &row = rows[r];
        // The order must match NdlTitleSearch::headers(), and the loop bound of 5 must match the
        // number of cells.
        const QString cells[] = {row.syomei, row.cyosya, row.publisher, row.isbn, row.url};
        for (int c = 0; c < 5; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TBook_Marc_Search_NDL::Button1Click()
{
    search_->setEnabled(false);
    // Enabled again however the search ends.
    const auto enableAgain = qScopeGuard([this] { search_->setEnabled(true); });
    // Text set by setText emits no textEdited, so the edits are read once more before the search.
    logic_.title = title_->text();
    logic_.creator = creator_->text();
    logic_.publisher = publisher_->text();
    logic_.search();
    showRows();
    // Makes row 0 current, which gives fetch and details a row to work on at once. With no rows,
    // currentRow() is -1.
    if (grid_->rowCount() > 0)
        grid_->selectRow(0);
}

void TBook_Marc_Search_NDL::Button2Click()
{
    // record_ is tested first because the call dereferences it; outside execFor it is null and
    // nothing is fetched.
    if (record_ && logic_.fetch(grid_->currentRow(), *record_) == NdlTitleSearch::After::Close)
        accept();
}

void TBook_Marc_Search_NDL::Button3Click()
{
    const QUrl url = logic_.detailsUrl(grid_->currentRow());
    // An invalid URL is passed over silently. The opener is tested too, since setUrlOpener accepts
    // an empty function and calling one throws std::bad_function_call.
    if (url.isValid() && openUrl_)
        openUrl_(url);
}

}  // namespace soramiru
