/*
 * Runs the window for barcode labels and patron cards. build creates the inputs, load fills them
 * from the database, the card back file and the settings, and showMode switches between range and
 * list input. run gathers the inputs with request, passes them to patrons::prepareLabels and
 * previews the report that comes back. save runs once on closing and writes card texts, back file
 * and settings in separate steps, so a DbError in one does not stop the others. The card back is
 * split: the editor holds the current words, backText_ the font, and backText joins the two.
 */
#include "patrons/batch/TFName_wk3.h"

#include "controls/grid/NumberListDelegate.h"
#include "controls/range/PrintModeChoice.h"
#include "controls/range/TSetRenge0.h"
#include "core/db/DbError.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/ui/Prompter.h"
#include "patrons/batch/PatronRange.h"
#include "reports/ReportPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace soramiru {

using patrons::LabelPaper;

namespace {

// Room for the 14 full-width characters named beside the input, at two bytes each: 14 x 2 = 28.
constexpr int kTitleBytes = 28;


// Leaving rewrites the input in the form it is printed from.
TLibEdit *numberEdit(QWidget *parent, int maxLength, const QString &initial, const QString &caption,
                     std::function<QString(const QString &)> rewrite)
{
    auto *edit = new TLibEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setText(initial);
    edit->setFixedWidth(maxLength <= 2 ? 48 : 80);
    edit->setAccessibleName(caption);
    edit->setExitRewrite(std::move(rewrite));
    return edit;
}

QString asRange(const QString &text)
{
    return patrons::normaliseRange(text);
}

// The exit rewrite takes a function of one argument, and a default argument is lost when a
// function is passed on as a value. This wrapper supplies the fallback of 0.
QString asInteger(const QString &text)
{
    return patrons::normaliseInteger(text);
}

// The order must follow the values of LabelPaper: button i gets caption i, and paper() casts the
// index of the checked button back to a LabelPaper.
const QString kPaperCaptions[] = {
    QStringLiteral(u"３列１０段（エーワン　品番　28451　同等品）"),
    QStringLiteral(u"４列１１段（エーワン　品番　28388　同等品）"),
    QStringLiteral(u"利用者カード１０面（エーワン　品番　51281　同等品）"),
    QStringLiteral(u"利用者カード裏面印刷（同上）"),
};

}  // namespace

TFName_wk3::TFName_wk3(TDM &dm, Prompter &prompter, QWidget *parent)
    : QDialog(parent), dm_(dm), prompter_(prompter)
{
    setWindowTitle(QStringLiteral(u"バーコード印刷"));
    build();
    // Must follow build, because it writes into the widgets created there.
    load();
    // getOpenFileName returns an empty string when the user cancels.
    chooseLogo_ = [this](const QString &start) {
        return QFileDialog::getOpenFileName(this, QStringLiteral(u"ロゴマークの選択"), start,
                                            QStringLiteral(u"画像ファイル (*.png *.jpg *.jpeg *.bmp *.gif);;すべてのファイル (*)"));
    };
    preview_ = [this](const report::Report &r) { report::showPreview(r, prompter_, this); };
}

TFName_wk3::~TFName_wk3() = default;

void TFName_wk3::build()
{
    // Paper.
    auto *paperBox = new QGroupBox(QStringLiteral(u"用紙の選択"), this);
    auto *paperLayout = new QVBoxLayout(paperBox);
    auto *paperGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        papers_[i] = new QRadioButton(kPaperCaptions[i], paperBox);
        paperGroup->addButton(papers_[i], i);
        paperLayout->addWidget(papers_[i]);
    }
    // One paper is checked from the start, so there is a choice even if load fails before it
    // reaches the stored one.
    papers_[static_cast<int>(LabelPaper::Sheet4x11)]->setChecked(true);

    // Range or list.
    const PrintModeChoice mode = makePrintModeChoice(this);
    rangeMode_ = mode.range;
    listMode_ = mode.list;
    // toggled fires on checking as well as on unchecking, so this one connection covers a change
    // in either direction.
    connect(rangeMode_, &QRadioButton::toggled, this, [this] { showMode(); });

    rangeBox_ = new QGroupBox(QStringLiteral(u"印刷範囲の指定(運用番号)"), this);
    from_ = numberEdit(rangeBox_, 5, QStringLiteral("10101"), QStringLiteral(u"開始番号"), asRange);
    to_ = numberEdit(rangeBox_, 5, QStringLiteral("10101"), QStringLiteral(u"終了番号"), asRange);
    auto *rangeGrid = new QGridLayout(rangeBox_);
    rangeGrid->addWidget(from_, 0, 0);
    rangeGrid->addWidget(new QLabel(QStringLiteral(u"～"), rangeBox_), 0, 1);
    rangeGrid->addWidget(to_, 0, 2);
    rangeGrid->setColumnStretch(3, 1);
    rangeGrid->addWidget(new QLabel(QStringLiteral(u"（生徒番号の例: 1年1組を全員印刷する場合)"), rangeBox_), 1, 0, 1, 4);
    rangeGrid->addWidget(new QLabel(QStringLiteral(u"10101 ～ 10199"), rangeBox_), 2, 0, 1, 4);

    // All rows exist from the start, so the size of the table is also the limit on how many
    // numbers can be listed.
    list_ = new QTableWidget(patrons::kMaxListedNumbers, 1, this);
    list_->setHorizontalHeaderLabels({QStringLiteral(u"運用番号")});
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setItemDelegate(new NumberListDelegate(5, QStringLiteral(u"運用番号"), list_));
    list_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(220);
    list_->installEventFilter(this);

    // Card texts.
    title_ = new TLibEdit(this);
    title_->setObjectName(QStringLiteral("titleEdit"));
    title_->setAccessibleName(QStringLiteral(u"カード表面タイトル"));
    title_->setMaxLength(kTitleBytes);
    title_->setImeMode(TLibEdit::ImeMode::Open);
    back_ = new QPlainTextEdit(this);
    // With this policy the editor emits customContextMenuRequested instead of opening its own
    // menu, which lets backContextMenu add the font entry.
    back_->setContextMenuPolicy(Qt::CustomContextMenu);
    back_->setMinimumHeight(110);
    connect(back_, &QWidget::customContextMenuRequested, this, &TFName_wk3::backContextMenu);

    // Skip, margins, sizes.
    auto *skipBox = new QGroupBox(QStringLiteral(u"スキップマージンの設定"), this);
    // A skip count cannot be negative, so "-3" becomes "0", as does "abc". The input starts empty,
    // and request reads that as 0 as well.
    skip_ = numberEdit(skipBox, 2, QString(), QStringLiteral(u"スキップ数"), [](const QString &text) {
        return QString::number(std::max(0, rangeNumber(text.trimmed()).value_or(0)));
    });
    auto *skipLayout = new QHBoxLayout(skipBox);
    skipLayout->addWidget(new QLabel(QStringLiteral(u"用紙の途中から印刷する場合のスキップ数"), skipBox));
    skipLayout->addWidget(skip_);
    skipLayout->addStretch();

    auto *marginBox = new QGroupBox(QStringLiteral(u"余白調整"), this);
    top_ = numberEdit(marginBox, 2, QStringLiteral("0"), QStringLiteral(u"上端"), asInteger);
    left_ = numberEdit(marginBox, 2, QStringLiteral("0"), QStringLiteral(u"左端"), asInteger);
    auto *marginLayout = new QHBoxLayout(marginBox);
    marginLayout->addWidget(new QLabel(QStringLiteral(u"上端"), marginBox));
    marginLayout->addWidget(top_);
    marginLayout->addWidget(new QLabel(QStringLiteral("mm"), marginBox));
    marginLayout->addSpacing(16);
    marginLayout->addWidget(new QLabel(QStringLiteral(u"左端"), marginBox));
    marginLayout->addWidget(left_);
    marginLayout->addWidget(new QLabel(QStringLiteral("mm"), marginBox));
    marginLayout->addStretch();

    // Text that is no number becomes 9. A typed 0 is a number and stays in the input; request
    // replaces it with 9 when printing.
    size_ = numberEdit(this, 2, QStringLiteral("9"), QStringLiteral(u"学校名の文字の大きさ"),
                       [](const QString &text) { return patrons::normaliseInteger(text, 9); });
    hideNumber_ = new QCheckBox(QStringLiteral(u"生徒番号は印刷しない"), this);

    run_ = new QPushButton(QStringLiteral(u"実　　行"), this);
    close_ = new QPushButton(QStringLiteral(u"閉じる"), this);
    run_->setObjectName(QStringLiteral("runButton"));
    close_->setObjectName(QStringLiteral("closeButton"));
    close_->setAutoDefault(false);
    connect(run_, &QPushButton::clicked, this, &TFName_wk3::run);
    // accept ends in done, so this button also saves the inputs.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    auto *left = new QVBoxLayout;
    left->addWidget(paperBox);
    left->addWidget(mode.box);
    left->addWidget(rangeBox_);
    left->addWidget(list_, 1);
    left->addStretch();

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral(u"カード表面タイトル（全角１４文字）"), this));
    right->addWidget(title_);
    right->addWidget(new QLabel(QStringLiteral(u"カード裏面文書"), this));
    right->addWidget(back_, 1);
    right->addWidget(skipBox);
    right->addWidget(marginBox);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral(u"学校名の文字の大きさ"), this));
    sizeRow->addWidget(size_);
    sizeRow->addStretch();
    right->addLayout(sizeRow);
    right->addWidget(hideNumber_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run_);
    buttons->addWidget(close_);
    right->addLayout(buttons);

    auto *columns = new QHBoxLayout(this);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    EnterOrder::install(this, {from_, to_, title_, skip_, top_, left_, size_})->setAfterLast(run_);
    // Sets the first state; without it the range box and the list would both be visible until the
    // mode is toggled.
    showMode();
    resize(860, 600);
}

void TFName_wk3::showMode()
{
    const bool listed = listMode_->isChecked();
    rangeBox_->setVisible(!listed);
    list_->setVisible(listed);
}

void TFName_wk3::load()
{
    try {
        // All the reads share one try block. If this one throws, the back file and the settings
        // are skipped and the other inputs keep their values from build. The back text then equals
        // the empty loadedBack_, so save leaves the file alone unless something is entered.
        const patrons::CardTexts texts = patrons::loadCardTexts(dm_.data());
        title_->setText(texts.title);
        rememberedLogo_ = texts.logoFile;

        const QString backFile = patrons::cardBackFile(dm_);
        // A missing file is no error: backText_ and loadedBack_ both stay at their defaults and
        // compare as equal in save.
        if (QFile::exists(backFile)) {
            QString error;
            if (const auto doc = rtf::readFile(backFile, &error)) {
                // backText_ follows later edits, while loadedBack_ is not touched again and serves
                // as the state to compare with.
                backText_ = *doc;
                loadedBack_ = *doc;
                back_->setPlainText(doc->text);
                // QFont accepts only point sizes above zero, so without a usable size the editor
                // keeps its own.
                if (doc->fontSizePt > 0) {
                    QFont f = back_->font();
                    f.setPointSizeF(doc->fontSizePt);
                    back_->setFont(f);
                }
            } else {
                backUnreadable_ = true;
                prompter_.warn(QStringLiteral(u"カード裏面文書を読み込めません。\n%1\n%2").arg(backFile, error));
            }
        }

        const patrons::LabelSettings s = patrons::loadLabelSettings(dm_.settings());
        from_->setText(s.from);
        to_->setText(s.to);
        top_->setText(QString::number(s.topMm));
        left_->setText(QString::number(s.leftMm));
        size_->setText(QString::number(s.schoolNameSizePt));
        papers_[static_cast<int>(s.paper)]->setChecked(true);
    } catch (const DbError &e) {
        prompter_.warn(e.message());
    }
    from_->setFocus();
}

void TFName_wk3::save()
{
    if (saved_)
        return;
    // Set before the work, so a second call of done neither writes again nor repeats the warnings.
    saved_ = true;
    try {
        patrons::saveCardTexts(dm_.data(), {title_->exitText(), rememberedLogo_});
    } catch (const DbError &e) {
        prompter_.warn(e.message());
    }
    QString error;
    // The call also copies the editor's words into backText_, which has to happen before the
    // comparison below.
    const rtf::RichText &now = backText();
    // The font counts as well as the words, so choosing another size alone is enough to write the
    // file.
    const bool changed = now.text != loadedBack_.text || now.fontSizePt != loadedBack_.fontSizePt
                         || now.fontName != loadedBack_.fontName;
    // Example: an unreadable file leaves the editor and loadedBack_ empty. Choosing a 12 pt font
    // then makes changed true, but the text is still empty, so the file is kept. Once words are
    // typed, it is overwritten.
    const bool keepDamaged = backUnreadable_ && now.text.isEmpty();
    // writeFile is the last operand, so it runs only when both earlier tests pass, and the warning
    // appears only when it has run and failed.
    if (changed && !keepDamaged && !rtf::writeFile(patrons::cardBackFile(dm_), now, &error))
        prompter_.warn(QStringLiteral(u"カード裏面文書を保存できません。\n%1\n%2").arg(patrons::cardBackFile(dm_), error));
    try {
        patrons::LabelSettings s;
        s.from = from_->text();
        s.to = to_->text();
        // The inputs may still hold text that was not rewritten on leaving, so the numbers are
        // parsed here: a margin that is no number is stored as 0, a size as 9.
        s.topMm = rangeNumber(top_->text().trimmed()).value_or(0);
        s.leftMm = rangeNumber(left_->text().trimmed()).value_or(0);
        s.schoolNameSizePt = rangeNumber(size_->text().trimmed()).value_or(9);
        s.paper = paper();
        patrons::saveLabelSettings(dm_.settings(), s);
    } catch (const DbError &e) {
        prompter_.warn(e.message());
    }
}

void TFName_wk3::done(int result)
{
    // Comes before the base call, so that warnings appear while the dialog is still open.
    save();
    QDialog::done(result);
}

LabelPaper TFName_wk3::paper() const
{
    for (int i = 0; i < 4; ++i)
        if (papers_[i]->isChecked())
            return static_cast<LabelPaper>(i);
    // Reached only when no button is checked; the value is the same as the default set in build.
    return LabelPaper::Sheet4x11;
}

// paper must lie within 0 to 3, as it is used directly as an index into papers_.
QRadioButton *TFName_wk3::paperButton(LabelPaper paper) const
{
    return papers_[static_cast<int>(paper)];
}

// Refreshes the mutable backText_ from the editor and returns a reference to it. Later typing
// shows up in that reference only after another call.
const rtf::RichText &TFName_wk3::backText() const
{
    backText_.text = back_->toPlainText();
    return backText_;
}

// An empty family or a size of zero or less leaves that part as it was. Only the size is applied
// to the editor; the family is kept in backText_ for the file and the print request.
void TFName_wk3::setBackFont(const QString &family, double sizePt)
{
    if (!family.isEmpty())
        backText_.fontName = family;
    if (sizePt > 0) {
        backText_.fontSizePt = sizePt;
        QFont f = back_->font();
        f.setPointSizeF(sizePt);
        back_->setFont(f);
    }
}

void TFName_wk3::backContextMenu(const QPoint &pos)
{
    // The caller owns the menu that createStandardContextMenu returns. exec blocks until a choice
    // is made, so the menu can be deleted when this method ends.
    std::unique_ptr<QMenu> menu(back_->createStandardContextMenu());
    menu->addSeparator();
    QAction *font = menu->addAction(QStringLiteral(u"フォント変更"));
    // exec returns null when the menu is dismissed, and another action when a standard entry such
    // as copy was chosen. Neither needs more work here.
    if (menu->exec(back_->mapToGlobal(pos)) != font)
        return;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, back_->font(), this, QStringLiteral(u"フォント変更"));
    if (ok)
        setBackFont(chosen.family(), chosen.pointSizeF());
}

patrons::LabelRequest TFName_wk3::request() const
{
    patrons::LabelRequest r;
    r.selection.from = from_->text();
    r.selection.to = to_->text();
    // Range and list are both filled in whatever the mode; this flag tells which of them applies.
    r.selection.listed = listMode_->isChecked();
    for (int row = 0; row < list_->rowCount(); ++row) {
        // A cell that was never filled has no item. It is added as an empty string, so positions
        // match rows: entries in rows 0 and 2 give "10101", "", "10103".
        const QTableWidgetItem *item = list_->item(row, 0);
        r.selection.numbers << (item ? item->text() : QString());
    }
    // Parsed and limited again, because the input may not have been left since the last keystroke.
    r.selection.skip = std::max(0, rangeNumber(skip_->text().trimmed()).value_or(0));

    patrons::LabelLayout &l = r.layout;
    l.paper = paper();
    l.topAdjustMm = rangeNumber(top_->text().trimmed()).value_or(0);
    l.leftAdjustMm = rangeNumber(left_->text().trimmed()).value_or(0);
    const int size = rangeNumber(size_->text().trimmed()).value_or(0);
    // "12" prints at 12, while "0", a negative number and text that is no number all give 9.
    l.schoolNameSizePt = size > 0 ? size : 9;
    l.hideSeitoNo = hideNumber_->isChecked();
    l.organisationName = dm_.values.organisationName;
    l.cardTitle = title_->exitText();
    l.backText = backText();
    r.rememberedLogo = rememberedLogo_;
    return r;
}

void TFName_wk3::run()
{
    try {
        auto out = patrons::prepareLabels(dm_.data(), request(), prompter_, chooseLogo_);
        // With no result there is nothing to preview, and the remembered logo stays as it was.
        if (!out)
            return;
        // Kept for the next request and for save, which stores it with the title. It is taken over
        // before the preview, so it does not depend on the preview succeeding.
        rememberedLogo_ = out->rememberedLogo;
        if (preview_)
            preview_(out->report);
    } catch (const DbError &e) {
        prompter_.warn(e.message());
    }
}

bool TFName_wk3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // currentRow is -1 when no cell is current, so the first Enter then goes to row 0.
            const int row = list_->currentRow() + 1;
            if (row < list_->rowCount())
                list_->setCurrentCell(row, 0);
            // Swallowed on the last row as well; passed on, the key could reach the dialog and
            // press its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace soramiru
