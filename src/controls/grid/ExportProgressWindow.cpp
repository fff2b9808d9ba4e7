/*
 * Shows the progress of a running export and notes the user's wish to stop it. The export calls
 * begin(), then step() as it advances, then end(); the first two process events, so the window
 * repaints and clicks arrive. Button, Escape and closing merely set cancelled_, which the export
 * has to poll through cancelled().
 */
#include "controls/grid/ExportProgressWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace soramiru {

ExportProgressWindow::ExportProgressWindow(QWidget *caller)
    : QDialog(caller ? caller->window() : nullptr,
              Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral(u"データ出力中"));
    // Window-modal: the calling window takes no input while the export runs.
    setWindowModality(Qt::WindowModal);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    status_ = new QLabel(QStringLiteral(u"準備中"), this);
    status_->setAlignment(Qt::AlignCenter);
    cancel_ = new QPushButton(QStringLiteral(u"キャンセル"), this);
    // Keeps Enter from pressing the button by default.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    layout->addWidget(status_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    resize(200, 110);
}

void ExportProgressWindow::begin()
{
    // The window can be used again, so an earlier cancel is cleared.
    cancelled_ = false;
    status_->setText(QStringLiteral(u"準備中"));
    // An empty range makes Qt show a busy bar until step() brings a total.
    bar_->setRange(0, 0);
    if (QWidget *p = parentWidget(); p && p->isVisible())
        move(p->frameGeometry().center() - rect().center());
    else if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    show();
    QCoreApplication::processEvents();
}

void ExportProgressWindow::step(qint64 done, qint64 total, const QString &status)
{
    status_->setText(status);
    // The bar counts in int, so totals must fit that range.
    if (bar_->maximum() != total)
        bar_->setRange(0, static_cast<int>(total));
    bar_->setValue(static_cast<int>(done));
    QCoreApplication::processEvents();
}

void ExportProgressWindow::end()
{
    hide();
}

void ExportProgressWindow::reject()
{
    cancelled_ = true;  // Escape is the cancel button; the window stays until the walk stops
}

void ExportProgressWindow::closeEvent(QCloseEvent *event)
{
    cancelled_ = true;
    // Ignoring the event keeps the window up until end() hides it.
    event->ignore();
}

}  // namespace soramiru
