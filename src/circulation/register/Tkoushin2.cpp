/*
 * Runs the dialog in which patrons get their operational number for the new school year. The
 * constructor makes sure the name table has Seito_NO2 and then loads the patrons into a table
 * model, which a grid shows. A number typed in the grid travels from the delegate's editor through
 * the model's setData into the database, while a CSV import writes to the table and the model is
 * then reloaded. The run button applies the stored numbers after a confirmation, so a cell still
 * being edited has to be committed before that step. Enter is handled in two places, one for an
 * open editor and one for the bare grid, and both end in moveDown.
 */
#include "circulation/register/Tkoushin2.h"

#include "circulation/register/NewSchoolYear.h"
#include "circulation/register/RegisterWidgets.h"
#include "core/db/Query.h"
#include "core/widgets/Guard.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace soramiru {

namespace circulation {
// Safe to call each time the dialog opens, since a table that already has the column is left as it
// is. It must run before NewNumberModel::reload, whose SELECT names Seito_NO2.
void ensureNewNumberField(Database &db)
{
    if (db.fieldInfo(QStringLiteral("name"), QStringLiteral("Seito_NO2")))
        return;
    db.exec(QStringLiteral("ALTER TABLE %1 ADD Seito_NO2 %2")
                .arg(db.dialect().tableName(QStringLiteral("name")),
                     db.dialect().columnType(textField(QStringLiteral("Seito_NO2"), 5), false)));
    // The layout known for the table predates the new column, so it is dropped here; otherwise a
    // later fieldInfo call could still answer that Seito_NO2 is missing.
    db.forgetLayout(QStringLiteral("name"));
}
}  // namespace circulation

namespace {

// Column position shared by the delegate, the model and the dialog. It has to agree with the
// column order in data() and headerData(), where 0 is the current number, 1 the name and 2 the new
// number.
constexpr int kNewColumn = 2;

// The new number is typed without the input method; Enter writes it and
// moves to the next patron.
class NewNumberDelegate : public QStyledItemDelegate {
public:
    explicit NewNumberDelegate(QTableView *grid) : QStyledItemDelegate(grid), grid_(grid) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        // Matches the length of 5 with which ensureNewNumberField creates the column, so a longer
        // number cannot be typed.
        edit->setMaxLength(5);
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->setAccessibleName(QStringLiteral("新運用番号"));
        return edit;
    }

protected:
    // The view installs its delegate as event filter on each editor it opens, so this sees the
    // line edit's keys first. Keys other than Enter go to the base class, which deals with Tab,
    // Escape and loss of focus.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *editor = qobject_cast<QWidget *>(object);
            if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                // commitData makes the view pass the text to NewNumberModel::setData, so it has to
                // come before closeEditor, which discards the editor with its text. Returning true
                // afterwards keeps the base class from handling the same Enter a second time.
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                moveDown();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

public:
    // Opens the editor in the new-number column of the next row, whichever column is current; with
    // no current cell it starts at row 0. With 3 rows, row 1 leads to row 2, but from row 2 the
    // next would be 3, which is not below the row count, so the cursor stays on the last row.
    void moveDown() const
    {
        const QModelIndex at = grid_->currentIndex();
        const int next = at.isValid() ? at.row() + 1 : 0;
        if (next < grid_->model()->rowCount()) {
            grid_->setCurrentIndex(grid_->model()->index(next, kNewColumn));
            grid_->edit(grid_->currentIndex());
        }
    }

private:
    QTableView *grid_;
};

// Enter on the grid without an open editor moves down too.
class EnterDown : public QObject {
public:
    EnterDown(NewNumberDelegate *delegate, QObject *parent) : QObject(parent), delegate_(delegate) {}

protected:
    // Installed on the grid itself. Returning true ends the key here, so neither the grid nor the
    // dialog behind it reacts to Enter; other keys pass on, so typing a character can still open
    // the editor.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                delegate_->moveDown();
                return true;
            }
        }
        return false;
    }

private:
    NewNumberDelegate *delegate_;
};

}  // namespace

NewNumberModel::NewNumberModel(Database &db, Prompter &prompter, QObject *parent)
    : QAbstractTableModel(parent), db_(db), prompter_(prompter)
{
}

// Reads the whole list again inside a model reset. The reset makes the view forget its current
// cell, which is why the dialog's callers set it again afterwards. NAME_ID as second sort key
// gives patrons with the same number a fixed order.
void NewNumberModel::reload()
{
    beginResetModel();
    rows_.clear();
    Query q(db_, QStringLiteral("SELECT NAME_ID, seito_No, NAME, Seito_NO2 FROM name ORDER BY seito_No, NAME_ID"));
    q.exec();
    while (q.next())
        rows_.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    endResetModel();
}

// A valid parent means a cell is asked for children; a flat table has none and must answer 0, here
// and in columnCount.
int NewNumberModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int NewNumberModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 3; }

// The edit role gets the same text as the display role, so an editor opens with the number already
// entered. The row's id is not shown in a column; setData needs it to address the patron.
QVariant NewNumberModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row &r = rows_[std::size_t(index.row())];
    switch (index.column()) {
    case 0: return r.number;
    case 1: return r.name;
    default: return r.next;
    }
}

// Writes to the database first and changes the row in memory after that succeeded. If the write
// fails or setNewNumber answers with a refusal text, the method returns false and the grid keeps
// showing the earlier value.
bool NewNumberModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != kNewColumn || role != Qt::EditRole)
        return false;
    Row &r = rows_[std::size_t(index.row())];
    QString refused;
    if (!guarded(prompter_, [&] { refused = circulation::setNewNumber(db_, r.id, value.toString()); }))
        return false;
    if (!refused.isEmpty()) {
        prompter_.warn(refused);
        return false;
    }
    // The row keeps the text without surrounding blanks, so " 12 " is shown as "12".
    r.next = value.toString().trimmed();
    Q_EMIT dataChanged(index, index);
    return true;
}

// The editable flag is what lets the grid's edit triggers work, so typing on the number or name
// column opens no editor.
Qt::ItemFlags NewNumberModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == kNewColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

// Row headers and other roles fall through to the base class, which numbers the rows from 1. The
// section check keeps the index inside the three titles.
QVariant NewNumberModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        static const char16_t *titles[] = {u"運用番号", u"利用者", u"新運用番号"};
        if (section >= 0 && section < 3)
            return QString::fromUtf16(titles[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Tkoushin2::Tkoushin2(TDM &dm, Prompter &prompter, QWidget *parent) : QDialog(parent), dm_(dm), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("新年度更新処理(2)"));
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *heading = wrappedLabel(this, QStringLiteral("在校生の運用番号の変更作業"), true);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    heading->setFont(big);
    left->addWidget(heading);
    left->addWidget(wrappedLabel(this, QStringLiteral("運用番号とは毎年変わる生徒番号・児童番号・園児番号等のことです。")));
    left->addWidget(wrappedLabel(this, QStringLiteral("【この処理の目的】"), true));
    left->addWidget(wrappedLabel(this, QStringLiteral("在校生の運用番号を変更する作業です。")));
    left->addWidget(wrappedLabel(this, QStringLiteral("【手順】"), true));
    left->addWidget(wrappedLabel(this, QStringLiteral("①　新年度の運用番号を入れる。")));
    left->addWidget(wrappedLabel(this, QStringLiteral("　　　手入力またはＣＳＶ入力で行ってください。")));
    left->addWidget(wrappedLabel(this, QStringLiteral("②　すべての運用番号の入力が終了したら、")));
    left->addWidget(wrappedLabel(this, QStringLiteral("③　次の実行ボタンを押す。")));
    left->addWidget(wrappedLabel(this, QStringLiteral("④　新しい年度の運用番号になります。")));
    auto *warning = wrappedLabel(this, QStringLiteral("すべての新しい運用番号を入れる前に実行すると、新旧の運用番号が混在することになりますので、注意してください。"));
    warning->setStyleSheet(QStringLiteral("color: #c00000;"));
    left->addWidget(warning);
    left->addWidget(wrappedLabel(this, QStringLiteral("必ずデータのバックアップをしてから実行してください。"), true));
    run_ = namedButton(this, QStringLiteral("runButton"), QStringLiteral("実　行"), QSize(110, 34));
    left->addWidget(run_, 0, Qt::AlignLeft);
    auto *csvRow = new QGridLayout;
    auto *csvNote = wrappedLabel(this, QStringLiteral("CSV11で入力する場合"));
    csvNote->setWordWrap(false);
    csvRow->addWidget(csvNote, 0, 0, 2, 1);
    csvRow->addWidget(wrappedLabel(this, QStringLiteral("⇒")), 0, 1, 2, 1);
    auto *csvIn = namedButton(this, QStringLiteral("csvInButton"), QStringLiteral("CSV入力"), QSize(110, 34));
    auto *csvOut = namedButton(this, QStringLiteral("csvOutButton"), QStringLiteral("CSV出力"), QSize(110, 34));
    csvRow->addWidget(csvIn, 0, 2);
    csvRow->addWidget(csvOut, 1, 2);
    // Column 3 is empty and takes the spare width, so the two CSV buttons stay next to the arrow.
    csvRow->setColumnStretch(3, 1);
    left->addLayout(csvRow);
    left->addStretch();
    auto *close = namedButton(this, QStringLiteral("closeButton"), QStringLiteral("閉じる"), QSize(110, 34));
    left->addWidget(close, 0, Qt::AlignRight);
    outer->addLayout(left, 1);

    // The order matters from here: the column must exist before reload() selects it, and the grid
    // needs its model before column widths and a current cell can be set. Model, delegate and key
    // filter each get a parent, so they are deleted with the dialog or the grid.
    circulation::ensureNewNumberField(dm_.data());
    model_ = new NewNumberModel(dm_.data(), prompter_, this);
    model_->reload();
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setAccessibleName(QStringLiteral("運用番号の一覧"));
    grid_->setModel(model_);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets a digit typed on a cell open the editor directly, without F2 or a double
    // click.
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 90);
    grid_->setColumnWidth(1, 180);
    grid_->verticalHeader()->setDefaultSectionSize(24);
    auto *delegate = new NewNumberDelegate(grid_);
    grid_->setItemDelegateForColumn(kNewColumn, delegate);
    grid_->installEventFilter(new EnterDown(delegate, grid_));
    outer->addWidget(grid_, 1);
    // Starting on the first patron's new number lets typing begin at once. An empty table has no
    // such cell, hence the check, which is repeated after each reload.
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, kNewColumn));

    connect(run_, &QPushButton::clicked, this, guard(prompter_, [this] { Button1Click(); }));
    // Inside the lambda the method needs this->, because the local button pointer csvIn hides its
    // name; csvOut below is the same.
    connect(csvIn, &QPushButton::clicked, this, guard(prompter_, [this] {
                const QString file = askFile(false);
                if (!file.isEmpty())
                    this->csvIn(file);
            }));
    connect(csvOut, &QPushButton::clicked, this, guard(prompter_, [this] {
                const QString file = askFile(true);
                if (!file.isEmpty())
                    this->csvOut(file);
            }));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(960, 600);
}

// Answers an empty string when the dialog is cancelled, and the callers then do nothing. Both
// directions suggest the same file in the working folder, so an exported list is offered again for
// import.
QString Tkoushin2::askFile(bool save)
{
    const QString start = QDir(dm_.values.workingFolder).filePath(QStringLiteral("SeitoNo_CNV.CSV"));
    const QString filter = QStringLiteral("CSVファイル (*.CSV *.csv)");
    // The overwrite question is the table writer's own.
    return save ? QFileDialog::getSaveFileName(this, QString(), start, filter, nullptr, QFileDialog::DontConfirmOverwrite)
                : QFileDialog::getOpenFileName(this, QString(), start, filter);
}

void Tkoushin2::csvOut(const QString &file)
{
    circulation::exportNewNumbers(dm_.data(), file, prompter_);
}

// The reload comes before the message and on both outcomes, so the grid behind it already shows
// what the table holds, even when the file is reported in error.
void Tkoushin2::csvIn(const QString &file)
{
    const auto result = circulation::importNewNumbers(dm_.data(), file);
    model_->reload();
    if (!result.error.isEmpty())
        prompter_.warn(result.error);
    else
        prompter_.inform(circulation::newNumberImportReport(result));
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, kNewColumn));
}

// Any answer other than Yes leaves before anything is written.
void Tkoushin2::Button1Click()
{
    if (prompter_.ask(QStringLiteral("すべての新しい生徒番号を入力してから実行してください。\n\n実行しますか。"),
                      AskButtons::YesNo, Tone::Warning)
        != Answer::Yes)
        return;
    // A cell still in editing is written first.
    grid_->setFocus();
    // Moving the focus to the grid makes the delegate commit an open editor through setData.
    // Applying first would leave the last typed number out of the run.
    circulation::applyNewNumbers(dm_.data());
    model_->reload();
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, kNewColumn));
}

}  // namespace soramiru
