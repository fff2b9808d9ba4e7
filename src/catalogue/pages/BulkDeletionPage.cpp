/*
 * Lets the user choose a deletion list, mark books in it and delete the marked ones. A choice goes
 * to deletion_, and showList then fills the grid from the SQL that deletion_ answers. Marks are
 * kept through deletion_ too: a double-click and the Space key both end in toggleMark, which flips
 * one mark and reads the list again. After a deletion that removed books, the choice is cleared
 * before the host is told, so the grid no longer shows rows that are gone.
 */
#include "catalogue/pages/BulkDeletionPage.h"

#include "catalogue/pages/BookPageHost.h"
#include "core/startup/TDM.h"
#include "catalogue/pages/PageWidgets.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/DbError.h"
#include "core/widgets/Guard.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru::catalogue {

using namespace pagewidgets;

namespace {

// Keys of the deletion grid: Space toggles the mark of the current row.
class SpaceToggle : public QObject {
public:
    SpaceToggle(QObject *parent, std::function<void()> toggle) : QObject(parent), toggle_(std::move(toggle)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning true consumes the key press, so the grid does not act on Space as well; other
        // events pass on to the grid.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            toggle_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> toggle_;
};

}  // namespace

// The page keeps a reference to the host and its button handlers call it long after construction,
// so the host must outlive the page.
BulkDeletionPage::BulkDeletionPage(BookPageHost &host, QWidget *parent)
    : QWidget(parent), host_(host), deletion_(host.runContext().dm.data(), host.runContext().prompter)
{
    RunContext &run = host_.runContext();
    setObjectName(QStringLiteral(u"一括図書削除"));
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *heading = new QLabel(QStringLiteral(u"登録図書の一括削除"), this);
    QFont hf = heading->font();
    hf.setPointSizeF(hf.pointSizeF() * 1.4);
    hf.setBold(true);
    heading->setFont(hf);
    left->addWidget(heading);

    auto *steps = new QGridLayout;
    steps->addWidget(step(QStringLiteral(u"①"), this), 0, 0, Qt::AlignTop);
    items_ = new QButtonGroup(this);
    // choiceBox numbers the buttons from 0 in the order of deletionItems(), so the clicked id can
    // go to choose as it stands: the third item arrives as 2.
    auto *choice = choiceBox(deletionItems(), items_, this);
    connect(items_, &QButtonGroup::idClicked, this, [this](int id) {
        guarded(host_.runContext().prompter, [&] { deletion_.choose(id); });
        showList();
    });
    steps->addWidget(choice, 0, 1);
    steps->addWidget(step(QStringLiteral(u"②"), this), 1, 0);
    run_ = pageButton(QStringLiteral(u"削除の実行"), this);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (deletion_.item() < 0)
            return;
        host_.act([this] {
            // Disabled while deleteMarked runs, so the button cannot start a second run from
            // inside the first.
            run_->setEnabled(false);
            qint64 removed = 0;
            // The button comes back whatever the deletion met.
            const bool ok = guarded(host_.runContext().prompter, [&] { removed = deletion_.deleteMarked(); });
            run_->setEnabled(true);
            // removed is still 0 when the deletion fails or deletes nothing; the chosen list then
            // stays on the page as it was.
            if (ok && removed > 0) {
                chooseItem(-1);
                host_.afterCatalogueChange(false);
            }
        });
    });
    steps->addWidget(run_, 1, 1);
    left->addLayout(steps);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("deleteCount"));
    left->addWidget(count_);
    left->addSpacing(10);
    left->addWidget(note(QStringLiteral(u"未確認図書を一括削除するときは\n蔵書点検　⇒　点検読込　\nを実行して最新の状態にしてください。"), this));
    left->addSpacing(10);
    auto *important = note(QStringLiteral(u"【重要】\nバックアップをしてから実行してください。"), this);
    QPalette red = important->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    important->setPalette(red);
    left->addWidget(important);
    auto *memo = new QLabel(QStringLiteral(u"【注意】\n　この処理を実行すると復元できません。\n　必ずデータのバックアップコピーをおこな\nってから実行してください。"), this);
    memo->setFrameShape(QFrame::Box);
    memo->setMargin(6);
    left->addWidget(memo);
    left->addStretch(1);
    outer->addLayout(left);

    grid_ = new TLibXGrid(this, &run.prompter);
    grid_->setObjectName(QStringLiteral("deleteList"));
    grid_->exporter().setWorkingFolder(run.exportFolder);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    QList<GridColumn> columns;
    GridColumn mark;
    mark.title = QStringLiteral(u"削除");
    mark.width = 50;
    // This workstation's marks, not the shared column another may have rewritten.
    mark.calculate = [this](const GridRow &r) -> QVariant {
        return deletion_.marked(r.value(QStringLiteral("BOOK_ID")).toLongLong()) ? QStringLiteral(u"☑") : QStringLiteral(u"☐");
    };
    columns << mark;
    auto col = [&](const QString &field, const QString &title, int width) {
        GridColumn c;
        c.field = field;
        c.title = title;
        c.width = width;
        columns << c;
    };
    // BOOK_ID has to stay directly after the mark column: toggleMark reads the book number from
    // column 1.
    col(QStringLiteral("BOOK_ID"), QStringLiteral(u"図書番号"), 70);
    col(QStringLiteral("syomei1"), QStringLiteral(u"書名１"), 200);
    col(QStringLiteral("syomei2"), QStringLiteral(u"書名"), 280);
    grid_->setColumns(columns);
    grid_->UsingSet(QStringLiteral("BOOK_ID"), QStringLiteral("0000000"));
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) { toggleMark(i.row()); });
    // The grid is the filter's parent and deletes it. Space does nothing while no cell is current.
    grid_->installEventFilter(new SpaceToggle(grid_, [this] {
        if (grid_->currentIndex().isValid())
            toggleMark(grid_->currentIndex().row());
    }));
    outer->addWidget(grid_, 1);
}

// Checking a button from code does not emit idClicked, so the choice is handed to deletion_ here
// as well as in the click handler. A negative item unchecks the radios and leaves the grid empty.
void BulkDeletionPage::chooseItem(int item)
{
    checkOnly(items_, item);
    if (item >= 0)
        guarded(host_.runContext().prompter, [&] { deletion_.choose(item); });
    else
        deletion_.clearChoice();
    showList();
}

void BulkDeletionPage::showList()
{
    RunContext &run = host_.runContext();
    const QString sql = deletion_.listSql();
    if (sql.isEmpty()) {
        // The condition is false for any row, so the grid is emptied through an ordinary query
        // that still has its columns.
        grid_->setQuery(run.dm.data(), QStringLiteral("SELECT BOOK_ID, sakujoF, syomei1, syomei2 FROM BOOK WHERE 1 = 0"));
        count_->clear();
        return;
    }
    guarded(run.prompter, [&] {
        // A failed query is turned into an exception so that guarded reports it; the count label
        // then keeps its former text.
        if (!grid_->setQuery(run.dm.data(), sql))
            throw DbError(grid_->queryError());
        count_->setText(QStringLiteral(u"%1冊").arg(deletion_.count()));
    });
}

void BulkDeletionPage::toggleMark(int row)
{
    // Taken before showList, because running the query again can lose the current cell.
    const QModelIndex current = grid_->currentIndex();
    const QVariant id = grid_->gridModel().data(grid_->gridModel().index(row, 1), Qt::EditRole);
    if (!id.isValid())
        return;
    guarded(host_.runContext().prompter, [&] {
        const qint64 book = id.toLongLong();
        deletion_.setMark(book, !deletion_.marked(book));
    });
    showList();
    // Restores the cell so that Space can be pressed again at once: with row 4, column 2 current,
    // the same position is current after the reload. Without a current cell, column 0 is used.
    grid_->setCurrentIndex(grid_->gridModel().index(row, current.isValid() ? current.column() : 0));
}

}  // namespace soramiru::catalogue
