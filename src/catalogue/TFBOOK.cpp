#include "catalogue/TFBOOK.h"

#include "catalogue/BookInputs.h"
#include "catalogue/BookListModel.h"
#include "catalogue/FrozenColumns.h"
#include "catalogue/HelpDocument.h"
#include "catalogue/labels/BookLabels.h"
#include "catalogue/pages/AuxPage.h"
#include "catalogue/pages/BookListPage.h"
#include "catalogue/pages/BulkDeletionPage.h"
#include "catalogue/pages/LabelPage.h"
#include "catalogue/pages/PageWidgets.h"
#include "catalogue/pages/StockCheckPage.h"
#include "codes/CodeTables.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/Query.h"
#include "core/text/Cp932.h"
#include "core/text/Isbn.h"
#include "core/text/KanaWidth.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/TLibEdit.h"
#include "lookup/LookupServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace soramiru {

using namespace catalogue;

namespace {

const QColor kPanel(0xC5, 0xC1, 0xA3);

void paint(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QPushButton *plainButton(const QString &caption, QWidget *parent, const QString &tip = {})
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    b->setAccessibleName(caption);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

}  // namespace

TFBOOK::TFBOOK(RunContext &run, QWidget *parent)
    : QDialog(parent), run_(run), form_(run.dm.data(), run.dm.settings(), run.prompter, run.lookups)
{
    chooseFile_ = [this](bool save, const QString &suggested, const QString &filter) {
        const QString start = QDir(run_.dm.values.workingFolder).filePath(suggested);
        return save ? QFileDialog::getSaveFileName(this, QString(), start, filter, nullptr, QFileDialog::DontConfirmOverwrite)
                    : QFileDialog::getOpenFileName(this, QString(), start, filter);
    };
    setWindowTitle(QStringLiteral(u"図書登録"));
    setObjectName(QStringLiteral("TFBOOK"));
    openUrl_ = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Tight margins: the window fits a 1366×768 screen, maximised under a taskbar.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(makeBar());
    pages_ = new QTabWidget(this);
    pages_->addTab(makeRegistrationPage(), QStringLiteral(u"図書登録"));
    listPage_ = new BookListPage(*this, pages_);
    pages_->addTab(listPage_, QStringLiteral(u"一覧表"));
    connect(listPage_, &BookListPage::countShown, this, [this](qint64 n) { countLabel_->setText(QString::number(n)); });
    pages_->addTab(new LabelPage(*this, pages_), QStringLiteral(u"図書ラベル印刷"));
    auxPage_ = new AuxPage(*this, pages_);
    pages_->addTab(auxPage_, QStringLiteral(u"補助作業"));
    pages_->setTabToolTip(3, QStringLiteral(u"分担して入力した図書データの併合処理が出来ます。"));
    stockPage_ = new StockCheckPage(*this, pages_);
    pages_->addTab(stockPage_, QStringLiteral(u"蔵書点検"));
    deletionPage_ = new BulkDeletionPage(*this, pages_);
    pages_->addTab(deletionPage_, QStringLiteral(u"一括図書削除"));
    layout->addWidget(pages_, 1);
    connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { onPageChanged(i); });

    // The window sees F1, F2 and F4 before its controls, enabled buttons or not.
    auto key = [this](int k, std::function<void()> work) {
        auto *s = new QShortcut(QKeySequence(k), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, work] { act(work); });
    };
    key(Qt::Key_F1, [this] { form_.correct(); });
    key(Qt::Key_F2, [this] { form_.newRecord(); });
    key(Qt::Key_F4, [this] { form_.save(); });
    setWindowState(Qt::WindowMaximized);
}

TFBOOK::~TFBOOK()
{
    // The inputs outlive the form while the window goes: a focused one still
    // reports its leaving.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

QWidget *TFBOOK::makeBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral(u"図書登録総数"), bar));
    countLabel_ = new QLabel(bar);
    countLabel_->setObjectName(QStringLiteral("count"));
    countLabel_->setMinimumWidth(70);
    row->addWidget(countLabel_);
    const std::pair<QString, QString> nav[] = {{QStringLiteral(u"|◀"), QStringLiteral(u"先頭")},
                                               {QStringLiteral(u"◀"), QStringLiteral(u"前へ")},
                                               {QStringLiteral(u"▶"), QStringLiteral(u"次へ")},
                                               {QStringLiteral(u"▶|"), QStringLiteral(u"最後")}};
    for (int i = 0; i < 4; ++i) {
        auto *b = plainButton(nav[i].first, bar, nav[i].second);
        b->setAccessibleName(nav[i].second);
        b->setFocusPolicy(Qt::NoFocus);
        navButtons_ << b;
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            act([this, i] {
                switch (i) {
                case 0: form_.first(); break;
                case 1: form_.prior(); break;
                case 2: form_.next(); break;
                default: form_.last(); break;
                }
            });
        });
    }
    auto *close = plainButton(QStringLiteral(u"閉じる"), bar);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    row->addSpacing(20);
    row->addWidget(new QLabel(QStringLiteral(u"番号検索"), bar));
    searchEdit_ = new TLibEdit(bar);
    searchEdit_->setObjectName(QStringLiteral("numberSearch"));
    searchEdit_->setAccessibleName(QStringLiteral(u"番号検索"));
    searchEdit_->setMaxLength(20);
    searchEdit_->setMaximumWidth(160);
    searchEdit_->installEventFilter(this);
    row->addWidget(searchEdit_);
    row->addWidget(new QLabel(QStringLiteral(u"（登録番号またはISBNをバーコードリーダで読込可）"), bar));
    row->addStretch(1);
    return bar;
}

TLibEdit *TFBOOK::addEdit(const QString &field, const QString &caption)
{
    TLibEdit *e = makeBookInput(field, caption, panel_);
    edits_.insert(field.toLower(), e);
    // Every change counts, also Home's clearing and a bound put in on leaving;
    // the window's own showing of the record is skipped in fieldEdited.
    connect(e, &QLineEdit::textChanged, this, [this, e, field] { fieldEdited(field, bookInputValue(e)); });
    return e;
}

QWidget *TFBOOK::withHint(QWidget *input, const QString &hint)
{
    // The hint stays in sight beside its input; a tooltip of the input is its own.
    auto *box = new QWidget(panel_);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(input, 1);
    auto *note = new QLabel(hint, box);
    note->setObjectName(input->objectName() + QStringLiteral("_hint"));
    h->addWidget(note);
    input->setAccessibleDescription(hint);
    return box;
}

QWidget *TFBOOK::makeRegistrationPage()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(6, 4, 6, 4);
    outer->setSpacing(2);

    // The buttons, with a strip under each mode button.
    auto *buttons = new QHBoxLayout;
    const struct {
        QString caption, tip;
    } defs[] = {{QStringLiteral(u"修　正 F1"), QStringLiteral(u"画面レコードの修正（変更）が出来ます。")},
                {QStringLiteral(u"新規登録 F2"), QStringLiteral(u"新規にレコードを追加登録します。")},
                {QStringLiteral(u"複写登録"), QStringLiteral(u"画面のレコードを複写して新規登録します。")},
                {QStringLiteral(u"書　込 F4"), QStringLiteral(u"画面のデータを書き込んで保存します。")},
                {QStringLiteral(u"取　消"), QStringLiteral(u"修正データを取消して元に戻します。")},
                {QStringLiteral(u"レコード削除"), QStringLiteral(u"画面のレコードを削除します。")}};
    QList<QPushButton *> all;
    for (int i = 0; i < 6; ++i) {
        auto *column = new QVBoxLayout;
        auto *b = plainButton(defs[i].caption, page, defs[i].tip);
        b->setMinimumWidth(110);
        b->setFocusPolicy(Qt::NoFocus);
        column->addWidget(b);
        if (i < 3) {
            auto *strip = new QFrame(page);
            strip->setFixedHeight(6);
            strip->setObjectName(QStringLiteral("modeStrip%1").arg(i));
            strips_ << strip;
            modeButtons_ << b;
            column->addWidget(strip);
        } else {
            column->addSpacing(6);
        }
        buttons->addLayout(column);
        all << b;
    }
    saveButton_ = all[3];
    cancelButton_ = all[4];
    deleteButton_ = all[5];
    connect(all[0], &QPushButton::clicked, this, [this] {
        act([this] { form_.correct(); });
    });
    connect(all[1], &QPushButton::clicked, this, [this] { act([this] { form_.newRecord(); }); });
    connect(all[2], &QPushButton::clicked, this, [this] { act([this] { form_.copyRecord(); }); });
    connect(all[3], &QPushButton::clicked, this, [this] { act([this] { form_.save(); }); });
    connect(all[4], &QPushButton::clicked, this, [this] { act([this] { form_.cancel(); }); });
    connect(all[5], &QPushButton::clicked, this, [this] { act([this] { form_.removeRecord(); }); });
    buttons->addSpacing(20);

    // The lookup choice and its companions.
    auto *choiceBox = new QWidget(page);
    auto *choiceRow = new QGridLayout(choiceBox);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->addWidget(new QLabel(QStringLiteral(u"ISBNの検索先"), choiceBox), 0, 0, 1, 5);
    choice_ = new QButtonGroup(this);
    const QString items[] = {QStringLiteral(u"国会図書"), QStringLiteral(u"楽天book"), QStringLiteral(u"国会+楽天"),
                             QStringLiteral(u"楽天+国会"), QStringLiteral(u"日書連MARC")};
    for (int i = 0; i < 5; ++i) {
        auto *r = new QRadioButton(items[i], choiceBox);
        r->setAccessibleName(items[i]);
        r->setFocusPolicy(Qt::NoFocus);
        choice_->addButton(r, i);
        choiceRow->addWidget(r, 1, i);
    }
    connect(choice_, &QButtonGroup::idClicked, this, [this](int id) {
        form_.setLookupChoice(id);
        titleSearchButton_->setText(form_.titleSearchCaption());
        if (panel_->isEnabled())
            edit(QStringLiteral("ISBN"))->setFocus();
    });
    buttons->addWidget(choiceBox);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    auto *tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral(u"ISBNコードが無い場合"), page));
    titleSearchButton_ = plainButton(QStringLiteral(u"書名検索(国会図書館)"), page,
                                     QStringLiteral(u"ISBNコードで検索出来ない図書は書名で検索できます。"));
    titleSearchButton_->setFocusPolicy(Qt::NoFocus);
    connect(titleSearchButton_, &QPushButton::clicked, this, [this] { act([this] { form_.titleSearch(); }); });
    tools->addWidget(titleSearchButton_);
    urlButton_ = plainButton(QStringLiteral(u"楽天URLへ"), page);
    urlButton_->setFocusPolicy(Qt::NoFocus);
    connect(urlButton_, &QPushButton::clicked, this, [this] {
        if (form_.url().isEmpty())
            run_.prompter.inform(msg::kNoUrl);
        else
            openUrl_(QUrl(form_.url()));
    });
    tools->addWidget(urlButton_);
    auto *help = plainButton(QStringLiteral(u"図書の引当説明"), page);
    help->setFocusPolicy(Qt::NoFocus);
    connect(help, &QPushButton::clicked, this, [this] {
        act([this] { openUrl_(QUrl::fromLocalFile(help::writeLookupHelp(run_.exportFolder))); });
    });
    tools->addWidget(help);
    tools->addStretch(1);
    outer->addLayout(tools);

    // The input panel.
    panel_ = new QWidget(page);
    panel_->setObjectName(QStringLiteral("panel"));
    auto *g = new QGridLayout(panel_);
    g->setContentsMargins(0, 0, 0, 0);
    g->setVerticalSpacing(2);
    int r = 0;
    auto label = [&](const QString &text, int row, int col) { g->addWidget(new QLabel(text, panel_), row, col); };

    label(QStringLiteral(u"図書番号"), r, 0);
    auto *number = addEdit(QStringLiteral("BOOK_ID"), QStringLiteral(u"図書番号"));
    number->installEventFilter(this);
    g->addWidget(number, r, 1);
    label(QStringLiteral("ISBN"), r, 2);
    auto *isbn = addEdit(QStringLiteral("ISBN"), QStringLiteral("ISBN"));
    g->addWidget(isbn, r, 3);
    label(QStringLiteral(u"受入日"), r, 4);
    g->addWidget(withHint(addEdit(QStringLiteral("tourokubi"), QStringLiteral(u"受入日")), QStringLiteral(u"例）2000/01/01")), r, 5);
    ++r;
    label(QStringLiteral(u"シリーズ名"), r, 0);
    g->addWidget(withHint(addEdit(QStringLiteral("syomei1"), QStringLiteral(u"シリーズ名")), QStringLiteral(u"60文字(全角30)")), r, 1, 1, 3);
    ++r;
    label(QStringLiteral(u"書　名"), r, 0);
    g->addWidget(addEdit(QStringLiteral("syomei2"), QStringLiteral(u"書　名")), r, 1, 1, 3);
    label(QStringLiteral(u"検索カナ"), r, 4);
    g->addWidget(addEdit(QStringLiteral("key1"), QStringLiteral(u"検索カナ")), r, 5);
    ++r;
    label(QStringLiteral(u"副書名"), r, 0);
    g->addWidget(addEdit(QStringLiteral("syomei3"), QStringLiteral(u"副書名")), r, 1, 1, 3);
    ++r;
    const QString authorCaptions[] = {QStringLiteral(u"著作者１"), QStringLiteral(u"著作者２"), QStringLiteral(u"著作者３"),
                                      QStringLiteral(u"著作者４")};
    for (int i = 0; i < 4; ++i) {
        label(authorCaptions[i], r + i / 2, (i % 2) * 2);
        g->addWidget(withHint(addEdit(QStringLiteral("cyosya%1").arg(i + 1), authorCaptions[i]), QStringLiteral(u"30文字(全角15)")),
                     r + i / 2, (i % 2) * 2 + 1);
    }
    label(QStringLiteral(u"検索カナ"), r, 4);
    g->addWidget(addEdit(QStringLiteral("key2"), QStringLiteral(u"検索カナ（著作者）")), r, 5);
    r += 2;
    const struct {
        const char *field;
        QString caption;
        QString table, code, name;
    } codeDefs[] = {{"NDC_ID", QStringLiteral(u"NDCの中分類"), "NDC", "NDC_ID", "NDC"},
                    {"HKN_ID", QStringLiteral(u"保管場所"), "HKN", "HKN_ID", "HKN"},
                    {"ZAIGEN_ID", QStringLiteral(u"購入財源"), "ZAIGEN", "ZAIGEN_ID", "ZAIGEN"},
                    {"UKEIRE_ID", QStringLiteral(u"受入先"), "UKEIRE", "UKEIRE_ID", "UKEIRE"}};
    for (int i = 0; i < 4; ++i) {
        const auto &c = codeDefs[i];
        const codes::CodeTableInfo &info = codes::info(static_cast<codes::CodeTable>(i));
        const QString field = QString::fromLatin1(c.field);
        label(c.caption, r + i / 2, (i % 2) * 2);
        auto *box = new QWidget(panel_);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto *e = addEdit(field, c.caption);
        e->setMaximumWidth(70);
        auto *list = new QComboBox(box);
        list->setObjectName(field + QStringLiteral("_list"));
        list->setAccessibleName(c.caption + QStringLiteral(u"（一覧）"));
        list->setMaxVisibleItems(10);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(14);
        fillCodeList(list, info.table, info.codeField, info.nameField);
        codeLists_.insert(field.toLower(), list);
        connect(list, &QComboBox::activated, this, [this, list, e, field](int index) {
            const QVariant code = list->itemData(index);
            e->setText(bookInputText(field, code));
            fieldEdited(field, code);
        });
        h->addWidget(e);
        h->addWidget(list, 1);
        g->addWidget(box, r + i / 2, (i % 2) * 2 + 1);
    }
    r += 2;
    label(QStringLiteral(u"NDCコード"), r, 0);
    g->addWidget(addEdit(QStringLiteral("biko"), QStringLiteral(u"NDCコード")), r, 1);
    label(QStringLiteral(u"出版社"), r, 2);
    g->addWidget(addEdit(QStringLiteral("syuppansya"), QStringLiteral(u"出版社")), r, 3);
    label(QStringLiteral(u"出版年"), r, 4);
    g->addWidget(addEdit(QStringLiteral("syuppannen"), QStringLiteral(u"出版年")), r, 5);
    ++r;
    auto withUnit = [&](QLineEdit *e, const QString &unit) {
        auto *box = new QWidget(panel_);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(e);
        h->addWidget(new QLabel(unit, box));
        return box;
    };
    label(QStringLiteral(u"大きさ"), r, 0);
    g->addWidget(withUnit(addEdit(QStringLiteral("ookisa"), QStringLiteral(u"大きさ")), QStringLiteral("cm")), r, 1);
    label(QStringLiteral(u"ページ数"), r, 2);
    g->addWidget(addEdit(QStringLiteral("pageSuu"), QStringLiteral(u"ページ数")), r, 3);
    label(QStringLiteral(u"価格"), r, 4);
    auto *price = addEdit(QStringLiteral("kakaku"), QStringLiteral(u"価格"));
    g->addWidget(withUnit(price, QStringLiteral(u"円")), r, 5);
    ++r;
    label(QStringLiteral(u"請求記号"), r, 0);
    auto *seikyu = addEdit(QStringLiteral("seikyu"), QStringLiteral(u"請求記号"));
    seikyu->setToolTip(QStringLiteral(u"図書の背表紙にはるラベルです。"));
    g->addWidget(withHint(seikyu, QStringLiteral(u"AAA-BBB-CCC 14文字")), r, 1);
    label(QStringLiteral(u"請求ラベルの色"), r, 2);
    auto *colourBox = new QWidget(panel_);
    auto *ch = new QHBoxLayout(colourBox);
    ch->setContentsMargins(0, 0, 0, 0);
    auto *colour = addEdit(QStringLiteral("yobi1_ID"), QStringLiteral(u"請求ラベルの色"));
    colour->setMaximumWidth(50);
    swatch_ = new QFrame(colourBox);
    swatch_->setObjectName(QStringLiteral("swatch"));
    swatch_->setFixedSize(28, 20);
    swatch_->setFrameShape(QFrame::Box);
    connect(colour, &QLineEdit::textChanged, this, [this](const QString &t) { paintSwatch(swatch_, t, 12); });
    ch->addWidget(colour);
    ch->addWidget(swatch_);
    auto *legend = new QLabel(QStringLiteral(u"0=黒1=紺 2=橙 3=青 4=茶\n5=黄 6=灰 7=黄緑 8=えんじ 9=赤\n11=絵本（緑)  12=洋書(紫)"),
                              colourBox);
    ch->addWidget(legend);
    g->addWidget(colourBox, r, 3, 1, 3);
    ++r;
    kintai_ = new QCheckBox(QStringLiteral(u"禁帯フラグ"), panel_);
    kintai_->setAccessibleName(QStringLiteral(u"禁帯フラグ"));
    haiki_ = new QCheckBox(QStringLiteral(u"廃棄フラグ"), panel_);
    haiki_->setAccessibleName(QStringLiteral(u"廃棄フラグ"));
    connect(kintai_, &QCheckBox::clicked, this, [this](bool v) { fieldEdited(QStringLiteral("kintaiF"), v); });
    connect(haiki_, &QCheckBox::clicked, this, [this](bool v) { fieldEdited(QStringLiteral("haikiF"), v); });
    g->addWidget(kintai_, r, 1);
    g->addWidget(haiki_, r, 2);
    label(QStringLiteral(u"廃棄年月日"), r, 4);
    g->addWidget(withHint(addEdit(QStringLiteral("haiki_date"), QStringLiteral(u"廃棄年月日")), QStringLiteral(u"例）2000/01/01")), r, 5);
    ++r;
    label(QStringLiteral(u"内容紹介"), r, 0);
    memo_ = new QPlainTextEdit(panel_);
    memo_->setObjectName(QStringLiteral("kenmei1"));
    memo_->setAccessibleName(QStringLiteral(u"内容紹介"));
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setTabChangesFocus(true);
    memo_->setMinimumHeight(56);
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_)
            fieldEdited(QStringLiteral("kenmei1"), memo_->toPlainText());
    });
    g->addWidget(memo_, r, 1, 1, 5);
    g->setRowStretch(r, 1);  // the description takes what the screen has left
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);
    outer->addWidget(panel_, 1);

    QList<QWidget *> order;
    for (const char *f : {"BOOK_ID", "ISBN", "tourokubi", "syomei1", "syomei2", "key1", "syomei3", "cyosya1", "cyosya2",
                          "cyosya3", "cyosya4", "key2", "NDC_ID", "HKN_ID", "ZAIGEN_ID", "UKEIRE_ID", "syuppansya",
                          "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu", "yobi1_ID"})
        order << edit(QString::fromLatin1(f));
    EnterOrder *enter = EnterOrder::install(this, order);
    enter->setBeforeLeave(number, [this, number] {
        guarded(run_.prompter, [&] { form_.bookNumberEnter(number->text()); });
        refresh();
        return true;
    });
    enter->setBeforeLeave(isbn, [this, isbn] {
        bool moveOn = true;
        guarded(run_.prompter, [&] { moveOn = form_.isbnEnter(isbn->text()); });
        refresh();
        return moveOn;
    });
    return page;
}

void TFBOOK::fillCodeList(QComboBox *box, const QString &table, const QString &codeField, const QString &nameField)
{
    box->clear();
    box->addItem(QString(), QVariant());
    guarded(run_.prompter, [&] {
        Query q(run_.dm.data(), QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(codeField, nameField, table));
        q.exec();
        while (q.next()) {
            const double code = q.value(0).toDouble();
            box->addItem(QStringLiteral("%1 %2").arg(QString::number(code, 'g', 10), q.value(1).toString()), code);
        }
    });
}

void TFBOOK::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (activated_)
        return;
    activated_ = true;
    pages_->setCurrentIndex(0);
    act([this] {
        form_.activate(QDate::currentDate());
        // An empty catalogue offers the import of another program's file at once.
        if (!form_.hasRecord())
            auxPage_->showImportPanel();
        listPage_->resetCodeLists();
    });
    if (QAbstractButton *b = choice_->button(form_.lookupChoice()))
        b->setChecked(true);
    titleSearchButton_->setText(form_.titleSearchCaption());
}

void TFBOOK::done(int result)
{
    guarded(run_.prompter, [this] { form_.close(); });
    QDialog::done(result);
}

void TFBOOK::act(const std::function<void()> &work)
{
    const BookMode before = form_.mode();
    guarded(run_.prompter, work);
    refresh();
    // Correction, new and copy registration begin at the book number.
    if (form_.mode() != BookMode::Browse && (before == BookMode::Browse || form_.mode() != before ||
                                             form_.currentId() != shownId_) && panel_->isEnabled())
        edit(QStringLiteral("BOOK_ID"))->setFocus();
    shownId_ = form_.currentId();
}

void TFBOOK::fieldEdited(const QString &field, const QVariant &value)
{
    if (loading_)
        return;
    guarded(run_.prompter, [&] { form_.setValue(field, value); });
    if (field == u"URL")
        urlButton_->setVisible(form_.urlVisible());
}

void TFBOOK::refresh()
{
    loading_ = true;
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it) {
        const QString field = it.value()->objectName();
        const QString text = bookInputText(field, form_.value(field));
        if (it.value()->text() != text)
            it.value()->setText(text);
        if (QComboBox *list = codeLists_.value(it.key())) {
            const QVariant v = form_.value(field);
            list->setCurrentIndex(v.isNull() ? 0 : std::max(0, list->findData(v.toDouble())));
        }
    }
    kintai_->setChecked(form_.value(QStringLiteral("kintaiF")).toBool());
    haiki_->setChecked(form_.value(QStringLiteral("haikiF")).toBool());
    const QString memo = form_.text(QStringLiteral("kenmei1"));
    if (memo_->toPlainText() != memo)
        memo_->setPlainText(memo);
    loading_ = false;
    paintSwatch(swatch_, edit(QStringLiteral("yobi1_ID"))->text(), 12);
    urlButton_->setVisible(form_.urlVisible());
    showModeState();
    guarded(run_.prompter, [this] {
        if (!form_.filterOn())
            countLabel_->setText(QString::number(form_.count()));
    });
    listPage_->syncToCurrent();
}

void TFBOOK::showModeState()
{
    const ModeState s = form_.state();
    for (QPushButton *b : modeButtons_)
        b->setEnabled(s.modeButtons);
    saveButton_->setEnabled(s.save);
    cancelButton_->setEnabled(s.cancel);
    deleteButton_->setEnabled(s.remove);
    for (QPushButton *b : navButtons_)
        b->setEnabled(s.navigation);
    panel_->setEnabled(s.panel && form_.hasRecord());
    const int red = form_.mode() == BookMode::Correction ? 0
                    : form_.mode() == BookMode::New      ? 1
                    : form_.mode() == BookMode::Copy     ? 2
                                                         : -1;
    for (int i = 0; i < strips_.size(); ++i)
        paint(strips_[i], i == red ? QColor(QRgb(0xFF0000)) : palette().color(QPalette::Button));
}

QPushButton *TFBOOK::button(const QString &caption) const
{
    // Several pages have a button of the same caption: the one shown wins.
    QPushButton *hidden = nullptr;
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == caption || b->accessibleName() == caption) {
            if (b->isVisible())
                return b;
            if (!hidden)
                hidden = b;
        }
    return hidden;
}

void TFBOOK::onPageChanged(int index)
{
    // Leaving or entering a page closes the lists of the stock-check and
    // deletion pages and clears both choices.
    stockPage_->chooseItem(-1);
    deletionPage_->chooseItem(-1);
    if (index == 1)
        listPage_->applyFilter();
    else
        act([] {});
}

void TFBOOK::numberSearch()
{
    bool clear = true;
    guarded(run_.prompter, [&] { clear = form_.numberSearch(searchEdit_->text()); });
    if (clear)
        searchEdit_->clear();
    refresh();
}

bool TFBOOK::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == searchEdit_) {
                numberSearch();
                return true;
            }
        }
    }
    if (event->type() == QEvent::FocusOut && watched == edit(QStringLiteral("BOOK_ID")) && !checkingNumber_ &&
        panel_->isEnabled() && form_.hasRecord()) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            checkingNumber_ = true;
            TLibEdit *number = edit(QStringLiteral("BOOK_ID"));
            bool ok = true;
            guarded(run_.prompter, [&] { ok = form_.bookNumberLeave(number->text()); });
            if (ok)
                refresh();
            else
                number->setFocus();
            checkingNumber_ = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFBOOK::setScanSound(std::function<void(bool accepted)> sound)
{
    stockPage_->setScanSound(std::move(sound));
}

QString TFBOOK::chooseFile(bool save, const QString &suggested, const QString &filter)
{
    return chooseFile_ ? chooseFile_(save, suggested, filter) : QString();
}

void TFBOOK::openRegistered(const QString &name, const std::function<void()> &after)
{
    const WindowOpener *opener = WindowRegistry::instance().find(name);
    if (!opener) {
        run_.prompter.inform(pagewidgets::unavailable(name));
        return;
    }
    // Whatever is typed on the registration page is written before the other window works on BOOK.
    act([this, opener, &after] {
        if (form_.editing())
            form_.post();
        (*opener)(this, run_);
        if (after)
            after();
    });
}

void TFBOOK::afterCatalogueChange(bool toLast)
{
    const std::optional<qint64> was = form_.currentId();
    if (toLast || !was || !form_.store().exists(*was) || !form_.goTo(*was))
        form_.last();
}

void registerCatalogueWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TFBOOK"), [](QWidget *parent, RunContext &run) {
        TFBOOK window(run, parent);
        window.exec();
    });
}

}  // namespace soramiru
