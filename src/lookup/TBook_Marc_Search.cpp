/*
 * Lets the user look up books by title, author and publisher in a modal dialog and pass the chosen
 * hit on to one book record. Typed text goes straight into logic_, which also runs the search,
 * holds the hits and decides whether fetching is enabled. Every refresh of the grid reads those
 * hits back, so a grid row number is also the hit's index. execFor must supply the record first,
 * since fetching does nothing without one.
 */
#include "lookup/TBook_Marc_Search.h"

#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"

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

namespace {

QLineEdit *japaneseInput(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setAttribute(Qt::WA_InputMethodEnabled, true);
    return edit;
}

}  // namespace

TBook_Marc_Search::TBook_Marc_Search(MarcTitleSearch &logic, Prompter &prompter, QWidget *parent)
    : QDialog(parent),
      logic_(logic),
      prompter_(prompter),
      title_(japaneseInput(this)),
      author_(japaneseInput(this)),
      publisher_(japaneseInput(this)),
      search_(new QPushButton(QStringLiteral(u"検索実行"), this)),
      fetch_(new QPushButton(QStringLiteral(u"データ取得"), this)),
      grid_(new QTableWidget(this))
{
    setWindowTitle(QStringLiteral(u"書名検索(日書連)"));

    auto *inputs = new QGridLayout;
    inputs->addWidget(new QLabel(QStringLiteral(u"書名"), this), 0, 0);
    inputs->addWidget(title_, 0, 1);
    inputs->addWidget(new QLabel(QStringLiteral(u"著者"), this), 1, 0);
    inputs->addWidget(author_, 1, 1);
    inputs->addWidget(new QLabel(QStringLiteral(u"出版社"), this), 2, 0);
    inputs->addWidget(publisher_, 2, 1);

    auto *close = new QPushButton(QStringLiteral(u"閉じる"), this);
    // In a QDialog an auto-default button is clicked when Enter is pressed in a line edit; with
    // that off, Enter is left to the order installed on the three inputs.
    for (QPushButton *b : {search_, fetch_, close})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(search_);
    buttons->addWidget(fetch_);
    buttons->addStretch();
    buttons->addWidget(new QLabel(QStringLiteral(u"ダブルクリックをすると書誌データを取得します。"), this));
    buttons->addWidget(close);

    // The columns must exist before showHits runs at the end of the constructor, because labels
    // and widths apply only to existing columns.
    grid_->setColumnCount(int(MarcTitleSearch::headers().size()));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    // The record-key column is kept all but hidden, two pixels wide.
    grid_->horizontalHeader()->setMinimumSectionSize(1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(inputs);
    layout->addLayout(buttons);
    layout->addWidget(grid_, 1);

    EnterOrder::install(this, {title_, author_, publisher_});
    // textEdited reports typing but not setText, so refilling the edits in showEvent does not
    // write back into logic_.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString &t) { logic_.title = t; });
    connect(author_, &QLineEdit::textEdited, this, [this](const QString &t) { logic_.author = t; });
    connect(publisher_, &QLineEdit::textEdited, this, [this](const QString &t) { logic_.publisher = t; });
    connect(search_, &QPushButton::clicked, this, guard(prompter_, [this] { Button1Click(); }));
    connect(fetch_, &QPushButton::clicked, this, guard(prompter_, [this] { Button2Click(); }));
    connect(grid_, &QTableWidget::cellDoubleClicked, this, guard(prompter_, [this] { Button2Click(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    showHits();
}

int TBook_Marc_Search::execFor(BookRecord &record)
{
    // The pointer is valid only while exec() runs; clearing it afterwards keeps Button2Click from
    // writing to a record the caller may have destroyed.
    record_ = &record;
    setWindowState(windowState() | Qt::WindowMaximized);
    const int result = exec();
    record_ = nullptr;
    return result;
}

void TBook_Marc_Search::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    title_->setText(logic_.title);
    author_->setText(logic_.author);
    publisher_->setText(logic_.publisher);
    showHits();
    title_->setFocus(Qt::OtherFocusReason);
}

void TBook_Marc_Search::showHits()
{
    const QStringList headers = MarcTitleSearch::headers();
    const QList<int> widths = MarcTitleSearch::columnWidths();
    grid_->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < widths.size(); ++c)
        grid_->setColumnWidth(c, widths[c]);
    const auto &hits = logic_.hits();
    // Shrinking deletes the surplus rows with their items, and setItem deletes the item it
    // replaces. After 8 hits, a search with 3 drops rows 3 to 7 and refills 0 to 2.
    grid_->setRowCount(int(hits.size()));
    for (int r = 0; r < int(hits.size()); ++r) {
        const auto &h = hits[r];
        const QString cells[] = {h.recordKey, h.title, h.authors, h.publisher, h.year};
        for (int c = 0; c < 5; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    fetch_->setEnabled(logic_.fetchEnabled());
}

void TBook_Marc_Search::Button1Click()
{
    search_->setEnabled(false);
    // Enabled again however the search ends.
    const auto enableAgain = qScopeGuard([this] { search_->setEnabled(true); });
    // Read again from the edits, because text placed there by setText has not reached logic_. If
    // search() throws, showHits is skipped and the grid keeps its former rows.
    logic_.title = title_->text();
    logic_.author = author_->text();
    logic_.publisher = publisher_->text();
    logic_.search();
    showHits();
    // A row that is still current after the refresh stays selected; the first is chosen only when
    // there is none.
    if (grid_->rowCount() > 0 && grid_->currentRow() < 0)
        grid_->selectRow(0);
    grid_->setFocus(Qt::OtherFocusReason);
}

void TBook_Marc_Search::Button2Click()
{
    if (!record_)
        return;
    // currentRow() is -1 when no row is current, and is passed on as it is. Any result other than
    // Close leaves the window open for another pick.
    if (logic_.fetch(grid_->currentRow(), *record_) == MarcTitleSearch::After::Close)
        accept();
}

}  // namespace soramiru
