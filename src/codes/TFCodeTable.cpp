#include "codes/TFCodeTable.h"

#include "codes/NdcListReport.h"
#include "core/tables/TableExport.h"
#include "core/tables/TableImport.h"
#include "core/windows/MainMenu.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace soramiru {
namespace {

// Enter inside a cell editor ends the edit and moves on, as Enter on the grid does.
class EnterDelegate : public QStyledItemDelegate {
public:
    EnterDelegate(std::function<void()> onEnter, QObject *parent) : QStyledItemDelegate(parent), onEnter_(std::move(onEnter)) {}

    // Every cell is edited as text; the model turns it into the field's type,
    // so an emptied number cell means no value rather than 0.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (auto *editor = qobject_cast<QWidget *>(object); editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                onEnter_();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    std::function<void()> onEnter_;
};

}  // namespace

TFCodeTable::TFCodeTable(codes::CodeTable kind, TDM &dm, Prompter &prompter, QWidget *parent)
    : QDialog(parent), dm_(dm), prompter_(prompter), info_(codes::info(kind))
{
    setWindowTitle(info_.caption);
    codes::seedDefaults(dm_.data(), kind, dm_.values.workingFolder);

    model_ = new EditableTableModel(dm_.data(), info_.table, this);
    model_->reload();
    model_->setHeaderData(0, Qt::Horizontal, info_.codeTitle);
    model_->setHeaderData(1, Qt::Horizontal, info_.nameTitle);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    buildNavigator(top);
    top->addStretch();
    extra_ = new QHBoxLayout;
    top->addLayout(extra_);
    layout->addLayout(top);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->setColumnWidth(0, 110);
    grid_->installEventFilter(this);
    grid_->setItemDelegate(new EnterDelegate([this] { enterPressed(); }, grid_));
    layout->addWidget(grid_);

    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);

    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFCodeTable::rowChanged);
    resize(460, 560);
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, 0));
}

void TFCodeTable::buildNavigator(QHBoxLayout *row)
{
    struct Nav { const char *name; const char16_t *label; std::function<void()> act; };
    const Nav navs[] = {
        {"first", u"|◀", [this] { moveTo(0, grid_->currentIndex().column()); }},
        {"prior", u"◀", [this] { moveTo(grid_->currentIndex().row() - 1, grid_->currentIndex().column()); }},
        {"next", u"▶", [this] { moveTo(grid_->currentIndex().row() + 1, grid_->currentIndex().column()); }},
        {"last", u"▶|", [this] { moveTo(model_->rowCount() - 1, grid_->currentIndex().column()); }},
        {"insert", u"＋", [this] {
             if (!postPending())
                 return;
             const int r = model_->appendRow();
             grid_->setCurrentIndex(model_->index(r, 0));
             grid_->edit(grid_->currentIndex());
         }},
        {"delete", u"－", [this] {
             const int r = grid_->currentIndex().row();
             if (r < 0 || prompter_.ask(QStringLiteral("削除してもよろしいですか？")) != Answer::Yes)
                 return;
             model_->removeRow(r);
             const QString error = model_->post();
             if (!error.isEmpty())
                 prompter_.warn(error);
             model_->reload();
         }},
        {"edit", u"▲", [this] { grid_->edit(grid_->currentIndex()); }},
        {"post", u"✓", [this] { postPending(); }},
        {"cancel", u"✕", [this] { model_->revertAll(); }},
    };
    for (const Nav &n : navs) {
        auto *b = new QPushButton(QString::fromUtf16(n.label), this);
        b->setObjectName(QString::fromLatin1(n.name));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(34);
        connect(b, &QPushButton::clicked, this, n.act);
        row->addWidget(b);
    }
}

QPushButton *TFCodeTable::navigatorButton(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

bool TFCodeTable::postPending()
{
    // Taking the focus back commits an open cell editor first.
    grid_->setFocus();
    // Writing moves rows under the view; its row changes must not post again meanwhile.
    const bool wasReturning = std::exchange(returning_, true);
    const QString error = model_->post();
    returning_ = wasReturning;
    if (error.isEmpty())
        return true;
    prompter_.warn(error);
    return false;
}

void TFCodeTable::moveTo(int row, int column)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    grid_->setCurrentIndex(model_->index(row, qMax(0, column)));
}

void TFCodeTable::rowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (returning_ || !previous.isValid() || !model_->isDirty(previous))
        return;
    const int column = current.column();
    const QVariant code = model_->data(model_->index(current.row(), 0));
    if (postPending()) {
        // Writing reloads in key order; find the row the user went to again.
        for (int r = 0; r < model_->rowCount(); ++r)
            if (model_->data(model_->index(r, 0)) == code) {
                returning_ = true;
                grid_->setCurrentIndex(model_->index(r, column));
                returning_ = false;
                return;
            }
        return;
    }
    // A refused row stays in editing.
    returning_ = true;
    grid_->setCurrentIndex(previous);
    returning_ = false;
}

bool TFCodeTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            enterPressed();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFCodeTable::enterPressed()
{
    const QModelIndex at = grid_->currentIndex();
    if (at.column() == 0) {
        moveTo(at.row(), 1);
    } else if (at.row() + 1 < model_->rowCount()) {
        moveTo(at.row() + 1, 0);
    } else if (postPending()) {
        // From the last name, Enter starts the next row, as a new one.
        const int r = model_->appendRow();
        returning_ = true;
        grid_->setCurrentIndex(model_->index(r, 0));
        returning_ = false;
    }
}

void TFCodeTable::done(int result)
{
    if (model_->hasPendingRow() && !postPending())
        return;
    QDialog::done(result);
}

TFNDC::TFNDC(TDM &dm, Prompter &prompter, QWidget *parent) : TFCodeTable(codes::CodeTable::Ndc, dm, prompter, parent)
{
    auto add = [this](const QString &name, const QString &label, auto slot) {
        auto *b = new QPushButton(label, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        extraButtons()->addWidget(b);
    };
    add(QStringLiteral("printButton"), QStringLiteral("印　刷"), [this] { print(); });
    add(QStringLiteral("csvInButton"), QStringLiteral("CSV入力"), [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QDir(dm_.values.workingFolder).filePath(defaultCsvName()),
                                                          QStringLiteral("CSVファイル (*.CSV *.csv)"));
        if (!file.isEmpty())
            readCsv(file);
    });
    add(QStringLiteral("csvOutButton"), QStringLiteral("CSV出力"), [this] {
        QFileDialog dialog(this, QString(), QDir(dm_.values.workingFolder).filePath(defaultCsvName()),
                           QStringLiteral("CSVファイル (*.CSV *.csv)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("CSV"));
        // The writer asks before replacing a file itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            writeCsv(dialog.selectedFiles().first());
    });
}

void TFNDC::writeCsv(const QString &file)
{
    if (!postPending())
        return;
    tableio::tableToCsv(dm_.data(), info_.table, file, prompter_);
}

void TFNDC::readCsv(const QString &file)
{
    model()->revertAll();
    tableio::csvToTable(dm_.data(), file, info_.table, 0, prompter_);
    model()->reload();
}

void TFNDC::print()
{
    if (!postPending())
        return;
    codes::showNdcList(dm_, prompter_, this);
}

void registerCodeWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto add = [](const QString &window, auto make) {
        WindowRegistry::instance().add(window, [make](QWidget *parent, TDM &dm, Prompter &prompter) {
            auto window = make(dm, prompter, parent);
            window->exec();
        });
    };
    add(QStringLiteral("TFNDC"), [](TDM &dm, Prompter &p, QWidget *w) { return std::make_unique<TFNDC>(dm, p, w); });
    add(QStringLiteral("TFHKN"), [](TDM &dm, Prompter &p, QWidget *w) { return std::make_unique<TFHKN>(dm, p, w); });
    add(QStringLiteral("TFZAIGEN"), [](TDM &dm, Prompter &p, QWidget *w) { return std::make_unique<TFZAIGEN>(dm, p, w); });
    add(QStringLiteral("TFUKEIRE"), [](TDM &dm, Prompter &p, QWidget *w) { return std::make_unique<TFUKEIRE>(dm, p, w); });
}

}  // namespace soramiru
