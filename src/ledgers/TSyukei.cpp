/*
 * Runs the collection statistics dialog and registers the ledger, statistics and lending windows
 * with the menu's registry. Some statistics need a period and get two date fields; those by year
 * have none and rely on the school year held in dm.values. That difference is carried by
 * firstDate_, which is null without a period and is tested wherever dates are read, saved or
 * focused. run() computes the report, moves the bar along and passes the result to the presenter.
 */
#include "ledgers/TSyukei.h"

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"
#include "ledgers/RunButtons.h"
#include "ledgers/TDaicyo.h"
#include "ledgers/TLendingStats.h"
#include "ledgers/collection/TZosyo.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {

using namespace ledgers;

TSyukei::TSyukei(Statistic kind, TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent)
    : QDialog(parent), kind_(kind), dm_(dm), prompter_(prompter), reports_(reports)
{
    const StatisticInfo &si = info(kind);
    setWindowTitle(si.caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(si.caption, this));
    if (!si.byYear) {
        auto *box = new QGroupBox(QStringLiteral(u"集計期間"), this);
        const auto dateEdit = [box](const QString &caption) {
            auto *e = new QDateEdit(box);
            e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
            e->setCalendarPopup(true);
            e->setAccessibleName(caption);
            return e;
        };
        firstDate_ = dateEdit(QStringLiteral(u"開始日"));
        lastDate_ = dateEdit(QStringLiteral(u"終了日"));
        auto *dates = new QHBoxLayout(box);
        dates->addWidget(firstDate_);
        dates->addWidget(new QLabel(QStringLiteral(u"～"), box));
        dates->addWidget(lastDate_);
        dates->addStretch();
        layout->addWidget(box);
        // The period is loaded without naming the kind, so the statistics that use dates share one
        // stored period. A date that is not valid becomes today.
        guarded(prompter_, [this] {
            const Period p = loadPeriod(dm_.settings());
            firstDate_->setDate(p.first.isValid() ? p.first : QDate::currentDate());
            lastDate_->setDate(p.last.isValid() ? p.last : QDate::currentDate());
        });
    }
    gauge_ = new QProgressBar(this);
    gauge_->setMinimumWidth(320);
    gauge_->setRange(0, 1);
    gauge_->setValue(0);
    gauge_->setAccessibleName(QStringLiteral(u"進行状況"));
    layout->addWidget(gauge_);

    const RunButtons buttons = addRunButtons(this, layout);
    run_ = buttons.run;
    close_ = buttons.close;
    connect(run_, &QPushButton::clicked, this, &TSyukei::run);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // With no date fields there is nothing to step through, so the focus goes straight to the run
    // button.
    if (firstDate_) {
        EnterOrder::install(this, {firstDate_, lastDate_})->setAfterLast(run_);
        firstDate_->setFocus();
    } else {
        run_->setFocus();
    }
}

TSyukei::~TSyukei() = default;

void TSyukei::run()
{
    // Disabled because the progress callback processes events while the statistic is still being
    // computed.
    run_->setEnabled(false);
    guarded(prompter_, [this] {
        // Statistics by year pass an empty Period.
        const Period period = firstDate_ ? Period{firstDate_->date(), lastDate_->date()} : Period{};
        const report::Report r = runStatistic(dm_.data(), dm_.settings(), kind_, dm_.values.schoolYear, period,
                                              organisationName(dm_), [this](int done, int all) {
                                                  // At least 1, because a range of 0 to 0 would turn
                                                  // the bar into a busy indicator.
                                                  gauge_->setRange(0, std::max(all, 1));
                                                  gauge_->setValue(done);
                                                  // Repaints the bar during the long call while
                                                  // leaving clicks and keys queued.
                                                  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                              });
        if (reports_)
            reports_->present(r, this);
    });
    run_->setEnabled(true);
}

void TSyukei::done(int result)
{
    // Without date fields there is no period to save, and the stored one is left untouched.
    if (firstDate_)
        guarded(prompter_, [this] { savePeriod(dm_.settings(), {firstDate_->date(), lastDate_->date()}); });
    QDialog::done(result);
}

// Adds one opener per window name. The static flag makes later calls return at once, so nothing is
// registered twice.
void registerLedgerWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Each opener captures kind by value because it runs long after the loop variable has gone.
    for (Ledger kind : allLedgers())
        WindowRegistry::instance().add(info(kind).window, [kind](QWidget *parent, RunContext &run) {
            // A new window is built on the stack for each opening and destroyed when exec()
            // returns; inputs carry over only because done() stores them.
            TDaicyo window(kind, run.dm, run.prompter, run.reports, parent);
            window.exec();
        });
    for (Statistic kind : {Statistic::YearCount, Statistic::YearAmount, Statistic::ZaigenCount, Statistic::ZaigenAmount})
        WindowRegistry::instance().add(info(kind).window, [kind](QWidget *parent, RunContext &run) {
            TSyukei window(kind, run.dm, run.prompter, run.reports, parent);
            window.exec();
        });
    for (Lending kind : {Lending::Books, Lending::Patrons, Lending::ClassMonth, Lending::Record})
        WindowRegistry::instance().add(info(kind).window, [kind](QWidget *parent, RunContext &run) {
            // The export folder is passed for all four kinds, though only the class-by-month
            // window makes use of it.
            TLendingStats window(kind, run.dm, run.prompter, run.reports, run.exportFolder, parent);
            window.exec();
        });
    registerCollectionWindow();
}

}  // namespace soramiru
