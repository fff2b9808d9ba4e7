/*
 * Collects a cut-off date, a number range and a letter preface, and prints one of four overdue
 * reports from them. The constructor builds the inputs and then fills them from the settings and
 * the preface file. Each print button queries the database afresh with what the inputs hold at
 * that moment, so printing does not depend on anything having been saved. Range and preface are
 * written back once, when the dialog finishes through done.
 */
#include "circulation/overdue/TFmihen.h"

#include "circulation/register/RegisterWidgets.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "reports/ReportPresenter.h"

#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {

using namespace circulation;

TFmihen::TFmihen(RunContext &run, QWidget *parent) : QDialog(parent), run_(run)
{
    setWindowTitle(QStringLiteral("未返却処理"));
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QGroupBox(QStringLiteral("図書返却請求"), this);
    auto *grid = new QGridLayout(panel);
    layout->addWidget(panel);

    grid->addWidget(new QLabel(QStringLiteral("返却予定日までの未返却図書"), panel), 0, 0);
    cutoff_ = new QDateEdit(QDate::currentDate(), panel);
    cutoff_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    cutoff_->setCalendarPopup(true);
    cutoff_->setAccessibleName(QStringLiteral("返却予定日までの未返却図書"));
    grid->addWidget(cutoff_, 0, 1, Qt::AlignLeft);

    grid->addWidget(new QLabel(QStringLiteral("運用番号の範囲"), panel), 1, 0);
    auto *range = new QHBoxLayout;
    from_ = new QLineEdit(panel);
    to_ = new QLineEdit(panel);
    from_->setAccessibleName(QStringLiteral("運用番号の範囲（開始）"));
    to_->setAccessibleName(QStringLiteral("運用番号の範囲（終了）"));
    // The length matches kRangeMaxLength in Overdue.cpp. With the input method off, digits are
    // typed as the ASCII characters that overdueRangeError accepts.
    for (QLineEdit *e : {from_, to_}) {
        e->setMaxLength(12);
        e->setFixedWidth(110);
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    range->addWidget(from_);
    range->addWidget(new QLabel(QStringLiteral("～"), panel));
    range->addWidget(to_);
    range->addStretch();
    grid->addLayout(range, 1, 1);

    grid->addWidget(new QLabel(QStringLiteral("請求書前文"), panel), 2, 0, Qt::AlignTop);
    preface_ = new QPlainTextEdit(panel);
    preface_->setAccessibleName(QStringLiteral("請求書前文"));
    // Tab moves on to the next control instead of being typed into the preface.
    preface_->setTabChangesFocus(true);
    preface_->setMinimumSize(420, 110);
    grid->addWidget(preface_, 2, 1);

    grid->addWidget(new QLabel(QStringLiteral("書名の印刷"), panel), 3, 0);
    auto *titles = new QHBoxLayout;
    titlesOn_ = new QRadioButton(QStringLiteral("する"), panel);
    titlesOff_ = new QRadioButton(QStringLiteral("しない"), panel);
    // The two radio buttons share a parent, so Qt keeps them exclusive and checking one is enough.
    titlesOn_->setChecked(true);
    titles->addWidget(titlesOn_);
    titles->addWidget(titlesOff_);
    titles->addStretch();
    grid->addLayout(titles, 3, 1);

    auto *row = new QHBoxLayout;
    const char *names[] = {"classPagedButton", "classContinuousButton", "dueDateButton", "lettersButton"};
    const QString captions[] = {QStringLiteral("クラス別一覧表(改頁)"), QStringLiteral("クラス別一覧表(連続)"),
                                QStringLiteral("期日順一覧表"), QStringLiteral("個人別請求書(A5)")};
    // The index is cast to Output, so names, captions and the enumerators must keep the same
    // order. Moving one alone would make a button print another report.
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = namedButton(this, QString::fromLatin1(names[i]), captions[i], QSize(0, 36));
        row->addWidget(buttons_[i]);
        connect(buttons_[i], &QPushButton::clicked, this, guard(run_.prompter, [this, i] { print(Output(i)); }));
    }
    row->addStretch();
    auto *close = namedButton(this, QStringLiteral("closeButton"), QStringLiteral("閉じる"), QSize(90, 36));
    row->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(row);

    // The preface is left out of the Enter order because Enter has to start a new line there. load
    // comes last, as it writes into the inputs built above.
    EnterOrder::install(this, {cutoff_, from_, to_});
    load();
}

// Uses the data folder, or the working folder when none is set. Loading and saving both ask here,
// so they agree on the file.
QString TFmihen::prefaceFile() const
{
    const QString folder = run_.dm.values.dataFolder.isEmpty() ? run_.dm.values.workingFolder : run_.dm.values.dataFolder;
    return QDir(folder).filePath(QStringLiteral("Memo1.txt"));
}

void TFmihen::load()
{
    // Guarded separately, so a failure to read the range still lets the preface load and the
    // dialog open.
    guarded(run_.prompter, [this] {
        const OverdueRange r = loadOverdueRange(run_.dm.settings());
        from_->setText(r.from);
        to_->setText(r.to);
    });
    const PrefaceLoad p = loadPreface(prefaceFile());
    if (!p.error.isEmpty()) {
        // Left as it is on closing, so nothing of it is lost.
        prefaceUnreadable_ = true;
        run_.prompter.warn(p.error);
    }
    // After a load error the text is empty, and save relies on that to tell whether a new preface
    // has been typed.
    preface_->setPlainText(p.text);
    from_->setFocus();
}

// An invalid range makes overdueLoans throw, and the guard around the button handler deals with it
// before any report is built.
void TFmihen::print(Output which)
{
    const bool byDue = which == Output::DueDate;
    // Class lists and letters need the rows of a class or patron side by side, which ByNumber
    // gives; only the due-date list asks for the other order.
    const auto rows = overdueLoans(run_.dm.data(), cutoff_->date(), from_->text(), to_->text(),
                                   byDue ? OverdueOrder::ByDueDate : OverdueOrder::ByNumber);
    if (rows.empty()) {
        run_.prompter.inform(QStringLiteral("該当する未返却図書はありません。"));
        return;
    }
    const QString organisation = headrow::value(run_.dm.settings(), QStringLiteral("meisyou")).toString();
    report::Report r;
    switch (which) {
    case Output::ClassPaged: r = classList(rows, organisation, true); break;
    case Output::ClassContinuous: r = classList(rows, organisation, false); break;
    case Output::DueDate: r = dueDateList(rows, organisation); break;
    case Output::Letters:
        r = requestLetters(rows, organisation, preface_->toPlainText(), titlesOn_->isChecked(), QDate::currentDate());
        break;
    }
    // Without a presenter the report is built and then dropped, with no message.
    if (run_.reports)
        run_.reports->present(r, this);
}

// The two parts are independent: a failed range write is handled by guarded and the preface is
// still saved. The range is stored trimmed but unchecked, since overdueRangeError is applied when
// printing.
void TFmihen::save()
{
    if (saved_)
        return;
    // Set before writing, so a second call does nothing even if the first one failed.
    saved_ = true;
    guarded(run_.prompter, [this] { saveOverdueRange(run_.dm.settings(), {from_->text().trimmed(), to_->text().trimmed()}); });
    // An unreadable file is kept only while the box is still empty. Once something has been typed,
    // that text replaces the file.
    if (prefaceUnreadable_ && preface_->toPlainText().isEmpty())
        return;
    QString error;
    if (!savePreface(prefaceFile(), preface_->toPlainText(), &error))
        run_.prompter.warn(QStringLiteral("請求書前文（%1）を保存できません。\n%2").arg(prefaceFile(), error));
}

// QDialog's accept and reject both end here, so the close button, Escape and the window's close
// box all save before the dialog is hidden.
void TFmihen::done(int result)
{
    save();
    QDialog::done(result);
}

}  // namespace soramiru
