/*
 * Lays a second table view over the left edge of the given one and shows just its first count_
 * columns there. setCount leads to rebuild, which shares the model and selection and copies the
 * look; rebuild ends in place, which sizes the overlay. Later column and viewport resizes call
 * place again. Hidden columns, palette and edit triggers are copied in rebuild alone, so a change
 * to them appears with the next setCount.
 */
#include "catalogue/FrozenColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace soramiru {

FrozenColumns::FrozenColumns(QTableView *view) : QObject(view), view_(view), frozen_(new QTableView(view))
{
    frozen_->setObjectName(QStringLiteral("frozenColumns"));
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->verticalHeader()->hide();
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(view->verticalScrollMode());
    frozen_->hide();
    // The two scroll bars drive each other; the circle ends because setValue emits valueChanged
    // only when the value really changes.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, view_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(view_->verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section < count_) {
            frozen_->setColumnWidth(section, size);
            place();
        }
    });
    connect(frozen_, &QAbstractItemView::doubleClicked, view_, &QAbstractItemView::doubleClicked);
    view_->viewport()->installEventFilter(this);
}

void FrozenColumns::setCount(int columns)
{
    count_ = std::max(0, columns);
    rebuild();
}

void FrozenColumns::rebuild()
{
    QAbstractItemModel *model = view_->model();
    if (!model || count_ == 0) {
        frozen_->hide();
        return;
    }
    // setModel gives a view a fresh selection model, so the shared one has to be set after it.
    if (frozen_->model() != model) {
        frozen_->setModel(model);
        frozen_->setSelectionModel(view_->selectionModel());
    }
    frozen_->setPalette(view_->palette());
    frozen_->setAutoFillBackground(view_->autoFillBackground());
    frozen_->setEditTriggers(view_->editTriggers());
    for (int c = 0; c < model->columnCount(); ++c) {
        frozen_->setColumnHidden(c, c >= count_ || view_->isColumnHidden(c));
        if (c < count_)
            frozen_->setColumnWidth(c, view_->columnWidth(c));
    }
    frozen_->verticalHeader()->setDefaultSectionSize(view_->verticalHeader()->defaultSectionSize());
    frozen_->show();
    place();
}

void FrozenColumns::place()
{
    if (!frozen_->isVisible())
        return;
    // Hidden columns add nothing: with count_ 3, widths 60, 200 and 80 and the second hidden, the
    // overlay is 140 wide.
    int width = 0;
    for (int c = 0; c < count_; ++c)
        width += view_->isColumnHidden(c) ? 0 : view_->columnWidth(c);
    // Rows line up only when both headers are equally tall.
    frozen_->horizontalHeader()->setFixedHeight(view_->horizontalHeader()->height());
    frozen_->setGeometry(view_->verticalHeader()->width() + view_->frameWidth(), view_->frameWidth(), width,
                         view_->viewport()->height() + view_->horizontalHeader()->height());
    frozen_->raise();
}

bool FrozenColumns::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only watched, not consumed, so the viewport still handles its own resize.
    if (watched == view_->viewport() && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

}  // namespace soramiru
