/*
 * Shows the lending register in an editable grid and lets the operator filter, correct, purge and
 * export it. The buttons change filter_ or the current row; pages_ holds the filter and an unsaved
 * new row, and model_ brings its rows to the grid. While the window is open, handlers therefore
 * call model_->reload() after changing pages_. Corrections set rowEdited_, which done() reads
 * after closing to decide whether the readjustment has to follow.
 */
#include "circulation/register/Tkashibo.h"

#include "circulation/register/RegisterWidgets.h"
#include "circulation/register/TCyosei.h"
#include "controls/grid/TLibXGrid.h"
#include "controls/range/RangeDialogs.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/Guard.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {
namespace {

// The text must be a real date in this form: 2024/04/01 gives that date, while 2024/02/30 or an
// empty text gives nullopt, which the callers take as no usable range.
std::optional<QDate> rangeDate(const QString &text)
{
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

}  // namespace

Tkashibo::Tkashibo(RunContext &run, QWidget *parent) : QDialog(parent), run_(run), pages_(run.dm.data())
{
    setWindowTitle(QStringLiteral("貸出簿ファイル"));
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    // The name becomes the button's object name and is the key by which navigatorButton finds it
    // for the connections further down, so both places must change together.
    struct Nav { const char *name; const char16_t *label; const char16_t *hint; };
    const Nav navs[] = {{"first", u"|◀", u"先頭"}, {"prior", u"◀", u"前へ"},    {"next", u"▶", u"次へ"},
                        {"last", u"▶|", u"最後"},  {"insert", u"＋", u"挿入"},  {"delete", u"－", u"削除"},
                        {"edit", u"▲", u"編集"},   {"post", u"✓", u"保存"},     {"cancel", u"✕", u"取消"}};
    for (const Nav &n : navs) {
        auto *b = namedButton(this, QString::fromLatin1(n.name), QString::fromUtf16(n.label), QSize(0, 32));
        b->setToolTip(QString::fromUtf16(n.hint));
        b->setAccessibleName(QString::fromUtf16(n.hint));
        b->setFixedWidth(36);
        // Without focus of its own, a clicked button leaves an open cell editor as it is; post and
        // edit move the focus to the grid themselves.
        b->setFocusPolicy(Qt::NoFocus);
        top->addWidget(b);
        navigator_ << b;
    }
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("貸出中の図書 貸出＝１"), this));
    top->addStretch();
    layout->addLayout(top);

    auto *options = new QHBoxLayout;
    // Radio buttons exclude one another within the same parent, so separate boxes keep the display
    // range and the period as two independent choices.
    auto *rangeBox = new QGroupBox(QStringLiteral("表示範囲"), this);
    auto *rangeRow = new QHBoxLayout(rangeBox);
    all_ = new QRadioButton(QStringLiteral("全体表示"), rangeBox);
    onLoan_ = new QRadioButton(QStringLiteral("貸出中のみ"), rangeBox);
    student_ = new QRadioButton(QStringLiteral("生徒検索"), rangeBox);
    // Checked before the toggled signals are connected, so it loads nothing; the first load is the
    // showRange() at the end of the constructor.
    all_->setChecked(true);
    for (auto *r : {all_, onLoan_, student_})
        rangeRow->addWidget(r);
    options->addWidget(rangeBox);

    studentBox_ = new QGroupBox(QStringLiteral("生徒番号検索"), this);
    auto *studentRow = new QVBoxLayout(studentBox_);
    studentRow->addWidget(new QLabel(QStringLiteral("生徒番号を入力してEnterkeyを押す。"), studentBox_));
    studentEdit_ = new QLineEdit(studentBox_);
    studentEdit_->setAccessibleName(QStringLiteral("生徒番号検索"));
    studentEdit_->setMaxLength(5);
    studentEdit_->setAttribute(Qt::WA_InputMethodEnabled, false);
    studentRow->addWidget(studentEdit_);
    studentBox_->setVisible(false);
    options->addWidget(studentBox_);

    auto *periodBox = new QGroupBox(QStringLiteral("返却予定日の期間指定"), this);
    auto *periodRow = new QHBoxLayout(periodBox);
    periodOff_ = new QRadioButton(QStringLiteral("しない"), periodBox);
    periodOn_ = new QRadioButton(QStringLiteral("する"), periodBox);
    periodOff_->setChecked(true);
    period_ = namedButton(periodBox, QStringLiteral("periodButton"), QStringLiteral("期間指定"), QSize(0, 32));
    period_->setVisible(false);
    periodRow->addWidget(periodOff_);
    periodRow->addWidget(periodOn_);
    periodRow->addWidget(period_);
    options->addWidget(periodBox);
    options->addStretch();
    auto *purge = namedButton(this, QStringLiteral("deleteByPeriodButton"), QStringLiteral("期間指定での削除"), QSize(0, 32));
    auto *excel = namedButton(this, QStringLiteral("excelButton"), QStringLiteral("エクセル出力"), QSize(0, 32));
    auto *close = namedButton(this, QStringLiteral("closeButton"), QStringLiteral("閉じる"), QSize(0, 32));
    for (auto *b : {purge, excel, close})
        options->addWidget(b);
    layout->addLayout(options);

    model_ = new circulation::RegisterModel(pages_, this);
    grid_ = new TLibXGrid(this, &run_.prompter);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setAccessibleName(QStringLiteral("貸出簿"));
    grid_->exporter().setWorkingFolder(run_.exportFolder);
    grid_->setSourceModel(model_);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
    const int widths[] = {70, 70, 120, 80, 240, 40, 90, 90, 90, 110};
    for (int c = 0; c < 10; ++c)
        grid_->setColumnWidth(c, widths[c]);
    layout->addWidget(grid_, 1);

    connect(model_, &circulation::RegisterModel::rowEdited, this, [this] { rowEdited_ = true; });
    connect(model_, &circulation::RegisterModel::refused, this, [this](const QString &m) { run_.prompter.warn(m); });
    // This is a reference, so the lambdas that capture it refer to the prompter itself and not to
    // a local that ends with the constructor.
    auto &p = run_.prompter;
    for (auto *r : {all_, onLoan_, student_})
        connect(r, &QRadioButton::toggled, this, [this, r, &p](bool on) {
            // Switching the choice toggles two buttons, the one left and the one taken; only the
            // latter acts, so the list is loaded once.
            if (on)
                guarded(p, [&] {
                    studentBox_->setVisible(r == student_);
                    if (r == student_) {
                        // The list stays closed until Enter.
                        filter_.range = circulation::DisplayRange::Student;
                        // showRange() replaces this control character with the typed number when
                        // Enter is pressed.
                        filter_.student = QStringLiteral("\x01");
                        pages_.setFilter(filter_);
                        model_->reload();
                        studentEdit_->setFocus();
                    } else {
                        showRange();
                    }
                });
        });
    connect(studentEdit_, &QLineEdit::returnPressed, this, guard(p, [this] { showRange(); }));
    connect(periodOn_, &QRadioButton::toggled, this, guard(p, [this] {
                period_->setVisible(periodOn_->isChecked());
                if (periodOn_->isChecked())
                    askPeriod();
            }));
    connect(period_, &QPushButton::clicked, this, guard(p, [this] { askPeriod(); }));
    connect(purge, &QPushButton::clicked, this, guard(p, [this] { deleteByPeriod(); }));
    connect(excel, &QPushButton::clicked, this, guard(p, [this] { grid_->CopyExcel(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // With no current row this gives -1, so next goes to row 0, while prior asks for -2, which
    // moveTo ignores.
    const auto current = [this] { return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1; };
    connect(navigatorButton(QStringLiteral("first")), &QPushButton::clicked, this, guard(p, [this] { moveTo(0); }));
    connect(navigatorButton(QStringLiteral("prior")), &QPushButton::clicked, this,
            guard(p, [this, current] { moveTo(current() - 1); }));
    connect(navigatorButton(QStringLiteral("next")), &QPushButton::clicked, this,
            guard(p, [this, current] { moveTo(current() + 1); }));
    connect(navigatorButton(QStringLiteral("last")), &QPushButton::clicked, this,
            guard(p, [this] { moveTo(model_->rowCount() - 1); }));
    connect(navigatorButton(QStringLiteral("insert")), &QPushButton::clicked, this, guard(p, [this] {
                // Nothing is written until the new row has a book and a patron.
                pages_.addPlaceholder();
                model_->reload();
                // The cursor goes to the last row of the reloaded list, where the new row is to be
                // filled in.
                moveTo(model_->rowCount() - 1);
            }));
    connect(navigatorButton(QStringLiteral("delete")), &QPushButton::clicked, this, guard(p, [this, current] {
                const int row = current();
                // The row is tested first, so the question is not asked when nothing is selected.
                if (row < 0 || run_.prompter.ask(QStringLiteral("削除してもよろしいですか？")) != Answer::Yes)
                    return;
                pages_.remove(row);
                rowEdited_ = true;
                model_->reload();
                // The cursor stays at the same position, or moves up when the last row went:
                // deleting row 9 of rows 0 to 9 selects row 8. An emptied list gives -1, which
                // moveTo ignores.
                moveTo(std::min(row, model_->rowCount() - 1));
            }));
    connect(navigatorButton(QStringLiteral("edit")), &QPushButton::clicked, this, guard(p, [this] {
                if (!grid_->currentIndex().isValid())
                    return;
                // Set as soon as the editor is opened, whether or not the cell is then changed.
                rowEdited_ = true;
                grid_->setFocus();
                grid_->edit(grid_->currentIndex());
            }));
    // Cells of a row are written as they are left; post ends an open editor
    // and saves a new row, cancel drops both.
    connect(navigatorButton(QStringLiteral("post")), &QPushButton::clicked, this, guard(p, [this] {
                grid_->setFocus();
                savePending();
            }));
    connect(navigatorButton(QStringLiteral("cancel")), &QPushButton::clicked, this, guard(p, [this, current] {
                // Read before the reload, which may take the current cell away from the grid.
                const int row = current();
                pages_.dropPending();
                model_->reload();
                moveTo(row);
            }));

    // Must come last, as it needs the model, the grid and the option buttons to exist.
    showRange();
    resize(1100, 700);
}

// Returns nullptr for a name that is not in the constructor's table.
QPushButton *Tkashibo::navigatorButton(const QString &name) const
{
    for (auto *b : navigator_)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// Rows outside the list are ignored, so callers can pass current() - 1 or rowCount() - 1
// unchecked, even for an empty list. The column is kept, which lets the operator go down one
// column.
void Tkashibo::moveTo(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0;
    // The index is taken from the grid's own model, since a view needs indexes of the model it
    // displays and model_ was handed over as the source.
    grid_->setCurrentIndex(grid_->model()->index(row, column));
}

// Rebuilds the range part of the filter from the buttons and reloads. The dates in filter_ are not
// touched, so a period stays in force when the display range changes.
void Tkashibo::showRange()
{
    if (onLoan_->isChecked())
        filter_.range = circulation::DisplayRange::OnLoan;
    else if (student_->isChecked()) {
        filter_.range = circulation::DisplayRange::Student;
        filter_.student = studentEdit_->text().trimmed();
    } else
        filter_.range = circulation::DisplayRange::All;
    pages_.setFilter(filter_);
    model_->reload();
    moveTo(0);
}

// The old dates are cleared before the dialog opens, so cancelling removes an earlier restriction.
// The list is reloaded in either case.
void Tkashibo::askPeriod()
{
    filter_.from.reset();
    filter_.to.reset();
    if (run_.ranges) {
        RangeDialogs &r = *run_.ranges;
        if (r.date().exec() == QDialog::Accepted) {
            filter_.from = rangeDate(r.RangeStart);
            filter_.to = rangeDate(r.RangeEnd);
        }
    }
    // A period needs both ends: if only the start could be read, it is dropped too and the list is
    // shown without dates.
    if (!filter_.from || !filter_.to) {
        filter_.from.reset();
        filter_.to.reset();
    }
    showRange();
}

// Uses dates of its own and leaves filter_ alone, so the period deleted need not be the period
// displayed. A missing dialog, a cancelled one or an unreadable date ends it before the question.
void Tkashibo::deleteByPeriod()
{
    if (!run_.ranges)
        return;
    RangeDialogs &r = *run_.ranges;
    if (r.date().exec() != QDialog::Accepted)
        return;
    const auto from = rangeDate(r.RangeStart), to = rangeDate(r.RangeEnd);
    if (!from || !to)
        return;
    if (run_.prompter.ask(circulation::periodDeletionQuestion(r.RangeStart, r.RangeEnd), AskButtons::YesNoCancel,
                          Tone::Warning)
        != Answer::Yes)
        return;
    circulation::deleteReturnedLoans(run_.dm.data(), *from, *to);
    showRange();
}

// True means that nothing is left unsaved, which includes having had no new row at all. On false
// the new row stays pending, so the operator can complete it and try again.
bool Tkashibo::savePending()
{
    if (!pages_.hasPending())
        return true;
    if (!pages_.savePending()) {
        run_.prompter.warn(QStringLiteral("新しい行は、図書コードと固定番号を入力してから確定してください。"));
        return false;
    }
    rowEdited_ = true;
    // The saved row may now stand elsewhere in the list, so the rows are read again before the
    // cursor is moved.
    model_->reload();
    moveTo(model_->rowCount() - 1);
    return true;
}

// QDialog's accept() and reject() both end here, so the close button and Escape go through the
// same check for an unsaved row. Returning early keeps the window open.
void Tkashibo::done(int result)
{
    grid_->setFocus();  // an open cell editor is written first
    if (pages_.hasPending()) {
        bool saved = false;
        // Two failures are kept apart: when guarded reports an error the window stays open, while
        // a row merely refused as incomplete leads to the question below.
        if (!guarded(run_.prompter, [&] { saved = pages_.savePending(); }))
            return;
        if (saved)
            rowEdited_ = true;
        else if (run_.prompter.ask(QStringLiteral("図書コードと固定番号のない新しい行は保存されません。閉じますか。"),
                                   AskButtons::YesNo, Tone::Warning)
                 != Answer::Yes)
            return;
        pages_.dropPending();
    }
    // The window is closed before the readjustment opens, which is why that dialog gets this
    // window's parent and not this window. The caller's exec() returns only after the readjustment
    // has been closed as well.
    QDialog::done(result);
    if (rowEdited_) {
        TCyosei readjust(run_.dm, run_.prompter, parentWidget());
        readjust.exec();
    }
}

}  // namespace soramiru
