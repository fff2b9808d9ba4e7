/*
 * Shows an import's progress and records the wish to stop it: the button only sets a flag, start()
 * clears it, and the import has to poll cancelled().
 */
#include "lookup/imports/ImportProgress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

namespace soramiru::imports {

ImportProgress::ImportProgress(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar_ = new QProgressBar(this);
    bar_->setAccessibleName(QStringLiteral("進行状況"));
    bar_->setRange(0, 1);
    bar_->setValue(0);
    cancel_ = new QPushButton(QStringLiteral("中　止"), this);
    cancel_->setAccessibleName(QStringLiteral("中止"));
    cancel_->setAutoDefault(false);
    cancel_->setEnabled(false);
    layout->addWidget(bar_, 1);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

void ImportProgress::start()
{
    running_ = true;
    cancelled_ = false;
    cancel_->setEnabled(true);
    cancel_->setFocus();
}

// A total of 0 becomes 1, because a QProgressBar with the range 0 to 0 shows a busy animation.
// Handling events here is what lets a click on the button arrive during the import.
void ImportProgress::step(qint64 done, qint64 total, const QString &)
{
    bar_->setRange(0, static_cast<int>(std::max<qint64>(total, 1)));
    bar_->setValue(static_cast<int>(std::min(done, std::max<qint64>(total, 1))));
    QCoreApplication::processEvents();
}

void ImportProgress::finish()
{
    running_ = false;
    cancel_->setEnabled(false);
    bar_->setValue(0);
}

}  // namespace soramiru::imports
