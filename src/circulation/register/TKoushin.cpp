/*
 * Builds a dialog that takes a first and last operational number and deletes the leaving pupils in
 * that range. The constructor lays out the instructions, the two number fields and the buttons,
 * and routes the run button's click to Button1Click. That handler checks the range, asks for
 * confirmation, hands the deletion to deleteLeavers and shows its counts. The dialog holds no
 * database state of its own, only references to the data module and prompter, which must outlive
 * it.
 */
#include "circulation/register/TKoushin.h"

#include "circulation/register/NewSchoolYear.h"
#include "circulation/register/RegisterWidgets.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru {
namespace {

// The length limit fits numbers such as 30101 (grade 3, class 01, pupil 01) but does not demand
// digits or a full five characters; leaverRangeError judges the content later.
QLineEdit *numberEdit(QWidget *parent, const QString &caption)
{
    auto *e = new QLineEdit(parent);
    e->setAccessibleName(caption);
    e->setMaxLength(5);
    // Keeps a Japanese input method from composing full-width characters in the field.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    e->setFixedWidth(90);
    return e;
}

}  // namespace

TKoushin::TKoushin(TDM &dm, Prompter &prompter, QWidget *parent) : QDialog(parent), dm_(dm), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("新年度更新処理(1)"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = wrappedLabel(this, QStringLiteral("卒業生の削除"), true);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    heading->setFont(big);
    layout->addWidget(heading);
    layout->addWidget(wrappedLabel(this, QStringLiteral("【この処理の目的】"), true));
    layout->addWidget(wrappedLabel(this, QStringLiteral("卒業生を削除します。")));
    layout->addWidget(wrappedLabel(this, QStringLiteral("【手順】"), true));
    layout->addWidget(wrappedLabel(this, QStringLiteral("①　卒業生の運用番号を入力して範囲指定してください。")));

    auto *range = new QGridLayout;
    from_ = numberEdit(this, QStringLiteral("開始番号"));
    to_ = numberEdit(this, QStringLiteral("終了番号"));
    range->addWidget(wrappedLabel(this, QStringLiteral("開始番号")), 0, 0);
    range->addWidget(wrappedLabel(this, QStringLiteral("終了番号")), 0, 2);
    range->addWidget(from_, 1, 0);
    range->addWidget(wrappedLabel(this, QStringLiteral("～")), 1, 1);
    range->addWidget(to_, 1, 2);
    range->addWidget(wrappedLabel(this, QStringLiteral("（運用番号の例  :3年1組1番から3年10組までを指定する場合")), 2, 0, 1, 4);
    range->addWidget(wrappedLabel(this, QStringLiteral("30101")), 3, 0);
    range->addWidget(wrappedLabel(this, QStringLiteral("～")), 3, 1);
    range->addWidget(wrappedLabel(this, QStringLiteral("31099")), 3, 2);
    // Column 3 holds only the tail of the example line, so it takes the spare width and the number
    // fields stay close together.
    range->setColumnStretch(3, 1);
    layout->addLayout(range);

    layout->addWidget(wrappedLabel(this, QStringLiteral("②　実行ボタンをクリックすると実行されます。")));
    auto *warning = wrappedLabel(this, QStringLiteral("この処理を実行すると未返却図書のある生徒を除いて、生徒名及び貸出簿の関係するデータが削除されます。"));
    warning->setStyleSheet(QStringLiteral("color: #c00000;"));
    layout->addWidget(warning);
    layout->addWidget(wrappedLabel(this, QStringLiteral("注意）　固定番号ではなく、運用番号を入れて下さい。")));
    layout->addWidget(wrappedLabel(this, QStringLiteral("必ずデータのバックアップをしてから実行してください。"), true));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    run_ = new QPushButton(QStringLiteral("実　　　行"), this);
    run_->setObjectName(QStringLiteral("runButton"));
    // Buttons in a QDialog are auto-default, so without this Enter in a number field could start
    // the deletion.
    run_->setAutoDefault(false);
    run_->setMinimumSize(120, 36);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    close->setMinimumSize(120, 36);
    buttons->addWidget(run_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(run_, &QPushButton::clicked, this, guard(prompter_, [this] { Button1Click(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    EnterOrder::install(this, {from_, to_, run_});
    resize(640, 520);
}

void TKoushin::Button1Click()
{
    const QString from = from_->text().trimmed(), to = to_->text().trimmed();
    // A bad range is told before anything is asked.
    if (const auto error = circulation::leaverRangeError(from, to)) {
        prompter_.warn(*error);
        // Focus returns to the start number even when the end number is the wrong one.
        from_->setFocus();
        return;
    }
    if (prompter_.ask(QStringLiteral("実行しますか。"), AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return;
    // The reading policy is read afresh on each run; without settings the default one applies.
    const auto done = circulation::deleteLeavers(dm_.data(), from, to,
                                             dm_.hasSettings() ? ReadingPolicy::read(dm_.settings()) : ReadingPolicy{});
    // Reached only when deleteLeavers returns, so a thrown error gives no report. Pupils still
    // holding books remain, and the same range can be run again after their returns.
    prompter_.inform(circulation::leaverDeletionReport(done));
}

}  // namespace soramiru
