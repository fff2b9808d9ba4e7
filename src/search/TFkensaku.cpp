/*
 * Builds the book search window and connects its inputs to the search logic. An input runs a
 * search in search_, then showResult() hands the book numbers to pages_, has model_ reload and
 * picks a current row. The three lists show that one model, and current_ ties them to the detail
 * page: a row chosen in one list goes through onGridRow() to setCurrentRow(), which moves the
 * others and fills the details. The functions at the end keep one word index per database, start
 * its background build and register the window, which refreshes the index once it is on screen.
 */
#include "search/TFkensaku.h"

#include "codes/CodeTables.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/Database.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/InputMode.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"
#include "reports/ReportPresenter.h"
#include "search/SearchListReport.h"
#include "search/TkensakuJyoken.h"
#include "search/WordIndex.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace soramiru::search {

namespace {

using Columns = QList<std::pair<QString, QString>>;

const QString kNoDataToExport = QStringLiteral("出力するデータがありません。");

// Each pair is a field of the result and its heading; makeList() turns them into grid columns in
// this order.
const Columns &list1Columns()
{
    static const Columns c{{"登録番号", "図書番号"}, {"seikyu", "ラベル"}, {"syomei", "書　　名"}, {"cyosya", "著作者"},
                           {"kashiF", "貸出"}, {"yoyaku", "予約"}, {"kashidashibi", "貸出日"},
                           {"henkyakuyotei", "返却予定日"}, {"syuppansya", "出版社"}, {"syuppannen", "出版年"},
                           {"ISBN", "ISBN"}, {"HKN", "保管場所"}, {"haiki", "廃棄"}, {"kintai", "禁帯"}};
    return c;
}

const Columns &list2Columns()
{
    static const Columns c{{"登録番号", "図書番号"}, {"HKN", "保管場所"}, {"seikyu", "ラベル"}, {"syomei2", "書　　名"},
                           {"cyosya1", "著作者1"}, {"kashiF", "貸出"}, {"yoyaku", "予約"}, {"kashidashibi", "貸出日"},
                           {"henkyakuyotei", "返却予定日"}, {"syuppansya", "出版社"}, {"syuppannen", "出版年"},
                           {"ISBN", "ISBN"}};
    return c;
}

const Columns &list4Columns()
{
    static const Columns c{{"登録番号", "図書番号"}, {"NDC", "NDC"}, {"HKN", "保管場所"}, {"seikyu", "ラベル"},
                           {"syomei2", "書　　名"}, {"cyosya1", "著作者1"}, {"kashiF", "貸出"}, {"yoyaku", "予約"},
                           {"kashidashibi", "貸出日"}, {"henkyakuyotei", "返却予定日"}, {"syuppansya", "出版社"},
                           {"syuppannen", "出版年"}, {"ISBN", "ISBN"}};
    return c;
}

// Caption and field of the detail page, in order.
const Columns &detailColumns()
{
    // makeDetailPage() makes one input per entry and setCurrentRow() fills it by the same
    // position. The first nine entries form the left half of the page, so an entry added among
    // them pushes another to the right.
    static const Columns c{{"図書登録番号", "登録番号"}, {"登録日", "tourokubi"}, {"シリーズ名", "syomei1"},
                           {"書　　名", "syomei2"}, {"サブタイトル", "syomei3"}, {"著作者", "cyosya1"},
                           {"著作者", "cyosya2"}, {"著作者", "cyosya3"}, {"著作者", "cyosya4"},
                           {"出版社", "syuppansya"}, {"出版年", "syuppannen"}, {"大きさ", "ookisa"},
                           {"ページ数", "pageSuu"}, {"価　　格", "kakaku"}, {"ISBN", "ISBN"}, {"保管場所", "HKN"}};
    return c;
}

// The width depends on the field alone, so a field is equally wide in each list that has it.
// Fields not named here get 90.
int widthOf(const QString &field)
{
    if (field == u"syomei" || field == u"syomei2")
        return 260;
    if (field == u"cyosya" || field == u"cyosya1" || field == u"syuppansya")
        return 130;
    if (field == u"kashiF" || field == u"haiki" || field == u"kintai")
        return 50;
    if (field == u"yoyaku")
        return 84;
    return 90;
}

// A double is shown without decimals, so 1500.0 gives 1500, and a null date gives an empty text.
QString shown(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 0);
    return v.toString();
}

}  // namespace

// The run and the index are used for as long as the window lives, so both must outlive it. The
// pages are built before the connections, because makeInputPanels(), makeDetailPage() and
// makeClassPage() set the inputs and buttons that are connected below.
TFkensaku::TFkensaku(RunContext &run, WordIndex *index, QWidget *parent) : QDialog(parent), run_(run)
{
    setWindowTitle(QStringLiteral("図書検索"));
    setWindowState(windowState() | Qt::WindowMaximized);
    Database &db = run.dm.data();
    search_ = std::make_unique<BookSearch>(db, run.prompter, index);
    // Shared, because printList() gives the same rows to the report as its data source.
    pages_ = std::make_shared<ResultPages>(db);
    model_ = new ResultModel(*pages_, this);
    askConditions = [](QWidget *parent) { return TkensakuJyoken::ask(parent); };
    // fromUserInput() also accepts an address written without its scheme.
    openUrl = [](const QString &url) { QDesktopServices::openUrl(QUrl::fromUserInput(url)); };

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *methodBox = new QGroupBox(QStringLiteral("検索方法"), this);
    auto *methodLayout = new QVBoxLayout(methodBox);
    methods = new QButtonGroup(this);
    const QStringList names{QStringLiteral("通常検索"), QStringLiteral("フリガナ検索"), QStringLiteral("図書番号検索"),
                            QStringLiteral("ISBN検索"), QStringLiteral("出版社・書名・著者検索")};
    // The position of a name becomes the button's id, which is cast to Method on a click, so the
    // names must keep the order of that enum.
    for (int i = 0; i < names.size(); ++i) {
        auto *radio = new QRadioButton(names[i], methodBox);
        methods->addButton(radio, i);
        methodLayout->addWidget(radio);
    }
    methods->button(0)->setChecked(true);
    top->addWidget(methodBox);
    top->addWidget(makeInputPanels(), 1);

    auto *side = new QGridLayout;
    side->addWidget(new QLabel(QStringLiteral("検索数"), this), 0, 0);
    countField = new QLineEdit(QStringLiteral("0"), this);
    countField->setReadOnly(true);
    countField->setAccessibleName(QStringLiteral("検索数"));
    countField->setAlignment(Qt::AlignRight);
    countField->setMaximumWidth(110);
    side->addWidget(countField, 0, 1);
    auto button = [&](const QString &caption) {
        auto *b = new QPushButton(caption, this);
        // An auto-default button in a dialog is pressed by Enter, and Enter here belongs to the
        // search inputs.
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        return b;
    };
    exportButton = button(QStringLiteral("エクセル出力"));
    printButton = button(QStringLiteral("一覧印刷"));
    reserveButton = button(QStringLiteral("予　約"));
    urlButton = button(QStringLiteral("楽天URL"));
    closeButton = button(QStringLiteral("閉じる"));
    side->addWidget(exportButton, 1, 0);
    side->addWidget(printButton, 1, 1);
    side->addWidget(reserveButton, 2, 0);
    side->addWidget(urlButton, 2, 1);
    side->addWidget(closeButton, 3, 1);
    // These stay off until a search sets buttonsEnabled(); showResult() then switches them on.
    for (auto *b : {exportButton, printButton, reserveButton})
        b->setEnabled(false);
    urlButton->setVisible(false);
    top->addLayout(side);
    layout->addLayout(top);

    tabs = new QTabWidget(this);
    list1 = makeList(list1Columns());
    list2 = makeList(list2Columns());
    tabs->addTab(list1, QStringLiteral("検索結果一覧表(1)"));
    tabs->addTab(list2, QStringLiteral("検索結果一覧表(2)"));
    tabs->addTab(makeDetailPage(), QStringLiteral("詳細"));
    tabs->addTab(makeClassPage(), QStringLiteral("図書登録一覧"));
    layout->addWidget(tabs, 1);

    Prompter &p = run.prompter;
    // idClicked comes from a click and not from setChecked(), so setMethod() does not call itself
    // through this connection.
    connect(methods, &QButtonGroup::idClicked, this, [this](int id) { setMethod(Method(id)); });
    connect(conditionButton, &QPushButton::clicked, this, guard(p, [this] {
        const std::optional<Conditions> c = askConditions(this);
        // Without conditions nothing is run and the previous result stays on screen.
        if (!c)
            return;
        search_->conditionSearch(*c);
        showResult();
    }));
    connect(exportButton, &QPushButton::clicked, this, guard(p, [this] { exportList(); }));
    connect(printButton, &QPushButton::clicked, this, guard(p, [this] { printList(); }));
    connect(reserveButton, &QPushButton::clicked, this, guard(p, [this] { reserve(); }));
    connect(urlButton, &QPushButton::clicked, this, guard(p, [this] {
        const QString url = pages_->value(current_, QStringLiteral("URL")).toString();
        if (!url.isEmpty())
            openUrl(url);
    }));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // These buttons need no check for an empty result. With no rows, the first one asks for row 0,
    // which setCurrentRow() turns into -1, and the next one computes min(-1, 0), also -1.
    connect(firstButton, &QPushButton::clicked, this, guard(p, [this] { setCurrentRow(0); }));
    connect(priorButton, &QPushButton::clicked, this, guard(p, [this] { setCurrentRow(std::max(0, current_ - 1)); }));
    connect(nextButton, &QPushButton::clicked, this,
            guard(p, [this] { setCurrentRow(std::min(pages_->rowCount() - 1, current_ + 1)); }));
    connect(lastButton, &QPushButton::clicked, this, guard(p, [this] { setCurrentRow(pages_->rowCount() - 1); }));
    connect(model_, &ResultModel::readFailed, this, [&p](const QString &message) { p.warn(message); });

    // Enter in an input runs its search and leaves the focus where it is.
    EnterOrder *order = EnterOrder::install(this, {wordInput, readingTitle, readingAuthor, bookNumber, isbnInput});
    auto onEnter = [this, order, &p](QLineEdit *edit, std::function<void()> work) {
        order->setBeforeLeave(edit, [&p, work = std::move(work), this] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The search and showResult() share one guarded call, so a search that throws skips
            // showResult() and the lists keep the rows they had.
            guarded(p, [&] {
                work();
                showResult();
            });
            QApplication::restoreOverrideCursor();
            return false;
        });
    };
    onEnter(wordInput, [this] { search_->wordSearch(wordInput->text()); });
    // The readings show as they are searched for: half-width katakana.
    const auto readingEnter = [this](bool fromTitle) {
        // The text is set only when it differs, since setText() also moves the cursor to the end
        // and clears the undo history.
        for (QLineEdit *e : {readingTitle, readingAuthor})
            if (const QString key = readingKey(e->text()); key != e->text())
                e->setText(key);
        search_->readingSearch(readingTitle->text(), readingAuthor->text(), fromTitle);
    };
    onEnter(readingTitle, [readingEnter] { readingEnter(true); });
    onEnter(readingAuthor, [readingEnter] { readingEnter(false); });
    onEnter(bookNumber, [this] { search_->bookNumberSearch(bookNumber->text()); });
    onEnter(isbnInput, [this] { search_->isbnSearch(isbnInput->text()); });
    setMethod(Method::Word);
}

TFkensaku::~TFkensaku() = default;

// The panels are added in the order of Method, because setMethod() uses its value as the panel
// index: word 0, reading 1, book number 2, ISBN 3, conditions 4.
QWidget *TFkensaku::makeInputPanels()
{
    panels = new QStackedWidget(this);
    // The input starts as a child of the window; adding it to a panel's layout moves it into that
    // panel, so it is hidden and shown with it.
    auto edit = [this](const QString &caption) {
        auto *e = new QLineEdit(this);
        e->setAccessibleName(caption);
        e->setMinimumWidth(260);
        return e;
    };

    auto *word = new QWidget(panels);
    auto *wl = new QVBoxLayout(word);
    const QString wordCaption = QStringLiteral("検索対象（書名+著者+内容紹介+ﾌﾘｶﾞﾅ）");
    wl->addWidget(new QLabel(wordCaption, word));
    wordInput = edit(wordCaption);
    wl->addWidget(wordInput);
    wl->addWidget(new QLabel(QStringLiteral("検索文字を入れた後、Enterを押す"), word));
    wl->addStretch();
    panels->addWidget(word);

    auto *reading = new QWidget(panels);
    auto *rl = new QGridLayout(reading);
    rl->addWidget(new QLabel(QStringLiteral("フリガナによる高速検索"), reading), 0, 0, 1, 2);
    rl->addWidget(new QLabel(QStringLiteral("書名"), reading), 1, 0);
    readingTitle = edit(QStringLiteral("書名"));
    rl->addWidget(readingTitle, 1, 1);
    rl->addWidget(new QLabel(QStringLiteral("著者"), reading), 2, 0);
    readingAuthor = edit(QStringLiteral("著者"));
    rl->addWidget(readingAuthor, 2, 1);
    rl->setRowStretch(3, 1);
    panels->addWidget(reading);

    // Builds a panel with one input and stores that input in the member passed as out. The two
    // calls below make panels 2 and 3, so their order matters.
    auto single = [&](const QString &caption, QLineEdit *&out) {
        auto *w = new QWidget(panels);
        auto *l = new QVBoxLayout(w);
        l->addWidget(new QLabel(caption, w));
        out = edit(caption);
        l->addWidget(out);
        l->addStretch();
        panels->addWidget(w);
    };
    single(QStringLiteral("図書登録コードを入れる。"), bookNumber);
    single(QStringLiteral("ISBNコードを入れる。"), isbnInput);
    // The mode follows what each search compares: kana and kanji for words, the half-width
    // katakana of readingKey() for readings, and plain digits for the two numbers.
    setInputMode(wordInput, InputMode::Hiragana);
    setInputMode(readingTitle, InputMode::HalfWidthKatakana);
    setInputMode(readingAuthor, InputMode::HalfWidthKatakana);
    setInputMode(bookNumber, InputMode::Off);
    setInputMode(isbnInput, InputMode::Off);

    auto *cond = new QWidget(panels);
    auto *cl = new QVBoxLayout(cond);
    conditionButton = new QPushButton(QStringLiteral("書名＋著者＋出版社"), cond);
    conditionButton->setAutoDefault(false);
    cl->addWidget(conditionButton, 0, Qt::AlignLeft);
    cl->addStretch();
    panels->addWidget(cond);
    return panels;
}

// All lists get the same model_ and differ only in their columns, so a row number means the same
// book in each of them. setCurrentRow() relies on this.
TLibXGrid *TFkensaku::makeList(const QList<std::pair<QString, QString>> &columns)
{
    auto *grid = new TLibXGrid(this, &run_.prompter);
    grid->exporter().setWorkingFolder(run_.exportFolder);
    grid->setSourceModel(model_);
    QList<GridColumn> cols;
    for (const auto &[field, title] : columns) {
        GridColumn c;
        c.field = field;
        c.title = title;
        c.width = widthOf(field);
        if (field == u"kashidashibi" || field == u"henkyakuyotei")
            c.format = QStringLiteral("yyyy/mm/dd");
        cols << c;
    }
    grid->setColumns(cols);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Connected after the model is set, because an item view gets a new selection model along with
    // a new model, and a connection to the old one would no longer report anything.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, grid](const QModelIndex &now) { onGridRow(grid, now.row()); });
    return grid;
}

QWidget *TFkensaku::makeDetailPage()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    const Columns &cols = detailColumns();
    for (int i = 0; i < cols.size(); ++i) {
        auto *e = new QLineEdit(page);
        e->setReadOnly(true);
        e->setAccessibleName(cols[i].first);
        // Entries 0 to 8 go down the left half and the rest down the right: entry 9 lands in row
        // 0, entry 15 in row 6. The memo starts in row 7 on the right, so one more entry would
        // collide with it.
        const int half = (i < 9) ? 0 : 2;
        const int row = (i < 9) ? i : i - 9;
        grid->addWidget(new QLabel(cols[i].first, page), row, half);
        grid->addWidget(e, row, half + 1);
        detailFields << e;
    }
    grid->addWidget(new QLabel(QStringLiteral("内容紹介"), page), 7, 2);
    detailMemo = new QPlainTextEdit(page);
    detailMemo->setReadOnly(true);
    detailMemo->setAccessibleName(QStringLiteral("内容紹介"));
    // Spans rows 7 to 9, which leaves row 10 free for the navigation buttons across the full
    // width.
    grid->addWidget(detailMemo, 7, 3, 3, 1);
    auto *nav = new QHBoxLayout;
    auto navButton = [&](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, page);
        b->setAccessibleName(name);
        b->setAutoDefault(false);
        nav->addWidget(b);
        return b;
    };
    firstButton = navButton(QStringLiteral("|◀"), QStringLiteral("先頭"));
    priorButton = navButton(QStringLiteral("◀"), QStringLiteral("前"));
    nextButton = navButton(QStringLiteral("▶"), QStringLiteral("次"));
    lastButton = navButton(QStringLiteral("▶|"), QStringLiteral("最後"));
    nav->addStretch();
    grid->addLayout(nav, 10, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(11, 1);
    return page;
}

QWidget *TFkensaku::makeClassPage()
{
    auto *page = new QWidget(this);
    auto *l = new QVBoxLayout(page);
    auto *choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("NDC分類"), page));
    ndcList = new QComboBox(page);
    ndcList->setAccessibleName(QStringLiteral("NDC分類"));
    ndcList->setMaxVisibleItems(20);
    ndcList->setMinimumWidth(220);
    choices->addWidget(ndcList);
    choices->addSpacing(20);
    choices->addWidget(new QLabel(QStringLiteral("保管場所"), page));
    hknList = new QComboBox(page);
    hknList->setAccessibleName(QStringLiteral("保管場所"));
    hknList->setMaxVisibleItems(10);
    hknList->setMinimumWidth(220);
    choices->addWidget(hknList);
    choices->addStretch();
    l->addLayout(choices);
    list4 = makeList(list4Columns());
    l->addWidget(list4, 1);
    // activated comes only from a choice by the user, so filling the boxes in loadCodeLists()
    // starts no search. Choosing the same entry again does run the list once more.
    connect(ndcList, &QComboBox::activated, this, guard(run_.prompter, [this] { classListChosen(); }));
    connect(hknList, &QComboBox::activated, this, guard(run_.prompter, [this] { classListChosen(); }));
    return page;
}

void TFkensaku::loadCodeLists()
{
    Database &db = run_.dm.data();
    // Each entry carries its code as item data, which classListChosen() reads back; code -1 is the
    // entry for everything and always comes first here.
    for (auto [combo, table] : {std::pair{ndcList, QStringLiteral("NDC")}, std::pair{hknList, QStringLiteral("HKN")}}) {
        combo->clear();
        std::vector<codes::CodeRow> rows = codes::allList(db, table);
        // The list of an empty table still offers "(すべて)".
        if (rows.empty() || rows.front().code != -1)
            rows.insert(rows.begin(), {-1, codes::allRowName()});
        for (const auto &r : rows)
            combo->addItem(r.code == -1 ? r.name : r.name, r.code);
        combo->setCurrentIndex(0);
    }
}

void TFkensaku::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window is shown again after being hidden or minimised. Loading the lists a second time
    // would throw away the class and location chosen by the user.
    if (shownOnce_)
        return;
    // Set before the loading, so a load that fails is not tried again at the next show.
    shownOnce_ = true;
    guarded(run_.prompter, [this] { loadCodeLists(); });
    wordInput->setFocus();
}

// Serves both a click on a method and a call from code, which is why it checks the radio button
// itself. The array below is indexed by Method and must keep its order.
void TFkensaku::setMethod(Method method)
{
    methods->button(int(method))->setChecked(true);
    panels->setCurrentIndex(int(method));
    QWidget *first[] = {wordInput, readingTitle, bookNumber, isbnInput, conditionButton};
    first[int(method)]->setFocus();
}

// A closed result empties the lists, but the count and the buttons come from search_ and may still
// be those of an earlier search. The rows have to be in pages_ before the model reloads, since the
// model reads them from there.
void TFkensaku::showResult()
{
    pages_->setRows(search_->isOpen() ? search_->rows() : QList<qint64>{});
    model_->reload();
    countField->setText(QString::number(search_->count()));
    for (auto *b : {exportButton, printButton, reserveButton})
        b->setEnabled(search_->buttonsEnabled());
    const int keep = current_;
    current_ = -1;
    // Keeps the position rather than the book: row 7 becomes row 4 when only five rows are left,
    // and -1 becomes row 0. The empty result is handled apart because std::clamp needs an upper
    // bound that is not below the lower one.
    setCurrentRow(pages_->rowCount() == 0 ? -1 : std::clamp(keep, 0, pages_->rowCount() - 1));
}

// The one place where the current row changes. A row past the end becomes the last one, and with
// no rows that gives -1, which clears the lists and the details and hides the address button.
void TFkensaku::setCurrentRow(int row)
{
    if (row >= pages_->rowCount())
        row = pages_->rowCount() - 1;
    current_ = row;
    // Moving a list's current index sends currentRowChanged, which arrives in onGridRow(); the
    // flag makes it ignore these echoes while the lists are brought into line.
    syncing_ = true;
    for (TLibXGrid *g : {list1, list2, list4}) {
        // A list already on the row is left alone, so the one the user clicked keeps its current
        // column instead of jumping to column 0.
        if (row < 0)
            g->selectionModel()->clearCurrentIndex();
        else if (g->currentIndex().row() != row)
            g->setCurrentIndex(g->model()->index(row, 0));
    }
    syncing_ = false;
    const Columns &cols = detailColumns();
    // Reading a value may query the database if the row's page has not been read yet, so this can
    // fail, and current_ has already moved by then.
    for (int i = 0; i < cols.size(); ++i)
        detailFields[i]->setText(row < 0 ? QString() : shown(pages_->value(row, cols[i].second)));
    detailMemo->setPlainText(row < 0 ? QString() : pages_->value(row, QStringLiteral("kenmei1")).toString());
    urlButton->setVisible(row >= 0 && !pages_->value(row, QStringLiteral("URL")).toString().isEmpty());
}

void TFkensaku::onGridRow(TLibXGrid *, int row)
{
    // A negative row arrives when a list loses its current index; acting on it would clear the
    // details for all lists.
    if (syncing_ || row < 0 || row == current_)
        return;
    guarded(run_.prompter, [&] { setCurrentRow(row); });
}

void TFkensaku::exportList()
{
    const int page = tabs->currentIndex();
    // The numbers are the tab positions from the constructor. The detail page, tab 2, has no list,
    // so the button does nothing there.
    TLibXGrid *grid = page == 0 ? list1 : page == 1 ? list2 : page == 3 ? list4 : nullptr;
    if (!grid)
        return;
    // A search that found nothing leaves the button enabled over no rows.
    if (pages_->rowCount() == 0) {
        run_.prompter.inform(kNoDataToExport);
        return;
    }
    // A row that cannot be read fails the export whole rather than leaving
    // it blank; the lists are not painted meanwhile (the progress window
    // lets the screen refresh), so that failure cannot surface in a paint.
    struct ListsFrozen {
        QList<TLibXGrid *> lists;
        // Painting comes back through the destructor, so it is also restored when the export
        // throws.
        ~ListsFrozen()
        {
            for (TLibXGrid *l : lists)
                l->setUpdatesEnabled(true);
        }
    } frozen{{list1, list2, list4}};
    for (TLibXGrid *l : frozen.lists)
        l->setUpdatesEnabled(false);
    // Declared after frozen and therefore destroyed before it: failed reads show blank cells again
    // by the time the lists may paint.
    ResultModel::Strict strict(*model_);
    grid->CopyExcel();
}

// Without a presenter the button does nothing. The report shares pages_ and so prints the rows of
// the current result, whichever tab is open.
void TFkensaku::printList()
{
    if (!run_.reports)
        return;
    run_.reports->present(searchListReport(pages_, run_.dm.values.organisationName), this);
}

void TFkensaku::reserve()
{
    if (current_ < 0 || current_ >= pages_->rowCount())
        return;
    const QStringList refusals = BookSearch::reservationRefusals(pages_->value(current_, QStringLiteral("haikiF")).toBool(),
                                                                 pages_->value(current_, QStringLiteral("kintaiF")).toBool());
    // A book with both flags gets both messages before the reservation is given up.
    for (const QString &text : refusals)
        run_.prompter.inform(text);
    if (!refusals.isEmpty() || !run_.reserveBook)
        return;
    run_.reserveBook(this, pages_->ids()[current_]);
    // The reservation may have changed what the rows show, so the search is repeated and the lists
    // are loaded again. The current row keeps its number and is brought back into range if fewer
    // rows remain.
    search_->rerun();
    pages_->setRows(search_->isOpen() ? search_->rows() : QList<qint64>{});
    model_->reload();
    setCurrentRow(current_);
}

// Code -1 becomes a null QVariant, which classLocationList() takes as no filter; with both boxes
// on their first entry every book is listed. The class stays a double and the location becomes an
// integer, as they are bound there.
void TFkensaku::classListChosen()
{
    const double ndc = ndcList->currentData().toDouble();
    const double hkn = hknList->currentData().toDouble();
    search_->classLocationList(ndc == -1 ? QVariant() : QVariant(ndc), hkn == -1 ? QVariant() : QVariant(qint64(hkn)));
    showResult();
}

// ---------------------------------------------------------------------------

WordIndex &sharedWordIndex(Database &db)
{
    // A local data file is known by its path: a restore opens it again on a
    // connection of another name, and the index built for it goes on.
    static std::map<QString, std::unique_ptr<WordIndex>> indexes;
    auto &slot = indexes[db.kind() == EngineKind::SQLite ? QStringLiteral("file:") + db.filePath()
                                                          : db.handle().connectionName()];
    // The map makes an empty pointer for a new key, so the index is created at the first request.
    // Entries are never removed here, so the returned reference stays valid while the program
    // runs.
    if (!slot)
        slot = std::make_unique<WordIndex>();
    return *slot;
}

// Hands over a function that opens a connection instead of the open one, because a Qt database
// connection may be used only in the thread that created it. The path or the server settings are
// captured by value, as the function may run after this one has returned.
void prepareWordIndex(TDM &dm)
{
    Database &data = dm.data();
    WordIndex &index = sharedWordIndex(data);
    if (data.kind() == EngineKind::SQLite) {
        const QString file = data.filePath();
        index.buildInBackground([file] { return Database::openSqlite(file, QStringLiteral("search-index")); });
    } else {
        const ServerSettings server = headrow::server(headrow::read(dm.settings()));
        index.buildInBackground([server] { return Database::openPostgres(server, QStringLiteral("search-index")); });
    }
}

void registerSearchWindows()
{
    // Makes repeated calls harmless: the window is registered only at the first one.
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TFkensaku"), [](QWidget *parent, RunContext &run) {
        WordIndex &index = sharedWordIndex(run.dm.data());
        TFkensaku window(run, &index, parent);
        // The index is read once per run, after the window is on screen.
        QTimer::singleShot(0, &window, [&] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            guarded(run.prompter, [&] { index.refresh(run.dm.data()); });
            QApplication::restoreOverrideCursor();
        });
        // The timer above fires only once this event loop runs. The call blocks until the window
        // closes, so the references captured by the timer's function stay valid for as long as it
        // can run.
        window.exec();
    });
}

}  // namespace soramiru::search
