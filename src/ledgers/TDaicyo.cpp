/*
 * Builds one dialog for whichever ledger kind it is given and turns the operator's range into a
 * report. The constructor lays out the fields, fills the code lists from the database, then
 * restores the inputs saved for that kind. From there inputs() is the single reading point: run()
 * passes its result to runLedger and hands the report to the presenter, and done() stores the same
 * values as the dialog closes. The two radio buttons hold the range kind and also decide which
 * range box is shown, even in windows where the buttons themselves are hidden.
 */
#include "ledgers/TDaicyo.h"

#include "core/db/Query.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "ledgers/RunButtons.h"
#include "reports/ReportPresenter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {

using namespace ledgers;

namespace {

QString codeText(double code) { return QString::number(code, 'g', 10); }

QDateEdit *dateEdit(QWidget *parent, const QString &caption)
{
    auto *e = new QDateEdit(parent);
    e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    e->setCalendarPopup(true);
    e->setAccessibleName(caption);
    return e;
}

}  // namespace

// The settings row wins when it exists and holds a non-empty name; otherwise the name kept in
// dm.values is used. The statistics windows call this too, so a change here alters their headings
// as well.
QString organisationName(TDM &dm)
{
    if (dm.hasSettings()) {
        const QString name = headrow::value(dm.settings(), QStringLiteral("meisyou")).toString();
        if (!name.isEmpty())
            return name;
    }
    return dm.values.organisationName;
}

TDaicyo::TDaicyo(Ledger kind, TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent)
    : QDialog(parent), kind_(kind), dm_(dm), prompter_(prompter), reports_(reports)
{
    const LedgerInfo &li = info(kind);
    setWindowTitle(li.caption);
    auto *layout = new QVBoxLayout(this);

    auto *choice = new QGroupBox(QStringLiteral(u"選　　　択"), this);
    byNumber_ = new QRadioButton(QStringLiteral(u"登録番号による範囲指定"), choice);
    byPeriod_ = new QRadioButton(QStringLiteral(u"期間指定による範囲指定"), choice);
    auto *choiceLayout = new QVBoxLayout(choice);
    choiceLayout->addWidget(byNumber_);
    choiceLayout->addWidget(byPeriod_);
    byNumber_->setChecked(true);
    layout->addWidget(choice);
    // Hiding the choice does not switch it off: showRangeKind() and inputs() still read byPeriod_,
    // whose state comes from the loaded inputs.
    choice->setVisible(!li.periodOnly);

    numberBox_ = new QGroupBox(QStringLiteral(u"図書番号に指定"), this);
    const auto numberEdit = [this](const QString &caption) {
        auto *e = new TLibEdit(numberBox_);
        // Twelve digits fit well inside the 64-bit number that the check below parses.
        e->setMaxLength(12);
        e->setImeMode(TLibEdit::ImeMode::Closed);
        e->setFixedWidth(110);
        e->setAccessibleName(caption);
        connect(e, &TLibEdit::exited, this, [this, e] {
            // Checks on leaving but neither alters the text nor holds the focus. Surrounding
            // blanks are accepted, while an empty field or "1.5" fails the parse and warns.
            // isVisible() is the dialog's own state, so nothing is shown while the window is not
            // on screen.
            bool ok = false;
            e->text().trimmed().toLongLong(&ok);
            if (isVisible() && !ok)
                prompter_.warn(QStringLiteral(u"入力したデータは数値ではありません。"));
        });
        return e;
    };
    firstNumber_ = numberEdit(QStringLiteral(u"開始番号"));
    lastNumber_ = numberEdit(QStringLiteral(u"終了番号"));
    auto *numbers = new QHBoxLayout(numberBox_);
    numbers->addWidget(firstNumber_);
    numbers->addWidget(new QLabel(QStringLiteral(u"～"), numberBox_));
    numbers->addWidget(lastNumber_);
    numbers->addStretch();
    layout->addWidget(numberBox_);

    periodBox_ = new QGroupBox(QStringLiteral(u"抽出範囲の期間指定"), this);
    firstDate_ = dateEdit(periodBox_, QStringLiteral(u"開始日"));
    lastDate_ = dateEdit(periodBox_, QStringLiteral(u"終了日"));
    auto *dates = new QHBoxLayout(periodBox_);
    dates->addWidget(firstDate_);
    dates->addWidget(new QLabel(QStringLiteral(u"～"), periodBox_));
    dates->addWidget(lastDate_);
    dates->addStretch();
    layout->addWidget(periodBox_);

    QList<QWidget *> order{firstNumber_, lastNumber_, firstDate_, lastDate_};
    // The code fields and lists exist only for grouped ledgers and stay null otherwise, which is
    // why inputs() tests firstCode_ before reading them.
    if (li.grouped()) {
        auto *codes = new QGroupBox(li.codeHeading, this);
        const auto codeEdit = [codes](const QString &caption) {
            auto *e = new TLibEdit(codes);
            e->setMaxLength(5);
            e->setImeMode(TLibEdit::ImeMode::Closed);
            e->setFixedWidth(60);
            e->setAccessibleName(caption);
            return e;
        };
        firstCode_ = codeEdit(QStringLiteral(u"開始コード"));
        lastCode_ = codeEdit(QStringLiteral(u"終了コード"));
        firstList_ = new QComboBox(codes);
        lastList_ = new QComboBox(codes);
        firstList_->setAccessibleName(QStringLiteral(u"開始コードの一覧"));
        lastList_->setAccessibleName(QStringLiteral(u"終了コードの一覧"));
        guarded(prompter_, [&] {
            const QString t = li.codeTable;  // our own table name, never operator text
            // A table name cannot be a bound parameter, so it is put into the text. arg() replaces
            // every %1: a table X gives "SELECT X_ID, X FROM X ORDER BY X_ID", so the table needs
            // a column of its own name and a key ending in _ID.
            Query q(dm_.data(), QStringLiteral("SELECT %1_ID, %1 FROM %1 ORDER BY %1_ID").arg(t));
            q.exec();
            while (q.next()) {
                const double code = q.value(0).toDouble();
                const QString item = codeText(code) + QStringLiteral("  ") + q.value(1).toString();
                // The key goes in as a double in the item data, beside the visible label.
                // selectInList() searches that data, so the wording of the label can change
                // without breaking the lookup.
                firstList_->addItem(item, code);
                lastList_->addItem(item, code);
            }
        });
        // Ties each list to its own field in both directions. activated fires on a user's pick and
        // not on setCurrentIndex(), so selecting from the typed code does not write back into the
        // field.
        for (auto [list, edit] : {std::pair{firstList_, firstCode_}, std::pair{lastList_, lastCode_}}) {
            list->setMinimumWidth(200);
            connect(list, &QComboBox::activated, this, [list, edit](int i) { edit->setText(codeText(list->itemData(i).toDouble())); });
            connect(edit, &TLibEdit::exited, this, [this, list, edit] { selectInList(list, edit->text()); });
        }
        auto *grid = new QHBoxLayout(codes);
        grid->addWidget(firstCode_);
        grid->addWidget(firstList_);
        grid->addWidget(new QLabel(QStringLiteral(u"から"), codes));
        grid->addWidget(lastCode_);
        grid->addWidget(lastList_);
        grid->addWidget(new QLabel(QStringLiteral(u"まで"), codes));
        layout->addWidget(codes);
        order << firstCode_ << lastCode_;
    }

    const RunButtons buttons = addRunButtons(this, layout);
    run_ = buttons.run;
    close_ = buttons.close;
    connect(run_, &QPushButton::clicked, this, &TDaicyo::run);
    // The dialog follows its layout's size hint, so it resizes by itself when showRangeKind()
    // swaps the boxes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    EnterOrder *enter = EnterOrder::install(this, order);
    enter->setAfterLast(run_);
    if (li.grouped()) {
        // Brings the list into line with the typed code before Enter moves on. The hook returns
        // true even when no item matches.
        enter->setBeforeLeave(firstCode_, [this] {
            selectInList(firstList_, firstCode_->text());
            return true;
        });
        enter->setBeforeLeave(lastCode_, [this] {
            selectInList(lastList_, lastCode_->text());
            return true;
        });
    }

    // Connected only after both boxes exist, because the slot uses them; the setChecked() made
    // earlier for the default therefore could not reach it.
    connect(byNumber_, &QRadioButton::toggled, this, &TDaicyo::showRangeKind);
    guarded(prompter_, [&] {
        const LedgerInputs in = loadInputs(dm_.settings(), kind_, QDate::currentDate());
        (in.range == RangeKind::Period ? byPeriod_ : byNumber_)->setChecked(true);
        firstNumber_->setText(in.firstNumber);
        lastNumber_->setText(in.lastNumber);
        // A stored date that is not valid, as before anything was saved, is replaced by today.
        firstDate_->setDate(in.firstDate.isValid() ? in.firstDate : QDate::currentDate());
        lastDate_->setDate(in.lastDate.isValid() ? in.lastDate : QDate::currentDate());
        if (li.grouped()) {
            firstCode_->setText(in.firstCode);
            lastCode_->setText(in.lastCode);
            selectInList(firstList_, in.firstCode);
            selectInList(lastList_, in.lastCode);
        }
    });
    // Called outright because toggled does not fire when the loaded choice equals the default
    // already set.
    showRangeKind();
    (periodBox_->isVisible() || byPeriod_->isChecked() ? static_cast<QWidget *>(firstDate_) : firstNumber_)->setFocus();
}

TDaicyo::~TDaicyo() = default;

void TDaicyo::showRangeKind()
{
    const bool period = byPeriod_->isChecked();
    numberBox_->setVisible(!period);
    periodBox_->setVisible(period);
}

// Compares numbers, not text, so "12", " 12 " and "12.0" select the same item. Empty or
// non-numeric text clears the selection.
void TDaicyo::selectInList(QComboBox *list, const QString &code)
{
    bool ok = false;
    const double value = code.trimmed().toDouble(&ok);
    // No class with that key: the list shows none rather than a wrong one.
    list->setCurrentIndex(ok ? list->findData(value) : -1);
}

// Returns both ranges whichever one is chosen, so values in the hidden box survive a save and
// reload. Texts are passed on as typed, without trimming.
LedgerInputs TDaicyo::inputs() const
{
    LedgerInputs in;
    in.range = byPeriod_->isChecked() ? RangeKind::Period : RangeKind::BookNumbers;
    in.firstNumber = firstNumber_->text();
    in.lastNumber = lastNumber_->text();
    in.firstDate = firstDate_->date();
    in.lastDate = lastDate_->date();
    if (firstCode_) {
        in.firstCode = firstCode_->text();
        in.lastCode = lastCode_->text();
    }
    return in;
}

// A null presenter is allowed: the ledger is still computed, but nothing is presented.
void TDaicyo::run()
{
    guarded(prompter_, [this] {
        const report::Report r = runLedger(dm_.data(), kind_, inputs(), organisationName(dm_));
        if (reports_)
            reports_->present(r, this);
    });
}

// Accepting, rejecting and closing the dialog all pass through done(), so the inputs are saved on
// each of those paths, before the base class hides the window.
void TDaicyo::done(int result)
{
    guarded(prompter_, [this] { saveInputs(dm_.settings(), kind_, inputs()); });
    QDialog::done(result);
}

}  // namespace soramiru
