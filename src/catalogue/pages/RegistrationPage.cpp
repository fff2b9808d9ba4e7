/*
 * Shows one book record in a panel of inputs and passes each edit to form_, which holds the record
 * and its mode. Edits go from an input's change signal through fieldEdited to form_.setValue; in
 * the other direction showRecord copies the form's values into the inputs, with loading_ set so
 * that they do not come back as edits. The buttons run their form action inside host_.act, which
 * shows the record again afterwards. Leaving the book number or ISBN field first asks the form,
 * which can change the record or keep the focus where it is.
 */
#include "catalogue/pages/RegistrationPage.h"

#include "catalogue/BookInputs.h"
#include "catalogue/HelpDocument.h"
#include "catalogue/pages/BookListPage.h"
#include "catalogue/pages/BookPageHost.h"
#include "catalogue/pages/PageWidgets.h"
#include "codes/CodeTables.h"
#include "core/db/Query.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/TLibEdit.h"
#include "lookup/LookupServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace soramiru::catalogue {
using pagewidgets::plainButton;

// The input is stored under the lower-case field name, so lookups do not depend on the spelling of
// the column. panel_ must exist before the first call, as it becomes the parent.
TLibEdit *RegistrationPage::addEdit(const QString &field, const QString &caption)
{
    TLibEdit *e = makeBookInput(field, caption, panel_);
    edits_.insert(field.toLower(), e);
    // Every change counts, also Home's clearing and a bound put in on leaving;
    // the window's own showing of the record is skipped in fieldEdited.
    connect(e, &QLineEdit::textChanged, this, [this, e, field] {
        // Checked here as well as in fieldEdited, so the text is not converted to a value for
        // nothing while a record is being shown.
        if (!loading_)
            fieldEdited(field, bookInputValue(e));
    });
    return e;
}

// Adding the input to the layout makes the new box its parent; the caller places the box in the
// grid, not the input.
QWidget *RegistrationPage::withHint(QWidget *input, const QString &hint)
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

RegistrationPage::RegistrationPage(BookPageHost &host, QWidget *parent)
    : QWidget(parent), host_(host),
      form_(host.runContext().dm.data(), host.runContext().dm.settings(), host.runContext().prompter, host.runContext().lookups)
{
    QWidget *page = this;
    setObjectName(QStringLiteral(u"図書登録"));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(6, 4, 6, 4);
    outer->setSpacing(2);

    // The buttons, with a strip under each mode button.
    auto *buttons = new QHBoxLayout;
    // The position matters: the first three entries switch the mode and get a coloured strip, in
    // the order showModeState counts them, and the last three are picked out below by index.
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
        // Without a focus policy a click leaves the cursor in its input, so pressing a button does
        // not set off the leaving check of the book number.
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
            // Takes the place of the 6-pixel strip, so the six buttons stay level.
            column->addSpacing(6);
        }
        buttons->addLayout(column);
        all << b;
    }
    saveButton_ = all[3];
    cancelButton_ = all[4];
    deleteButton_ = all[5];
    connect(all[0], &QPushButton::clicked, this, [this] {
        host_.act([this] { form_.correct(); });
    });
    connect(all[1], &QPushButton::clicked, this, [this] { host_.act([this] { form_.newRecord(); }); });
    connect(all[2], &QPushButton::clicked, this, [this] { host_.act([this] { form_.copyRecord(); }); });
    connect(all[3], &QPushButton::clicked, this, [this] { host_.act([this] { form_.save(); }); });
    connect(all[4], &QPushButton::clicked, this, [this] { host_.act([this] { form_.cancel(); }); });
    connect(all[5], &QPushButton::clicked, this, [this] { host_.act([this] { form_.removeRecord(); }); });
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
    // idClicked comes from the user's click and not from setChecked, so showLookupChoice can check
    // a button without ending up here. The caption of the title search depends on the chosen
    // service and is read again after the change. The focus then goes to the ISBN field, ready for
    // a lookup, unless the panel is disabled.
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
    connect(titleSearchButton_, &QPushButton::clicked, this, [this] { host_.act([this] { form_.titleSearch(); }); });
    tools->addWidget(titleSearchButton_);
    urlButton_ = plainButton(QStringLiteral(u"楽天URLへ"), page);
    urlButton_->setFocusPolicy(Qt::NoFocus);
    connect(urlButton_, &QPushButton::clicked, this, [this] {
        if (form_.url().isEmpty())
            host_.runContext().prompter.inform(msg::kNoUrl);
        else
            host_.openUrl(QUrl(form_.url()));
    });
    tools->addWidget(urlButton_);
    auto *help = plainButton(QStringLiteral(u"図書の引当説明"), page);
    help->setFocusPolicy(Qt::NoFocus);
    connect(help, &QPushButton::clicked, this, [this] {
        // Run through act so that a failure to write the help page is shown to the user.
        host_.act([this] { host_.openUrl(QUrl::fromLocalFile(help::writeLookupHelp(host_.runContext().exportFolder))); });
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
    // Places the four authors two to a row: i / 2 gives the row and (i % 2) * 2 the label column.
    // For i = 2 the label is in the second row, column 0, and its input in column 1; for i = 3
    // they are in columns 2 and 3.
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
    // i is also cast to codes::CodeTable, so the entries above must follow the order of that
    // enumeration; otherwise a field would offer the codes of another table.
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
        // activated is emitted for a choice by the user, not for setCurrentIndex, so showRecord
        // can move the list without causing an edit. The text is set first, which already reports
        // an edit if it changed; the call after it stores the list's own value, and that is null
        // for the blank first row.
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
    // Not held back by loading_, so the swatch also follows the text when a record is being shown.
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
    // clicked is not emitted by setChecked, so these two handlers need no check of loading_ when
    // showRecord sets the boxes.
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
    // Tab would otherwise be typed into the text and the keyboard could not leave the field with
    // it.
    memo_->setTabChangesFocus(true);
    memo_->setMinimumHeight(56);
    // QPlainTextEdit reports changes made by code too, so loading_ has to tell the user's typing
    // from showRecord's.
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_)
            fieldEdited(QStringLiteral("kenmei1"), memo_->toPlainText());
    });
    g->addWidget(memo_, r, 1, 1, 5);
    g->setRowStretch(r, 1);  // the description takes what the screen has left
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);
    outer->addWidget(panel_, 1);

    // The order in which Enter moves through the inputs. It is a list of its own, apart from the
    // layout: biko, haiki_date and kenmei1 have inputs but are not part of it.
    QList<QWidget *> order;
    for (const char *f : {"BOOK_ID", "ISBN", "tourokubi", "syomei1", "syomei2", "key1", "syomei3", "cyosya1", "cyosya2",
                          "cyosya3", "cyosya4", "key2", "NDC_ID", "HKN_ID", "ZAIGEN_ID", "UKEIRE_ID", "syuppansya",
                          "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu", "yobi1_ID"})
        order << edit(QString::fromLatin1(f));
    EnterOrder *enter = EnterOrder::install(this, order);
    // The empty act shows the record again, because bookNumberEnter may have changed what the form
    // holds. The answer is true in any case, so Enter moves on; the leaving check in eventFilter
    // can still bring the focus back.
    enter->setBeforeLeave(number, [this, number] {
        guarded(host_.runContext().prompter, [&] { form_.bookNumberEnter(number->text()); });
        host_.act([] {});
        return true;
    });
    // isbnEnter decides whether Enter goes on to the next input. moveOn starts as true, so an
    // error raised before it answers does not hold the user in the field.
    enter->setBeforeLeave(isbn, [this, isbn] {
        bool moveOn = true;
        guarded(host_.runContext().prompter, [&] { moveOn = form_.isbnEnter(isbn->text()); });
        host_.act([] {});
        return moveOn;
    });
    // Installing a filter again moves it to the front, so this page sees the events of the number
    // field before filters added to it in the meantime.
    number->installEventFilter(this);
}

// Fills a list with the codes in ascending order, shown as code and name, with the code as the
// item's data. If the query fails, the error is shown and the list keeps its blank row and
// whatever was read before.
void RegistrationPage::fillCodeList(QComboBox *box, const QString &table, const QString &codeField, const QString &nameField)
{
    box->clear();
    // Index 0 stands for no code. showRecord relies on it for a null field and for a code the
    // table does not contain.
    box->addItem(QString(), QVariant());
    RunContext &run_ = host_.runContext();
    guarded(run_.prompter, [&] {
        Query q(run_.dm.data(), QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(codeField, nameField, table));
        q.exec();
        while (q.next()) {
            const double code = q.value(0).toDouble();
            box->addItem(QStringLiteral("%1 %2").arg(QString::number(code, 'g', 10), q.value(1).toString()), code);
        }
    });
}

// The common way from the inputs into the form. An error from setValue is shown to the user by
// guarded and does not leave the signal handler.
void RegistrationPage::fieldEdited(const QString &field, const QVariant &value)
{
    if (loading_)
        return;
    guarded(host_.runContext().prompter, [&] { form_.setValue(field, value); });
    if (field == u"URL")
        urlButton_->setVisible(form_.urlVisible());
}

// Copies the whole record from the form into the inputs, then brings the buttons and the panel in
// line with the form's state. loading_ must stay set until the last input is filled; cleared
// sooner, the remaining fields would be written back as if the user had typed them.
void RegistrationPage::showRecord()
{
    loading_ = true;
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it) {
        // The object name of an input serves as its field name here, since the map key has lost
        // its upper-case letters.
        const QString field = it.value()->objectName();
        const QString text = bookInputText(field, form_.value(field));
        // Setting an equal text would still move the cursor to the end, which would disturb typing
        // whenever the record is shown again.
        if (it.value()->text() != text)
            it.value()->setText(text);
        // Fields without a code list give a null pointer here and are done.
        if (QComboBox *list = codeLists_.value(it.key())) {
            const QVariant v = form_.value(field);
            // findData answers -1 for an unknown code, and max turns that into the blank row; the
            // code itself can still be read in the input beside the list.
            list->setCurrentIndex(v.isNull() ? 0 : std::max(0, list->findData(v.toDouble())));
        }
    }
    kintai_->setChecked(form_.value(QStringLiteral("kintaiF")).toBool());
    haiki_->setChecked(form_.value(QStringLiteral("haikiF")).toBool());
    const QString memo = form_.text(QStringLiteral("kenmei1"));
    if (memo_->toPlainText() != memo)
        memo_->setPlainText(memo);
    loading_ = false;
    // Painted once more because no change signal comes when the colour text was already equal, for
    // example when it is empty at the first showing.
    paintSwatch(swatch_, edit(QStringLiteral("yobi1_ID"))->text(), 12);
    urlButton_->setVisible(form_.urlVisible());
    showModeState();
}

// Derives the enabled state of the buttons from form_.state() alone, so the rules about which
// action is allowed stay in the form.
void RegistrationPage::showModeState()
{
    const ModeState s = form_.state();
    for (QPushButton *b : modeButtons_)
        b->setEnabled(s.modeButtons);
    saveButton_->setEnabled(s.save);
    cancelButton_->setEnabled(s.cancel);
    deleteButton_->setEnabled(s.remove);
    // Without a record the inputs stay disabled even if the mode would allow editing, as there is
    // nothing the edits could go to.
    panel_->setEnabled(s.panel && form_.hasRecord());
    // The index of the strip to paint red, in the order of the mode buttons. In New mode it is 1,
    // so strips 0 and 2 get the button colour; any other mode gives -1 and no strip is red.
    const int red = form_.mode() == BookMode::Correction ? 0
                    : form_.mode() == BookMode::New      ? 1
                    : form_.mode() == BookMode::Copy     ? 2
                                                         : -1;
    for (int i = 0; i < strips_.size(); ++i)
        pagewidgets::paintBackground(strips_[i], i == red ? QColor(QRgb(0xFF0000)) : palette().color(QPalette::Button));
}


// form_ is destroyed with the page's members, while the child widgets are deleted later by the
// QWidget destructor. Cutting the connections to this page keeps their late signals from calling
// handlers that use the form. Connections between the children are left alone.
RegistrationPage::~RegistrationPage()
{
    // The inputs outlive the form while the page goes: a focused one still
    // reports its leaving.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

// Brings the radios and the caption in line with the form. An id without a button leaves the
// radios unchanged, but the caption is still updated.
void RegistrationPage::showLookupChoice()
{
    if (QAbstractButton *b = choice_->button(form_.lookupChoice()))
        b->setChecked(true);
    titleSearchButton_->setText(form_.titleSearchCaption());
}

// Does nothing while the panel is disabled, since a disabled input cannot take the focus.
void RegistrationPage::focusNumber()
{
    if (!panel_->isEnabled())
        return;
    // Typing replaces the number shown, e.g. with a label printed beforehand.
    TLibEdit *number = edit(QStringLiteral("BOOK_ID"));
    number->setFocus();
    number->selectAll();
}

// Has the form check the book number when its field loses the focus by mouse, Tab or code, which
// the Enter handling alone would miss. The event is passed on afterwards, so the field still
// handles its own loss of focus.
bool RegistrationPage::eventFilter(QObject *watched, QEvent *event)
{
    // checkingNumber_ blocks a second check while one is running: a message box or the setFocus
    // below can cause another focus change before the first check has ended.
    if (event->type() == QEvent::FocusOut && watched == edit(QStringLiteral("BOOK_ID")) && !checkingNumber_ &&
        panel_->isEnabled() && form_.hasRecord()) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Switching to another window or opening a popup such as the context menu does not count
        // as leaving the field, so no check is made then.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            checkingNumber_ = true;
            TLibEdit *number = edit(QStringLiteral("BOOK_ID"));
            // ok stays true if bookNumberLeave throws; the error is shown and the user is not held
            // in the field.
            bool ok = true;
            guarded(host_.runContext().prompter, [&] { ok = form_.bookNumberLeave(number->text()); });
            // An accepted number has the record shown again, with whatever the check changed; a
            // refused one brings the focus back for correction.
            if (ok)
                host_.act([] {});
            else
                number->setFocus();
            checkingNumber_ = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace soramiru::catalogue
