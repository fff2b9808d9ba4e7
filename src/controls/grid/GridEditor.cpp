/*
 * Edits one table in a grid with a navigator bar and posts edits as the user moves between rows.
 * Cell text goes from the delegate's line editor to the model's setData; a refused text comes back
 * through conversionRefused, which reopens the cell with what was typed. postPending is the gate
 * before sorting, inserting and refreshing: it commits the open editor, posts the model and
 * answers false when the user has to stay. Code that moves the current cell itself sets busy_
 * where rowChanged must not react. Enter, in the grid or in an editor, ends in enterPressed.
 */
#include "controls/grid/GridEditor.h"

#include "core/widgets/Guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace soramiru {
namespace {

// Cells are edited as text; the model turns the text into the field's type,
// so an emptied number cell means no value rather than 0. Enter inside an
// editor ends the edit and moves on, as Enter on the grid does.
class TextCellDelegate : public QStyledItemDelegate {
public:
    using Prepare = std::function<void(QLineEdit *, const QModelIndex &)>;
    TextCellDelegate(Prompter &prompter, std::function<void()> onEnter, Prepare prepare, QObject *parent)
        : QStyledItemDelegate(parent), prompter_(prompter), onEnter_(std::move(onEnter)), prepare_(std::move(prepare)) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        prepare_(edit, index);
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // createEditor made this editor, so the cast holds.
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Reading the field's layout may reach the database.
        refused_ = true;
        // If setData throws, the assignment is skipped and refused_ stays true, so a failure
        // counts as a refusal.
        guarded(prompter_, [&] { refused_ = !model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole); });
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (auto *editor = qobject_cast<QWidget *>(object); editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                // The view answers commitData by calling setModelData at once, so refused_ holds
                // the outcome right after the signal.
                refused_ = false;
                Q_EMIT commitData(editor);
                // A text the field refused keeps its editor, and Enter goes nowhere.
                if (refused_)
                    return true;
                // Closed before onEnter_ runs, so the move starts with no editor open; NoHint
                // keeps the view from moving by itself.
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                guarded(prompter_, onEnter_);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    Prompter &prompter_;
    std::function<void()> onEnter_;
    Prepare prepare_;
    // Mutable because setModelData is const; it carries the result back to eventFilter.
    mutable bool refused_ = false;
};

// Enter on the grid itself (no editor open) moves on too.
class GridEnterFilter : public QObject {
public:
    GridEnterFilter(Prompter &prompter, std::function<void()> onEnter, QObject *parent)
        : QObject(parent), prompter_(prompter), onEnter_(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                guarded(prompter_, onEnter_);
                // Consumed, so the view does not act on the key as well.
                return true;
            }
        }
        return false;
    }

private:
    Prompter &prompter_;
    std::function<void()> onEnter_;
};

}  // namespace

GridEditor::GridEditor(Database &db, const QString &table, Prompter &prompter, QWidget *parent)
    : QWidget(parent), prompter_(prompter)
{
    model_ = new EditableTableModel(db, table, this);
    model_->reload();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolbar_ = new QHBoxLayout;
    // Fills toolbar_, which must exist by now.
    buildNavigator();
    toolbar_->addStretch();
    layout->addLayout(toolbar_);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->installEventFilter(new GridEnterFilter(prompter_, [this] { enterPressed(); }, grid_));
    grid_->setItemDelegate(new TextCellDelegate(prompter_, [this] { enterPressed(); },
                                                [this](QLineEdit *edit, const QModelIndex &index) { prepareEditor(edit, index); },
                                                grid_));
    connect(model_, &EditableTableModel::conversionRefused, this, &GridEditor::conversionRefused);
    layout->addWidget(grid_);
    // The selection model comes with setModel(), so this connection has to follow it.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                guarded(prompter_, [&] { rowChanged(current, previous); });
            });
    // Until setColumns is called, all fields count as shown, in table order.
    for (int i = 0; i < model_->columnCount(); ++i)
        columns_ << model_->record().fieldName(i);
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, 0));
}

void GridEditor::setColumns(const QStringList &fields, const QStringList &titles)
{
    columns_ = fields;
    for (int i = 0; i < model_->columnCount(); ++i)
        grid_->setColumnHidden(i, true);
    for (int k = 0; k < fields.size(); ++k) {
        // PostgreSQL folds unquoted names to lower case, so that spelling is tried first there; a
        // name found by neither lookup is skipped.
        const int column = model_->fieldIndex(model_->database().driverName() == u"QPSQL" ? fields[k].toLower() : fields[k]);
        const int col = column >= 0 ? column : model_->record().indexOf(fields[k]);
        if (col < 0)
            continue;
        grid_->setColumnHidden(col, false);
        // Filling the places from the left leaves those already set in position. Only the view
        // changes; column numbers of the model stay as they are.
        grid_->horizontalHeader()->moveSection(grid_->horizontalHeader()->visualIndex(col), k);
        if (k < titles.size())
            model_->setHeaderData(col, Qt::Horizontal, titles[k]);
    }
    const QList<int> order = columnOrder();
    if (!order.isEmpty() && model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, order.first()));
}

// Gives model columns in the order of columns_, which is the order Enter follows. The visual
// places in the header are not consulted.
QList<int> GridEditor::columnOrder() const
{
    QList<int> out;
    for (const QString &f : columns_) {
        const int col = model_->record().indexOf(f);
        if (col >= 0 && !grid_->isColumnHidden(col))
            out << col;
    }
    return out;
}

void GridEditor::setInputMethod(const QString &field, bool on)
{
    // Stored in lower case, as prepareEditor looks it up.
    inputMethods_.insert(field.toLower(), on);
}

void GridEditor::prepareEditor(QLineEdit *edit, const QModelIndex &index) const
{
    const auto it = inputMethods_.constFind(model_->record().fieldName(index.column()).toLower());
    // Fields without an entry keep Qt's default.
    if (it != inputMethods_.cend())
        edit->setAttribute(Qt::WA_InputMethodEnabled, *it);
}

void GridEditor::conversionRefused(const QModelIndex &index, const QString &typed, const QString &message)
{
    // Both marks are read elsewhere: refused_ stops postPending, and refusedAt_ keeps rowChanged
    // from leaving the row until the timer below clears it.
    refused_ = true;
    refusedAt_ = index;
    // Showing the message takes the focus from the editor, which would commit it again.
    if (!std::exchange(warning_, true)) {
        prompter_.warn(message);
        warning_ = false;
    }
    // The cell goes back into editing with what was typed, once the editor that
    // refused it has finished its own closing.
    QTimer::singleShot(0, this, [this, typed] {
        // Taken and cleared first, so a second timer finds nothing to do and rowChanged no longer
        // holds the row.
        const QModelIndex at = refusedAt_;
        refusedAt_ = QPersistentModelIndex();
        if (!at.isValid())
            return;
        // Focus moves only into the editor: taking it away would commit the text again.
        if (!grid_->indexWidget(at)) {
            busy_ = true;
            grid_->setCurrentIndex(at);
            busy_ = false;
            grid_->edit(at);
        }
        if (auto *edit = qobject_cast<QLineEdit *>(grid_->indexWidget(at))) {
            // The new editor has loaded the stored value; the refused text replaces it.
            edit->setText(typed);
            edit->setFocus();
        }
    });
}

bool GridEditor::sortBy(const QString &field)
{
    if (!postPending())
        return false;
    // setSort only stores the order; the reload applies it.
    model_->setSort(model_->record().indexOf(field), Qt::AscendingOrder);
    reload();
    return true;
}

void GridEditor::reload()
{
    // A reload resets the view's current cell, which must not be taken for the user leaving a row.
    busy_ = true;
    model_->reload();
    busy_ = false;
    const QList<int> order = columnOrder();
    if (model_->rowCount() > 0 && !order.isEmpty())
        grid_->setCurrentIndex(model_->index(0, order.first()));
}

void GridEditor::buildNavigator()
{
    struct Nav { const char *name; const char16_t *label; const char16_t *hint; std::function<void()> act; };
    const Nav navs[] = {
        {"first", u"|◀", u"先頭", [this] { moveTo(0, grid_->currentIndex().column()); }},
        {"prior", u"◀", u"前へ", [this] { moveTo(grid_->currentIndex().row() - 1, grid_->currentIndex().column()); }},
        {"next", u"▶", u"次へ", [this] { moveTo(grid_->currentIndex().row() + 1, grid_->currentIndex().column()); }},
        {"last", u"▶|", u"最後", [this] { moveTo(model_->rowCount() - 1, grid_->currentIndex().column()); }},
        {"insert", u"＋", u"挿入", [this] {
             // The open row is written first; if it is refused, no new row begins.
             if (!postPending())
                 return;
             const int r = model_->appendRow();
             busy_ = true;
             grid_->setCurrentIndex(model_->index(r, columnOrder().value(0)));
             busy_ = false;
         }},
        {"delete", u"－", u"削除", [this] {
             const int r = grid_->currentIndex().row();
             if (r < 0 || prompter_.ask(QStringLiteral("削除してもよろしいですか？")) != Answer::Yes)
                 return;
             busy_ = true;
             // Under manual submit this only marks the row; post() sends the deletion. If that is
             // refused, the reload below drops the mark.
             model_->removeRow(r);
             const QString error = model_->post();
             busy_ = false;
             if (!error.isEmpty())
                 prompter_.warn(error);
             reload();
         }},
        {"edit", u"▲", u"編集", [] {}},
        {"post", u"✓", u"保存", [this] { postPending(); }},
        {"cancel", u"✕", u"取消", [this] { busy_ = true; model_->revertAll(); busy_ = false; }},
        {"refresh", u"↻", u"再表示", [this] { if (postPending()) reload(); }},
    };
    for (const Nav &n : navs) {
        auto *b = new QPushButton(QString::fromUtf16(n.label), this);
        b->setObjectName(QString::fromLatin1(n.name));
        b->setToolTip(QString::fromUtf16(n.hint));
        b->setAutoDefault(false);
        // As the button takes no focus, a click does not commit an open cell editor by itself.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(34);
        // act is copied because navs ends with this function. The edit button has an empty act:
        // afterNavigation alone opens the editor.
        connect(b, &QPushButton::clicked, this, guard(prompter_, [this, act = n.act] {
            act();
            afterNavigation();
        }));
        toolbar_->addWidget(b);
        navigator_ << b;
    }
}

void GridEditor::afterNavigation()
{
    // After the navigator the current row is ready for typing.
    if (grid_->currentIndex().isValid()) {
        grid_->setFocus();
        grid_->edit(grid_->currentIndex());
    }
}

QPushButton *GridEditor::navigatorButton(const QString &name) const
{
    for (auto *b : navigator_)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

void GridEditor::setNavigatorEnabled(bool on)
{
    for (auto *b : navigator_)
        b->setEnabled(on);
}

bool GridEditor::postPending()
{
    // Taking the focus back commits an open cell editor first; a refused text stops here.
    refused_ = false;
    grid_->setFocus();
    // conversionRefused sets this while the focus change commits the editor.
    if (refused_)
        return false;
    // Writing moves rows under the view; its row changes must not post again meanwhile.
    const bool was = std::exchange(busy_, true);
    const QString error = model_->post();
    // Restores the earlier value rather than false, so a busy_ already set by a caller survives.
    busy_ = was;
    if (error.isEmpty())
        return true;
    prompter_.warn(error);
    return false;
}

void GridEditor::moveTo(int row, int column)
{
    // Stepping back from the first row or on from the last one does nothing.
    if (row < 0 || row >= model_->rowCount())
        return;
    // The column is -1 when no cell is current.
    grid_->setCurrentIndex(model_->index(row, qMax(0, column)));
}

void GridEditor::rowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (busy_)
        return;
    if (refusedAt_.isValid() && previous.row() == refusedAt_.row()) {
        // The row with a refused text stays in editing.
        busy_ = true;
        grid_->setCurrentIndex(refusedAt_);
        busy_ = false;
        return;
    }
    if (busy_ || !previous.isValid() || !model_->isDirty(previous))
        return;
    // Writing can move rows, so the target is remembered by its value in the first column; the
    // search below stops at the first equal one.
    const int column = current.column();
    const QVariant key = model_->data(model_->index(current.row(), 0));
    if (postPending()) {
        // Writing reloads in order; find the row the user went to again.
        for (int r = 0; r < model_->rowCount(); ++r)
            if (model_->data(model_->index(r, 0)) == key) {
                busy_ = true;
                grid_->setCurrentIndex(model_->index(r, column));
                busy_ = false;
                return;
            }
        return;
    }
    // A refused row stays in editing.
    busy_ = true;
    // busy_ makes the step back pass through rowChanged without another post.
    grid_->setCurrentIndex(previous);
    busy_ = false;
}

void GridEditor::enterPressed()
{
    const QList<int> order = columnOrder();
    if (order.isEmpty())
        return;
    const QModelIndex at = grid_->currentIndex();
    // k is the place within the shown columns: with order 0, 2, 5 and column 2 current it is 1,
    // and Enter goes to 5.
    const int k = order.indexOf(at.column());
    if (!at.isValid()) {
        // An empty table: Enter begins its first row.
        const int r = model_->appendRow();
        busy_ = true;
        grid_->setCurrentIndex(model_->index(r, order.first()));
        busy_ = false;
    } else if (k >= 0 && k + 1 < order.size()) {
        moveTo(at.row(), order[k + 1]);
    } else if (at.row() + 1 < model_->rowCount()) {
        // Moving on a row goes through rowChanged, which may write pending edits and step back if
        // they are refused.
        moveTo(at.row() + 1, order.first());
    } else if (postPending()) {
        // From the last cell, Enter starts the next row, as a new one.
        const int r = model_->appendRow();
        // The pending edits are already written, so this move needs no post.
        busy_ = true;
        grid_->setCurrentIndex(model_->index(r, order.first()));
        busy_ = false;
    }
}

}  // namespace soramiru
