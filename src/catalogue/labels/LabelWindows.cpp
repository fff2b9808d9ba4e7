/*
 * Puts up the three modal windows that collect what to print on book labels and turn it into a
 * report. The base window loads the shared settings first, each derived constructor fills its
 * inputs from them, and the base's done() stores them again through the derived save(). On the
 * print button a window takes one request() from its inputs, has selectRows() choose or refuse the
 * rows, and passes both to the report function and present(). The third window also keeps print
 * marks in the data database, which its grid shows. Registration at the end ties each window to
 * its name.
 */
#include "catalogue/labels/LabelWindows.h"

#include "controls/grid/NumberListDelegate.h"
#include "controls/range/PrintModeChoice.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"
#include "core/widgets/TLibEdit.h"
#include "reports/ReportPresenter.h"
#include "reports/ReportPreview.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace soramiru {

using namespace catalogue::labels;

namespace {

// Rows in WK1's number list. The table is created at this size and does not grow, so Enter stops
// at the last row.
constexpr int kListRows = 200;


// Accepts both the main Return key and the keypad Enter. Key presses alone count, so the release
// of the same key does not trigger the action a second time.
bool isEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// An empty or unreadable input counts as 0. Narrowing to int is harmless for the inputs read this
// way, which hold at most three characters.
int intOf(const TLibEdit *edit) { return static_cast<int>(numberOf(edit->text()).value_or(0)); }

// The layout has no parent yet. The caller must add it to a window's layout, which then owns it.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    auto *l = new QHBoxLayout;
    for (QWidget *w : widgets)
        l->addWidget(w);
    l->addStretch();
    return l;
}

QLabel *label(const QString &text, QWidget *parent) { return new QLabel(text, parent); }

}  // namespace

// ---- shared ----------------------------------------------------------------

LabelWindowBase::LabelWindowBase(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent)
    : QDialog(parent), dm_(dm), prompter_(prompter), reports_(reports)
{
    // Must run before the derived constructors, which copy settings_ into their inputs. The
    // assignment happens once loadSettings() has returned, so a load that fails leaves the
    // defaults of LabelSettings in place.
    guarded(prompter_, [this] { settings_ = loadSettings(dm_.settings()); });
}

// Shared by the number inputs of all three windows. The rewrite happens on leaving the input, so
// text still being typed may not be a number yet, and readers go through numberOf() or intOf().
TLibEdit *LabelWindowBase::numberEdit(QWidget *parent, int maxLength, const QString &caption)
{
    auto *edit = new TLibEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setImeMode(TLibEdit::ImeMode::Closed);
    // Inputs of two or three characters (skip, margins, pages, font size) get the narrow width,
    // the nine-character book numbers the wide one.
    edit->setFixedWidth(maxLength <= 3 ? 56 : 110);
    edit->setAccessibleName(caption);
    edit->setExitRewrite(normaliseNumber);
    return edit;
}

// WK1 and WK2 call this, WK3 does not. For that reason common() tests these buttons for null
// before reading them.
QWidget *LabelWindowBase::buildEmphasis()
{
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *emphasis = new QGroupBox(QStringLiteral(u"名称の強調"), box);
    auto *emphasisLayout = new QVBoxLayout(emphasis);
    // The order must follow Emphasis: common() casts the index of the checked button straight to
    // it, so index 2 is Emphasis::Blue. A new colour needs its place here, in the enum and in the
    // loops that count to 5.
    const QString captions[] = {QStringLiteral(u"しない"), QStringLiteral(u"黒帯文字"), QStringLiteral(u"青帯文字"),
                                QStringLiteral(u"赤帯文字"), QStringLiteral(u"黄帯文字")};
    auto *group = new QButtonGroup(emphasis);
    for (int i = 0; i < 5; ++i) {
        emphasis_[i] = new QRadioButton(captions[i], emphasis);
        group->addButton(emphasis_[i], i);
        emphasisLayout->addWidget(emphasis_[i]);
    }
    // A starting choice for both groups. WK1 replaces it with the stored one after this call; WK2
    // keeps it, so that window opens with no emphasis and the name above.
    emphasis_[0]->setChecked(true);

    auto *position = new QGroupBox(QStringLiteral(u"名称表示"), box);
    auto *positionLayout = new QVBoxLayout(position);
    nameAbove_ = new QRadioButton(QStringLiteral(u"上段"), position);
    nameBelow_ = new QRadioButton(QStringLiteral(u"下段"), position);
    nameAbove_->setChecked(true);
    positionLayout->addWidget(nameAbove_);
    positionLayout->addWidget(nameBelow_);
    positionLayout->addStretch();

    layout->addWidget(emphasis);
    layout->addWidget(position);
    return box;
}

// The skip count starts at 0 in each new window and is not among the stored settings, as it
// belongs to one partly used sheet. With 12 on a sheet of 30 labels, printing begins at the
// thirteenth.
QGroupBox *LabelWindowBase::buildSkip()
{
    auto *box = new QGroupBox(QStringLiteral(u"スキップ"), this);
    skip_ = numberEdit(box, 2, QStringLiteral(u"用紙の途中から印刷する場合のスキップ数"));
    skip_->setText(QStringLiteral("0"));
    auto *layout = new QHBoxLayout(box);
    layout->addWidget(label(QStringLiteral(u"用紙の途中から印刷する場合のスキップ数"), box));
    layout->addWidget(skip_);
    layout->addStretch();
    return box;
}

// Reads settings_, so the settings must be loaded before this is called. The inputs are read again
// in common() for printing and in done() for storing.
QGroupBox *LabelWindowBase::buildMargins()
{
    auto *box = new QGroupBox(QStringLiteral(u"余白調整"), this);
    top_ = numberEdit(box, 3, QStringLiteral(u"上端"));
    left_ = numberEdit(box, 3, QStringLiteral(u"左端"));
    top_->setText(QString::number(settings_.topMm));
    left_->setText(QString::number(settings_.leftMm));
    auto *layout = new QHBoxLayout(box);
    layout->addWidget(label(QStringLiteral(u"上端"), box));
    layout->addWidget(top_);
    layout->addWidget(label(QStringLiteral("mm"), box));
    layout->addSpacing(16);
    layout->addWidget(label(QStringLiteral(u"左端"), box));
    layout->addWidget(left_);
    layout->addWidget(label(QStringLiteral("mm"), box));
    layout->addStretch();
    return box;
}

// Call this before EnterOrder::install(), which is given run_ as the stop after the last input.
QWidget *LabelWindowBase::buildButtons(const QString &runCaption)
{
    auto *box = new QWidget(this);
    run_ = new QPushButton(runCaption, box);
    close_ = new QPushButton(QStringLiteral(u"閉じる"), box);
    run_->setObjectName(QStringLiteral("runButton"));
    close_->setObjectName(QStringLiteral("closeButton"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in an input would
    // then press one. Here Enter has to move between inputs or finish a scanned number.
    run_->setAutoDefault(false);
    close_->setAutoDefault(false);
    // Closing goes through accept() and so through done(), where the inputs are stored.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(run_);
    layout->addWidget(close_);
    return box;
}

// Collects the inputs the windows share. It also looks up the organisation name through dm_, which
// can fail like other database work, so the callers of request() run it inside guarded().
Common LabelWindowBase::common() const
{
    Common c;
    // Two characters can still hold a minus sign: -5 becomes 0, so the number of filler rows is
    // not negative. The margins are passed on without such a limit.
    c.skip = std::clamp(intOf(skip_), 0, 99);
    c.topMm = intOf(top_);
    c.leftMm = intOf(left_);
    // Without the emphasis boxes no button matches, and the defaults of Common stay: no emphasis,
    // name above.
    for (int i = 0; i < 5; ++i)
        if (emphasis_[i] && emphasis_[i]->isChecked())
            c.emphasis = static_cast<Emphasis>(i);
    c.nameBelow = nameBelow_ && nameBelow_->isChecked();
    c.organisationName = organisationName(dm_);
    return c;
}

// A presenter handed to the constructor takes the report; without one the preview opens on top of
// this window.
void LabelWindowBase::present(const report::Report &report)
{
    if (reports_)
        reports_->present(report, this);
    else
        report::showPreview(report, prompter_, this);
}

// accept(), reject(), Escape and the title bar's close button all end here in a QDialog, so the
// inputs are stored however the window is closed. The derived object is still complete at this
// point, which lets save() reach the window's own version.
void LabelWindowBase::done(int result)
{
    if (!saved_) {
        // Set before the attempt, so a store that fails is not tried again if done() is called
        // once more, and the window can still close.
        saved_ = true;
        guarded(prompter_, [this] {
            // Starts from the loaded values, so fields this window has no input for keep what was
            // read. The shared inputs are filled in here, and save() adds the window's own before
            // writing.
            LabelSettings s = settings_;
            s.start = start_->text();
            s.topMm = intOf(top_);
            s.leftMm = intOf(left_);
            save(s);
        });
    }
    QDialog::done(result);
}

// ---- TFBOOK_WK1 -----------------------------------------------------------

TFBOOK_WK1::TFBOOK_WK1(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent)
    : LabelWindowBase(dm, prompter, reports, parent)
{
    setWindowTitle(QStringLiteral(u"図書のバーコード印刷（１）"));

    auto *sheetBox = new QGroupBox(QStringLiteral(u"用紙の選択"), this);
    sheetBox->setToolTip(QStringLiteral(u"表示の品番は最小単位のものです。\n品番は梱包枚数等により異なりますので、\n購入前に販売店で確認してください。"));
    auto *sheetLayout = new QVBoxLayout(sheetBox);
    // The order must match the first three values of Sheet, because request() casts the button
    // index to it. The same index is what the settings store.
    const QString captions[] = {QStringLiteral(u"3列10段（エーワン 品番28451)"), QStringLiteral(u"4列11段（エーワン 品番28388）"),
                                QStringLiteral(u"5列13段（エーワン 品番72265）")};
    auto *sheetGroup = new QButtonGroup(sheetBox);
    for (int i = 0; i < 3; ++i) {
        sheets_[i] = new QRadioButton(captions[i], sheetBox);
        sheetGroup->addButton(sheets_[i], i);
        sheetLayout->addWidget(sheets_[i]);
    }
    // With no stored sheet, index 1 is checked: the sheet of 4 columns and 11 rows, which is also
    // the default in NumberLabels.
    sheets_[settings_.sheet.value_or(1)]->setChecked(true);

    // The boxes must exist before the stored emphasis and name position can be checked. Checking a
    // button releases the default that buildEmphasis() had set in the same group.
    QWidget *emphasis = buildEmphasis();
    emphasis_[settings_.emphasis.value_or(0)]->setChecked(true);
    (settings_.namePosition.value_or(0) == 1 ? nameBelow_ : nameAbove_)->setChecked(true);

    const PrintModeChoice mode = makePrintModeChoice(this);
    rangeMode_ = mode.range;
    listMode_ = mode.list;
    // Changing mode in either direction toggles the range button, so one connection is enough and
    // showMode() runs once for each change.
    connect(rangeMode_, &QRadioButton::toggled, this, [this] { showMode(); });

    rangeBox_ = new QGroupBox(QStringLiteral(u"印刷範囲を指定"), this);
    start_ = numberEdit(rangeBox_, 9, QStringLiteral(u"開始番号"));
    start_->setText(settings_.start);
    pages_ = numberEdit(rangeBox_, 3, QStringLiteral(u"ページ"));
    pages_->setText(QStringLiteral("1"));
    auto *rangeGrid = new QGridLayout(rangeBox_);
    rangeGrid->addWidget(label(QStringLiteral(u"開始番号"), rangeBox_), 0, 0);
    rangeGrid->addWidget(start_, 0, 1);
    rangeGrid->addWidget(label(QStringLiteral(u"番から"), rangeBox_), 0, 2);
    rangeGrid->addWidget(pages_, 0, 3);
    rangeGrid->addWidget(label(QStringLiteral(u"ページ"), rangeBox_), 0, 4);
    rangeGrid->setColumnStretch(5, 1);

    list_ = new QTableWidget(kListRows, 1, this);
    list_->setHorizontalHeaderLabels({QStringLiteral(u"図書番号")});
    list_->setAccessibleName(QStringLiteral(u"図書番号"));
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setItemDelegate(new NumberListDelegate(9, QStringLiteral(u"図書番号"), list_));
    // Typing on a selected cell starts editing at once, so numbers can be entered down the list
    // without opening each cell first. A single click selects without editing.
    list_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(200);
    list_->installEventFilter(this);

    QGroupBox *skip = buildSkip();
    QGroupBox *margins = buildMargins();
    size_ = numberEdit(this, 2, QStringLiteral(u"学校名の文字の大きさ"));
    size_->setText(QString::number(settings_.fontSize));
    QWidget *buttons = buildButtons(QStringLiteral(u"印刷実行"));
    connect(run_, &QPushButton::clicked, this, &TFBOOK_WK1::run);

    auto *left = new QVBoxLayout;
    left->addWidget(sheetBox);
    left->addWidget(emphasis);
    left->addWidget(mode.box);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(rangeBox_);
    right->addWidget(list_, 1);
    right->addWidget(skip);
    right->addWidget(margins);
    right->addLayout(row({label(QStringLiteral(u"学校名の文字の大きさ"), this), size_}));
    right->addStretch();
    right->addWidget(buttons);
    auto *columns = new QHBoxLayout(this);
    columns->addLayout(left);
    columns->addLayout(right, 1);

    // Needs the inputs and run_ to exist already. Enter then walks from the start number through
    // to the font size and on to the print button; the list handles Enter itself in eventFilter().
    EnterOrder::install(this, {start_, pages_, skip_, top_, left_, size_})->setAfterLast(run_);
    // Sets the first visibility by hand, since no toggle has reported a change yet. It may move
    // the focus, so the start number is focused after it.
    showMode();
    resize(760, 560);
    start_->setFocus();
}

// Shows either the range inputs or the list. Hiding does not empty them, so numbers typed into the
// list are still there after switching to the range and back.
void TFBOOK_WK1::showMode()
{
    const bool listed = listMode_->isChecked();
    rangeBox_->setVisible(!listed);
    list_->setVisible(listed);
    if (listed) {
        list_->setFocus();
        list_->setCurrentCell(0, 0);
    }
}

// Serves both run() and save(), so what is stored is read by the same rules as what is printed.
NumberLabels TFBOOK_WK1::request() const
{
    NumberLabels r;
    for (int i = 0; i < 3; ++i)
        if (sheets_[i]->isChecked())
            r.sheet = static_cast<Sheet>(i);
    r.listed = listMode_->isChecked();
    r.start = start_->text();
    r.pages = pages_->text();
    // Every row is passed on, empty ones included, so that gaps keep their place. Rows 12, empty,
    // 15 arrive as three entries, and reading stops after 12. A cell that was never filled has no
    // item and counts as empty.
    for (int i = 0; i < list_->rowCount(); ++i) {
        const QTableWidgetItem *item = list_->item(i, 0);
        r.numbers << (item ? item->text() : QString());
    }
    const int size = intOf(size_);
    // Empty, zero and negative sizes fall back to 9, the default of the settings, and save() then
    // stores 9 as well.
    r.fontSize = size > 0 ? size : 9;
    r.common = common();
    return r;
}

void TFBOOK_WK1::run()
{
    guarded(prompter_, [this] {
        // One snapshot is used for both the row selection and the report, so the sheet, skip count
        // and texts agree between them.
        const NumberLabels r = request();
        if (const auto rows = selectRows(dm_.settings(), r, prompter_))
            present(numberLabelReport(r, *rows));
    });
}

// Adds WK1's own choices to what done() has filled in. The Keeper value limits the write to this
// window's fields, so the end number of WK2 and the paper source of WK3 in the same row are left
// alone.
void TFBOOK_WK1::save(LabelSettings &s) const
{
    const NumberLabels r = request();
    s.fontSize = r.fontSize;
    s.sheet = static_cast<int>(r.sheet);
    s.emphasis = static_cast<int>(r.common.emphasis);
    s.namePosition = r.common.nameBelow ? 1 : 0;
    saveSettings(dm_.settings(), Keeper::WK1, s);
}

bool TFBOOK_WK1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && isEnter(event)) {
        // From row 0 this goes to row 1; on row 199 the next would be 200, so the selection stays.
        // With no current cell currentRow() is -1 and the first row is chosen.
        const int next = list_->currentRow() + 1;
        if (next < list_->rowCount())
            list_->setCurrentCell(next, 0);
        // The key is used up here; passed on, it would also get the table's own Enter handling.
        return true;
    }
    return LabelWindowBase::eventFilter(watched, event);
}

// ---- TFBOOK_WK2 -----------------------------------------------------------

TFBOOK_WK2::TFBOOK_WK2(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent)
    : LabelWindowBase(dm, prompter, reports, parent)
{
    setWindowTitle(QStringLiteral(u"図書のバーコード印刷(2)"));

    auto *sheetBox = new QGroupBox(QStringLiteral(u"専用用紙"), this);
    auto *sheetLayout = new QVBoxLayout(sheetBox);
    sheetLayout->addWidget(label(QStringLiteral(u"3列×10段　　　　　　　品番28451（ エーワン）"), sheetBox));

    auto *rangeBox = new QGroupBox(QStringLiteral(u"印刷範囲を指定"), this);
    start_ = numberEdit(rangeBox, 9, QStringLiteral(u"開始番号"));
    end_ = numberEdit(rangeBox, 9, QStringLiteral(u"終了番号"));
    start_->setText(settings_.start);
    end_->setText(settings_.end);
    auto *rangeGrid = new QGridLayout(rangeBox);
    rangeGrid->addWidget(label(QStringLiteral(u"開始番号"), rangeBox), 0, 0);
    rangeGrid->addWidget(label(QStringLiteral(u"終了番号"), rangeBox), 0, 2);
    rangeGrid->addWidget(start_, 1, 0);
    rangeGrid->addWidget(label(QStringLiteral(u"～"), rangeBox), 1, 1);
    rangeGrid->addWidget(end_, 1, 2);
    rangeGrid->setColumnStretch(3, 1);

    QWidget *emphasis = buildEmphasis();
    QGroupBox *skip = buildSkip();
    QGroupBox *margins = buildMargins();
    QWidget *buttons = buildButtons(QStringLiteral(u"実　　行"));
    connect(run_, &QPushButton::clicked, this, &TFBOOK_WK2::run);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sheetBox);
    layout->addWidget(rangeBox);
    layout->addWidget(skip);
    layout->addWidget(margins);
    layout->addWidget(emphasis);
    layout->addStretch();
    layout->addWidget(buttons);

    EnterOrder::install(this, {start_, end_, skip_, top_, left_})->setAfterLast(run_);
    resize(480, 520);
    start_->setFocus();
}

TitleLabels TFBOOK_WK2::request() const
{
    // Filled by position, so the order must follow the fields of TitleLabels. Start and end are
    // both strings, and the compiler would not notice them swapped.
    return {start_->text(), end_->text(), common()};
}

void TFBOOK_WK2::run()
{
    guarded(prompter_, [this] {
        const TitleLabels r = request();
        if (const auto rows = selectRows(dm_.data(), r, prompter_))
            present(titleLabelReport(r, *rows));
    });
}

// The end number is the one field added here. Emphasis and name position chosen in this window
// last until it is closed.
void TFBOOK_WK2::save(LabelSettings &s) const
{
    s.end = end_->text();
    saveSettings(dm_.settings(), Keeper::WK2, s);
}

// ---- TFBOOK_WK3 -----------------------------------------------------------

TFBOOK_WK3::TFBOOK_WK3(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent)
    : LabelWindowBase(dm, prompter, reports, parent)
{
    setWindowTitle(QStringLiteral(u"図書のバーコード印刷(3)"));

    auto *sheetBox = new QGroupBox(QStringLiteral(u"用紙選択"), this);
    auto *sheetLayout = new QVBoxLayout(sheetBox);
    // These indexes are not Sheet values, unlike in WK1; request() maps 0 to Hisago6x10 and 1 to
    // Spine5x13. The choice is not stored, so the window opens on the first sheet.
    sheets_[0] = new QRadioButton(QStringLiteral(u"ヒサゴ　 6列10段 品番 OP3015"), sheetBox);
    sheets_[1] = new QRadioButton(QStringLiteral(u"エーワン 5列13段 品番 72265"), sheetBox);
    sheets_[0]->setChecked(true);
    sheetLayout->addWidget(sheets_[0]);
    sheetLayout->addWidget(sheets_[1]);

    mainClassPanel_ = new QWidget(this);
    mainClass_ = new QPushButton(QStringLiteral(u"大分類設定"), mainClassPanel_);
    mainClass_->setAutoDefault(false);
    mainClass_->setToolTip(QStringLiteral(u"NDCコードが入力されている場合\nこの処理を実行すると、大分類コードが自動的に設定されます。"));
    auto *panelLayout = new QHBoxLayout(mainClassPanel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(mainClass_);
    panelLayout->addStretch();
    connect(mainClass_, &QPushButton::clicked, this, &TFBOOK_WK3::setMainClasses);
    // The class button belongs to the 5x13 sheet and follows its radio button. That button starts
    // unchecked and sends no signal, so the panel has to be hidden explicitly below.
    connect(sheets_[1], &QRadioButton::toggled, mainClassPanel_, &QWidget::setVisible);
    mainClassPanel_->setVisible(false);

    auto *sourceBox = new QGroupBox(QStringLiteral(u"プリンタの用紙選択"), this);
    auto *sourceLayout = new QHBoxLayout(sourceBox);
    sources_[0] = new QRadioButton(QStringLiteral(u"自動選択"), sourceBox);
    sources_[1] = new QRadioButton(QStringLiteral(u"手差"), sourceBox);
    // 0 selects automatic feeding and any other stored value manual feeding; save() writes back 0
    // or 1.
    sources_[settings_.paperSource == 0 ? 0 : 1]->setChecked(true);
    sourceLayout->addWidget(sources_[0]);
    sourceLayout->addWidget(sources_[1]);
    sourceLayout->addStretch();

    const PrintModeChoice mode = makePrintModeChoice(this);
    rangeMode_ = mode.range;
    listMode_ = mode.list;

    rangeBox_ = new QGroupBox(QStringLiteral(u"印刷範囲を指定"), this);
    start_ = numberEdit(rangeBox_, 9, QStringLiteral(u"開始番号"));
    start_->setText(settings_.start);
    pages_ = numberEdit(rangeBox_, 3, QStringLiteral(u"ページ分"));
    pages_->setText(QStringLiteral("1"));
    auto *rangeLayout = new QHBoxLayout(rangeBox_);
    rangeLayout->addWidget(label(QStringLiteral(u"開始番号"), rangeBox_));
    rangeLayout->addWidget(start_);
    rangeLayout->addWidget(label(QStringLiteral(u"番から"), rangeBox_));
    rangeLayout->addWidget(pages_);
    rangeLayout->addWidget(label(QStringLiteral(u"ページ分"), rangeBox_));
    rangeLayout->addStretch();

    scanBox_ = new QGroupBox(QStringLiteral(u"図書番号をバーコードリーダーで読み取る"), this);
    scan_ = new TLibEdit(scanBox_);
    // Fifteen digits fit well within a qint64, so the conversion in scan() cannot overflow.
    scan_->setMaxLength(15);
    scan_->setImeMode(TLibEdit::ImeMode::Closed);
    scan_->setFixedWidth(160);
    scan_->setAccessibleName(QStringLiteral(u"図書番号をバーコードリーダーで読み取る"));
    // Enter here means that a number is complete. eventFilter() hands it to scan(), and the input
    // keeps the focus for the next book instead of moving on.
    scan_->setEnterKeyNextField(false);
    scan_->installEventFilter(this);
    auto *scanLayout = new QHBoxLayout(scanBox_);
    scanLayout->addWidget(scan_);
    scanLayout->addStretch();

    // The five columns must stay in the order of marks::marked(), because refreshGrid() copies
    // them by index.
    grid_ = new QTableWidget(0, 5, this);
    grid_->setHorizontalHeaderLabels({QStringLiteral(u"図書番号"), QStringLiteral(u"書名"), QStringLiteral(u"請求記号"),
                                      QStringLiteral(u"NDC分類"), QStringLiteral(u"大分類")});
    grid_->setAccessibleName(QStringLiteral(u"印刷する図書"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    grid_->setMinimumHeight(180);

    QGroupBox *skip = buildSkip();
    QGroupBox *margins = buildMargins();
    QWidget *buttons = buildButtons(QStringLiteral(u"印　刷　実　行"));
    connect(run_, &QPushButton::clicked, this, &TFBOOK_WK3::run);

    auto *left = new QVBoxLayout;
    left->addWidget(sheetBox);
    left->addWidget(mainClassPanel_);
    left->addWidget(sourceBox);
    left->addWidget(skip);
    left->addWidget(margins);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(mode.box);
    right->addWidget(rangeBox_);
    right->addWidget(scanBox_);
    right->addWidget(grid_, 1);
    right->addWidget(buttons);
    auto *columns = new QHBoxLayout(this);
    columns->addLayout(left);
    columns->addLayout(right, 1);

    EnterOrder::install(this, {start_, pages_, skip_, top_, left_})->setAfterLast(run_);
    // Marks left by an earlier run here are not this run's choice; another
    // workstation's marks are its own.
    guarded(prompter_, [this] {
        // The workstation number has to be known first: the clearing below, the grid and the print
        // request all use it to find this window's marks.
        workstation_ = marks::workstationMark(dm_.settings());
        marks::clear(dm_.data(), workstation_);
    });
    // Changing the mode drops the marks before showMode() reads them back into the grid. Printing
    // a range marks its books, and without the clearing they would appear in the scan list as if
    // they had been read there.
    connect(rangeMode_, &QRadioButton::toggled, this, [this] {
        guarded(prompter_, [this] { marks::clear(dm_.data(), workstation_); });
        showMode();
    });
    showMode();
    resize(820, 560);
}

// The grid stays visible in both modes and is reloaded here. The focus goes to the scan input or
// the start number, whichever is now shown.
void TFBOOK_WK3::showMode()
{
    const bool listed = listMode_->isChecked();
    rangeBox_->setVisible(!listed);
    scanBox_->setVisible(listed);
    refreshGrid();
    (listed ? scan_ : start_)->setFocus();
}

// Rebuilds the grid from the database, so it shows the marks as stored. The rows are fetched
// before the grid is touched, and a failed query leaves the old contents standing.
void TFBOOK_WK3::refreshGrid()
{
    guarded(prompter_, [this] {
        const auto rows = marks::marked(dm_.data(), workstation_);
        grid_->setRowCount(rows->rowCount());
        for (int r = 0; r < rows->rowCount(); ++r) {
            // A server answers an empty number as a typed null, which would read as 0.
            const auto cell = [&](int c) {
                const QVariant v = rows->value(r, c);
                return v.isNull() ? QString() : v.toString();
            };
            // The precision pads the number with zeros to at least seven digits: 123 is shown as
            // 0000123, while 12345678 stays whole.
            const QString cells[] = {QString::asprintf("%.7lld", rows->value(r, 0).toLongLong()), cell(1), cell(2), cell(3), cell(4)};
            for (int c = 0; c < 5; ++c)
                grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    });
}

// Called on Enter in the scan input. Marking is written to the database at once, and the grid is
// then read back from there.
void TFBOOK_WK3::scan()
{
    QString digits;
    // isDigit() also accepts digits of other scripts, such as full-width ones, so the code is
    // limited to ASCII as well. A0012-3 becomes 00123 and marks book 123.
    for (const QChar ch : scan_->text())
        if (ch.isDigit() && ch.unicode() < 128)
            digits += ch;
    scan_->setText(digits);
    guarded(prompter_, [&] {
        // An input without any digit asks for -1 instead of turning into book 0, and takes the
        // same path as an unknown number.
        const qint64 id = digits.isEmpty() ? -1 : digits.toLongLong();
        if (!marks::mark(dm_.data(), id, workstation_))
            prompter_.warn(message::bookNotFound());
    });
    // Done after a refused number too, so the next scan starts in an empty, focused input and is
    // not appended to the last one.
    scan_->clear();
    refreshGrid();
    scan_->setFocus();
}

void TFBOOK_WK3::setMainClasses()
{
    // No and Cancel both leave the books unchanged.
    if (prompter_.ask(message::setMainClassQuestion(), AskButtons::YesNoCancel, Tone::Warning) != Answer::Yes)
        return;
    // The qualified name is needed: inside this method the bare name finds the method itself,
    // which takes no database.
    guarded(prompter_, [this] { catalogue::labels::setMainClasses(dm_.data()); });
    // Colour codes may have changed for books already marked, and the last column shows them.
    refreshGrid();
}

// Emphasis and name position are left at their defaults, because this window builds no inputs for
// them.
SpineLabels TFBOOK_WK3::request() const
{
    SpineLabels r;
    r.workstation = workstation_;
    r.sheet = sheets_[1]->isChecked() ? Sheet::Spine5x13 : Sheet::Hisago6x10;
    r.listed = listMode_->isChecked();
    r.start = start_->text();
    r.pages = pages_->text();
    r.common = common();
    return r;
}

void TFBOOK_WK3::run()
{
    guarded(prompter_, [this] {
        const SpineLabels r = request();
        const auto rows = selectRows(dm_.data(), r, prompter_);
        // In range mode selectRows() marks the books it is about to print, so the grid is reloaded
        // before the report opens. It is also reloaded after a refusal, to match whatever marks
        // are stored then.
        refreshGrid();
        if (rows)
            present(spineLabelReport(r, *rows));
    });
}

// Stores the paper source beside the start number and margins that done() has set.
void TFBOOK_WK3::save(LabelSettings &s) const
{
    s.paperSource = sources_[0]->isChecked() ? 0 : 1;
    saveSettings(dm_.settings(), Keeper::WK3, s);
}

// Enter in the scan input is used up here, so it does not travel on to the dialog.
bool TFBOOK_WK3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scan_ && isEnter(event)) {
        scan();
        return true;
    }
    return LabelWindowBase::eventFilter(watched, event);
}

// ---- registration -----------------------------------------------------------

void registerLabelWindows()
{
    // Makes repeated calls harmless: the three windows are added to the registry on the first call
    // alone.
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TFBOOK_WK1"), [](QWidget *parent, RunContext &run) {
        // The window lives on the stack and exec() returns after it is closed, so the references
        // taken from run are needed no longer than this call. It is destroyed before its parent
        // and removes itself from the parent's children, so it is not deleted twice.
        TFBOOK_WK1 window(run.dm, run.prompter, run.reports, parent);
        window.exec();
    });
    WindowRegistry::instance().add(QStringLiteral("TFBOOK_WK2"), [](QWidget *parent, RunContext &run) {
        TFBOOK_WK2 window(run.dm, run.prompter, run.reports, parent);
        window.exec();
    });
    WindowRegistry::instance().add(QStringLiteral("TFBOOK_WK3"), [](QWidget *parent, RunContext &run) {
        TFBOOK_WK3 window(run.dm, run.prompter, run.reports, parent);
        window.exec();
    });
}

}  // namespace soramiru
