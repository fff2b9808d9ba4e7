/*
 * Shows the catalogue as a filterable grid and keeps its current row in step with the current book
 * of the host's form. The filter inputs are gathered by applyFilter, which stores the filter in
 * the form and gives it to BookListModel; the on/off button later reuses the stored one. Selection
 * runs both ways: chooseRow passes a clicked row to the form, syncToCurrent moves the grid to the
 * form's book, and syncing_ stops the second from setting off the first. The code lists stay empty
 * until resetCodeLists is called.
 */
#include "catalogue/pages/BookListPage.h"

#include "catalogue/BookListModel.h"
#include "catalogue/FrozenColumns.h"
#include "catalogue/labels/BookLabels.h"
#include "catalogue/pages/BookPageHost.h"
#include "catalogue/pages/PageWidgets.h"
#include "codes/CodeTables.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/Query.h"
#include "core/startup/TDM.h"
#include "core/text/Isbn.h"
#include "core/widgets/Guard.h"
#include "core/widgets/TLibEdit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru::catalogue {
namespace {

// The swatch colour for text that gives no usable colour number.
const QColor kPanel(0xC5, 0xC1, 0xA3);

}  // namespace

// Accepts whole numbers from 0 to highest. With highest at 11, "9" gets its spine colour, while
// "12", "-1" and an empty text fall back to the panel colour.
void paintSwatch(QFrame *swatch, const QString &text, int highest)
{
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    pagewidgets::paintBackground(swatch, ok && code >= 0 && code <= highest ? labels::spineColour(code, kPanel) : kPanel);
}

BookListPage::BookListPage(BookPageHost &host, QWidget *parent) : QWidget(parent), host_(host)
{
    RunContext &run = host_.runContext();
    QWidget *page = this;
    setObjectName(QStringLiteral(u"一覧表"));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(6, 4, 6, 4);
    auto *top = new QGridLayout;
    auto *mode = new QWidget(page);
    auto *modeRow = new QHBoxLayout(mode);
    editable_ = new QButtonGroup(this);
    const QString modes[] = {QStringLiteral(u"編集不可"), QStringLiteral(u"編集可能")};
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(modes[i], mode);
        r->setAccessibleName(modes[i]);
        // The id is what the idClicked handler below tests: 1 switches editing on, 0 switches it
        // off.
        editable_->addButton(r, i);
        modeRow->addWidget(r);
    }
    editable_->button(0)->setChecked(true);
    top->addWidget(mode, 0, 0);
    auto *frozenBox = new QWidget(page);
    auto *fh = new QHBoxLayout(frozenBox);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->addWidget(new QLabel(QStringLiteral(u"列固定"), frozenBox));
    frozenEdit_ = new TLibEdit(frozenBox);
    frozenEdit_->setEditType(TLibEdit::EditType::NuminNo);
    frozenEdit_->setUsingText(QStringLiteral("0"));
    frozenEdit_->setMaxLength(2);
    frozenEdit_->setExitMinChk(QStringLiteral("0"));
    // Matches the 27 columns added to the grid below; a change in their number needs a change here
    // too.
    frozenEdit_->setExitMaxChk(QStringLiteral("27"));
    frozenEdit_->setText(QStringLiteral("0"));
    frozenEdit_->setAccessibleName(QStringLiteral(u"列固定"));
    frozenEdit_->setMaximumWidth(40);
    // Enter in this input is caught by eventFilter, which applies the number of frozen columns.
    frozenEdit_->installEventFilter(this);
    fh->addWidget(frozenEdit_);
    fh->addStretch(1);
    top->addWidget(frozenBox, 1, 0);

    choice_ = new QComboBox(page);
    choice_->setAccessibleName(QStringLiteral(u"図書の区分"));
    // applyFilter passes the index of the chosen entry on as the filter's choice, so the order of
    // these entries carries meaning.
    choice_->addItems({QStringLiteral(u"指定なし"), QStringLiteral(u"禁帯図書"), QStringLiteral(u"廃棄図書"),
                           QStringLiteral(u"現有図書")});
    top->addWidget(choice_, 1, 1);
    // activated fires for a choice made by the user and not for changes made in code, so refilling
    // the lists does not run the filter.
    connect(choice_, &QComboBox::activated, this, [this] { applyFilter(); });
    const QString titles[] = {QStringLiteral(u"NDCの中分類"), QStringLiteral(u"保管場所"), QStringLiteral(u"購入財源"),
                              QStringLiteral(u"受入先")};
    // The position i is shared by three places: the titles here, the CodeTable value in
    // resetCodeLists, and the ndc, hkn, zaigen and ukeire fields in applyFilter. Reordering one
    // means reordering all.
    for (int i = 0; i < 4; ++i) {
        top->addWidget(new QLabel(titles[i], page), 0, 2 + i);
        auto *box = new QComboBox(page);
        box->setAccessibleName(titles[i]);
        box->setMaxVisibleItems(10);
        // Long class names must not widen the page past the screen.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(7);
        codes_[i] = box;
        top->addWidget(box, 1, 2 + i);
        connect(box, &QComboBox::activated, this, [this] { applyFilter(); });
    }
    top->addWidget(new QLabel(QStringLiteral(u"前方一致検索\n書名、シリーズ名、副題"), page), 0, 6);
    prefix_ = new TLibEdit(page);
    prefix_->setAccessibleName(QStringLiteral(u"前方一致検索"));
    prefix_->setMaxLength(60);
    prefix_->setImeMode(TLibEdit::ImeMode::Open);
    prefix_->installEventFilter(this);
    top->addWidget(prefix_, 1, 6);
    top->addWidget(new QLabel(QStringLiteral(u"請求ﾗﾍﾞﾙ"), page), 0, 7);
    auto *colourBox = new QWidget(page);
    auto *ch = new QHBoxLayout(colourBox);
    ch->setContentsMargins(0, 0, 0, 0);
    colour_ = new TLibEdit(colourBox);
    colour_->setAccessibleName(QStringLiteral(u"請求ﾗﾍﾞﾙ"));
    colour_->setEditType(TLibEdit::EditType::NuminNo);
    colour_->setUsingText(QStringLiteral("0"));
    colour_->setMaxLength(2);
    colour_->setBlankWhenEmpty(true);  // no colour: no condition
    colour_->setMaximumWidth(40);
    colour_->installEventFilter(this);
    swatch_ = new QFrame(colourBox);
    swatch_->setFixedSize(24, 20);
    swatch_->setFrameShape(QFrame::Box);
    // The swatch follows each keystroke, but the list is filtered by colour only when Enter
    // reaches eventFilter.
    connect(colour_, &QLineEdit::textChanged, this, [this](const QString &t) { paintSwatch(swatch_, t, 11); });
    // No textChanged has been emitted yet, so the empty state is painted by hand.
    paintSwatch(swatch_, QString(), 11);
    ch->addWidget(colour_);
    ch->addWidget(swatch_);
    top->addWidget(colourBox, 1, 7);
    top->addWidget(new QLabel(QStringLiteral(u"請求ラベルの色\n0=黒1=紺 2=橙 3=青 4=茶\n5=黄 6=灰 7=黄緑 8=えんじ 9=赤\n11=絵本（緑)"), page),
                   0, 8, 2, 1);
    auto *toggle = pagewidgets::plainButton(QStringLiteral(u"選択／解除"), page);
    connect(toggle, &QPushButton::clicked, this, [this] {
        host_.act([this] {
            // The form keeps its filter while the switch is off, so switching on again brings back
            // the last applied conditions without reading the inputs. Off means a default
            // BookListFilter in the model.
            host_.form().setFilterOn(!host_.form().filterOn());
            model_->setFilter(host_.form().filterOn() ? host_.form().filter() : BookListFilter());
            count_->setText(QString::number(model_->rowCount()));
        });
    });
    top->addWidget(toggle, 0, 9);
    auto *excel = pagewidgets::plainButton(QStringLiteral(u"エクセル出力"), page);
    top->addWidget(excel, 1, 9);
    top->addWidget(new QLabel(QStringLiteral(u"冊数"), page), 0, 10);
    count_ = new QLabel(page);
    count_->setObjectName(QStringLiteral("listCount"));
    count_->setMinimumWidth(60);
    top->addWidget(count_, 1, 10);
    top->setColumnStretch(11, 1);
    outer->addLayout(top);

    grid_ = new TLibXGrid(page, &run.prompter);
    grid_->setObjectName(QStringLiteral("list"));
    grid_->exporter().setWorkingFolder(run.exportFolder);
    model_ = new BookListModel(run.dm.data(), run.prompter, this);
    grid_->setSourceModel(model_);
    QList<GridColumn> columns;
    // col adds a column bound to a database field; calc, below, adds one whose value is worked out
    // from the whole row and has no field of its own. The order of the calls is the order in the
    // grid.
    auto col = [&](const QString &field, const QString &title = {}, int width = GridColumn::kDefaultWidth) {
        GridColumn c;
        c.field = field;
        c.title = title;
        c.width = width;
        columns << c;
    };
    auto calc = [&](const QString &title, std::function<QVariant(const GridRow &)> f, int width = 60) {
        GridColumn c;
        c.title = title;
        c.width = width;
        c.calculate = std::move(f);
        columns << c;
    };
    col(QStringLiteral("BOOK_ID"), QStringLiteral(u"図書番号"), 70);
    col(QStringLiteral("ISBN"), QStringLiteral("ISBN"), 100);
    // Completes a stored number of twelve digits with its EAN-13 check digit. For 978400310101 the
    // digits weighted 1 and 3 in turn add up to 20 + 42 = 62, so 8 is appended to reach a multiple
    // of ten. Other lengths, or a character that is not a digit, leave the cell empty.
    calc(QStringLiteral(u"ISBN1(3桁)"), [](const GridRow &r) -> QVariant {
        const QString isbn = r.value(QStringLiteral("ISBN")).toString();
        bool digits = isbn.size() == 12;
        for (const QChar ch : isbn)
            digits = digits && ch.isDigit();
        return digits ? isbn + QString::number(ean13CheckDigit(isbn)) : QString();
    }, 110);
    col(QStringLiteral("tourokubi"), QStringLiteral(u"受入日"));
    col(QStringLiteral("syomei1"), QStringLiteral(u"シリーズ名"), 140);
    col(QStringLiteral("syomei2"), QStringLiteral(u"書名"), 200);
    col(QStringLiteral("key1"), QStringLiteral(u"ｼｮﾒｲﾌﾘｶﾞﾅ"), 120);
    col(QStringLiteral("syomei3"), QStringLiteral(u"副書名"), 140);
    col(QStringLiteral("cyosya1"), QStringLiteral(u"著作者１"), 120);
    col(QStringLiteral("key2"), QStringLiteral(u"ｼｮｼｬﾌﾘｶﾞﾅ"), 120);
    col(QStringLiteral("cyosya2"), QStringLiteral(u"著作者２"), 100);
    col(QStringLiteral("cyosya3"), QStringLiteral(u"著作者３"), 100);
    col(QStringLiteral("cyosya4"), QStringLiteral(u"著作者４"), 100);
    col(QStringLiteral("NDC_ID"), QStringLiteral(u"分類"), 50);
    col(QStringLiteral("HKN_ID"), QStringLiteral(u"保管"), 50);
    col(QStringLiteral("ZAIGEN_ID"), QStringLiteral(u"財源"), 50);
    col(QStringLiteral("UKEIRE_ID"), QStringLiteral(u"受入"), 50);
    col(QStringLiteral("syuppansya"), QStringLiteral(u"出版社"), 120);
    col(QStringLiteral("syuppannen"), QStringLiteral(u"出版年"));
    col(QStringLiteral("ookisa"), QStringLiteral(u"大きさ"), 60);
    col(QStringLiteral("pageSuu"), QStringLiteral(u"ページ数"), 60);
    col(QStringLiteral("kakaku"), QStringLiteral(u"価格"), 70);
    col(QStringLiteral("seikyu"), QStringLiteral(u"請求記号"), 100);
    col(QStringLiteral("biko"), QStringLiteral(u"NDCコード"), 80);
    // This title and that of the next calculated column are also what the double-click handler
    // compares, so rename them in both places.
    calc(QStringLiteral(u"禁帯"), [](const GridRow &r) -> QVariant {
        return value::toFlag(r.value(QStringLiteral("kintaiF"))) ? QStringLiteral("True") : QString();
    });
    calc(QStringLiteral(u"廃棄"), [](const GridRow &r) -> QVariant {
        return value::toFlag(r.value(QStringLiteral("haikiF"))) ? QStringLiteral("True") : QString();
    });
    col(QStringLiteral("haiki_date"), QStringLiteral(u"廃棄年月日"));
    grid_->setColumns(columns);
    grid_->UsingSet(QStringLiteral("kakaku"), QStringLiteral("#,##0"));
    pagewidgets::paintBackground(grid_, QColor(0xC0, 0xC0, 0xC0));
    // The grey background and the missing edit triggers match the choice checked at the start,
    // because the handler below runs only on a click.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Editing needs both sides: the model must allow it and the view must have triggers that open
    // an editor. The handler uses frozen_, which is created further down but exists by the time a
    // button can be clicked.
    connect(editable_, &QButtonGroup::idClicked, this, [this](int id) {
        model_->setEditable(id == 1);
        pagewidgets::paintBackground(grid_, id == 1 ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
        grid_->setEditTriggers(id == 1 ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed
                                       : QAbstractItemView::NoEditTriggers);
        frozen_->setCount(frozen_->count());
    });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The column is recognised by its title and not by its number, so columns can be moved
        // without touching this handler. The grid row is used directly as a row of model_, so the
        // two must stay in the same order.
        const QString title = grid_->gridModel().title(index.column());
        if (title == u"禁帯")
            toggleFlag(index.row(), QStringLiteral("kintaiF"));
        else if (title == u"廃棄")
            toggleFlag(index.row(), QStringLiteral("haikiF"));
    });
    connect(excel, &QPushButton::clicked, this, [this] { host_.act([this] { grid_->CopyExcel(); }); });
    // One current book: the row chosen here is the book of the registration page.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!syncing_ && current.isValid())
                    chooseRow(current.row());
            });
    // Created once the grid has its model and columns. The connection that follows passes the
    // current count again after each model reset.
    frozen_ = new FrozenColumns(grid_);
    connect(&grid_->gridModel(), &QAbstractItemModel::modelReset, frozen_, [this] { frozen_->setCount(frozen_->count()); });
    outer->addWidget(grid_, 1);
}

// Ends early when the lookup fails or the form already shows this book, which avoids choosing the
// same book twice. The guarded call must stay on the left of the test, since it fills in id for
// the comparison.
void BookListPage::chooseRow(int row)
{
    qint64 id = 0;
    if (!guarded(host_.runContext().prompter, [&] { id = model_->idAt(row); }) || host_.form().currentId() == id)
        return;
    host_.act([this, id] { host_.form().choose(id); });
}

// Leaves a hidden page alone, so it has to be called again once the list is visible. When the grid
// already stands on the form's book, it returns without searching for the row.
void BookListPage::syncToCurrent()
{
    if (!isVisible() || !grid_->selectionModel())
        return;
    const std::optional<qint64> id = host_.form().currentId();
    const QModelIndex at = grid_->currentIndex();
    // The row is compared with rowCount before idAt is asked, because the current index may lie
    // beyond the end of a list that has become shorter.
    if (id && at.isValid() && at.row() < model_->rowCount() && model_->idAt(at.row()) == *id)
        return;
    int row = -1;
    if (id)
        guarded(host_.runContext().prompter, [&] { row = model_->rowOf(*id); });
    // Moving the current index emits currentRowChanged; with this flag set, the handler does not
    // pass the row back to the form as a choice.
    syncing_ = true;
    if (row >= 0) {
        // Keeps the user's column. An invalid index has column -1, which becomes 0.
        const QModelIndex index = grid_->model()->index(row, std::max(0, at.column()));
        grid_->setCurrentIndex(index);
        grid_->scrollTo(index);
    } else {
        // With no current book, or one that the list does not contain, both the selection and the
        // current index are dropped.
        grid_->selectionModel()->clear();
    }
    syncing_ = false;
}

// Reloads the model before counting, so the label shows the new number. countShown is sent only
// while a filter is on.
void BookListPage::catalogueChanged()
{
    guarded(host_.runContext().prompter, [this] {
        model_->reload();
        const qint64 n = model_->rowCount();
        count_->setText(QString::number(n));
        if (host_.form().filterOn())
            Q_EMIT countShown(n);
    });
}

void BookListPage::toggleFlag(int row, const QString &field)
{
    // The lambda captures row and field by reference, so it is valid only if act runs it before
    // returning.
    host_.act([&] {
        host_.form().toggleFlag(model_->idAt(row), field);
        // The flag columns are calculated from the model's rows, so the new value appears only
        // after a reload.
        model_->reload();
    });
}

// Builds a new filter from all the inputs, stores it in the form, switches filtering on and then
// hands it to the model. The form must hold it because the on/off button takes it from there.
void BookListPage::applyFilter()
{
    host_.act([this] {
        BookListFilter f;
        f.choice = choice_->currentIndex();
        const QVariant codes[4] = {codes_[0]->currentData(), codes_[1]->currentData(),
                                   codes_[2]->currentData(), codes_[3]->currentData()};
        // An entry without data, or an empty list, gives -1, meaning no condition. NDC codes keep
        // their fraction, while the other three are cut to whole numbers, so 12.0 becomes 12.
        f.ndc = codes[0].isValid() ? codes[0].toDouble() : -1;
        f.hkn = codes[1].isValid() ? qint64(codes[1].toDouble()) : -1;
        f.zaigen = codes[2].isValid() ? qint64(codes[2].toDouble()) : -1;
        f.ukeire = codes[3].isValid() ? qint64(codes[3].toDouble()) : -1;
        f.prefix = prefix_->exitText();
        bool ok = true;
        f.colour = parseColour(colour_->text(), ok);
        // The warning does not stop the filter: it is still applied, with the colour that
        // parseColour returned.
        if (!ok)
            host_.runContext().prompter.warn(msg::kColourDigits);
        host_.form().setFilter(f);
        host_.form().setFilterOn(true);
        model_->setFilter(f);
        const qint64 n = model_->rowCount();  // the model counted them
        count_->setText(QString::number(n));
        Q_EMIT countShown(n);
    });
}


// Clears each box before filling it, so repeated calls add no duplicates. The first entry is
// selected again, but the filter in force stays as it was until applyFilter runs.
void BookListPage::resetCodeLists()
{
    for (int i = 0; i < 4; ++i) {
        const codes::CodeTableInfo &info = codes::info(static_cast<codes::CodeTable>(i));
        codes_[i]->clear();
        // Up to ten significant digits without trailing zeros: 7.0 shows as 7 and 913.6 as 913.6.
        // A row with code -1 gets an invalid QVariant, which applyFilter reads as no condition.
        for (const codes::CodeRow &row : codes::allList(host_.runContext().dm.data(), info.table))
            codes_[i]->addItem(QStringLiteral("%1 %2").arg(QString::number(row.code, 'g', 10), row.name),
                               row.code == -1 ? QVariant() : QVariant(row.code));
        codes_[i]->setCurrentIndex(0);
    }
}

bool BookListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the number pad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == frozenEdit_) {
                // Text that is not a number converts to 0, which means no frozen columns.
                frozen_->setCount(frozenEdit_->exitText().toInt());
                return true;
            }
            if (watched == prefix_ || watched == colour_) {
                applyFilter();
                // Returning true ends the key here, so neither the input nor a default button of
                // the window acts on it as well.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace soramiru::catalogue
