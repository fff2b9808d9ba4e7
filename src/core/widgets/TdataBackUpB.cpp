/*
 * Lets the user choose a folder and a method, shows the resulting backup path, and runs a backup
 * or a restore through BackupAction. The target field and the radio buttons are the inputs;
 * computeDestination() derives the destination field from them and the clock, and executeClicked()
 * passes on that field's text as it stands. Any new way of changing an input must therefore call
 * computeDestination() afterwards. Closing goes through done(), which saves the inputs for the
 * next opening.
 */
#include "core/widgets/TdataBackUpB.h"

#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {

namespace {

// Calls a function whenever the watched object gains the focus. It only observes: the filter
// returns false, so the object still handles the event itself.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject *parent, std::function<void()> onFocus) : QObject(parent), onFocus_(std::move(onFocus)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            onFocus_();
        return false;
    }

private:
    std::function<void()> onFocus_;
};

}  // namespace

TdataBackUpB::TdataBackUpB(TDM &dm, Prompter &prompter, QWidget *parent)
    : QDialog(parent), dm_(dm), prompter_(prompter), action_(dm, prompter)
{
    setWindowTitle(QStringLiteral("データのバックアップ"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("時系列のバックアップコピー"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold; color: white; background: #1f4e79; padding: 6px;"));
    layout->addWidget(heading);

    auto *sourceBox = new QGroupBox(QStringLiteral("保存元"), this);
    auto *sourceGrid = new QGridLayout(sourceBox);
    source_ = new QLineEdit(action_.sourceText(), sourceBox);
    source_->setReadOnly(true);
    source_->setAccessibleName(QStringLiteral("保存元パス名"));
    sourceGrid->addWidget(new QLabel(QStringLiteral("保存元パス名"), sourceBox), 0, 0);
    sourceGrid->addWidget(source_, 0, 1);
    layout->addWidget(sourceBox);

    auto *targetBox = new QGroupBox(QStringLiteral("保存先"), this);
    auto *targetGrid = new QGridLayout(targetBox);
    target_ = new QLineEdit(targetBox);
    target_->setAccessibleName(QStringLiteral("保存先"));
    target_->setAttribute(Qt::WA_InputMethodEnabled, false);
    auto *browse = new QPushButton(QStringLiteral("参照..."), targetBox);
    browse->setAccessibleName(QStringLiteral("保存先の参照"));
    targetGrid->addWidget(new QLabel(QStringLiteral("保存先フォルダ"), targetBox), 0, 0);
    targetGrid->addWidget(target_, 0, 1);
    targetGrid->addWidget(browse, 0, 2);

    auto *methodBox = new QGroupBox(QStringLiteral("保存方式"), targetBox);
    auto *methodRow = new QHBoxLayout(methodBox);
    timeStamped_ = new QRadioButton(QStringLiteral("時系列保存"), methodBox);
    overwrite_ = new QRadioButton(QStringLiteral("上書保存"), methodBox);
    auto *group = new QButtonGroup(this);
    group->addButton(timeStamped_, 0);
    group->addButton(overwrite_, 1);
    methodRow->addWidget(timeStamped_);
    methodRow->addWidget(overwrite_);
    methodRow->addStretch();
    targetGrid->addWidget(methodBox, 1, 0, 1, 3);

    destination_ = new QLineEdit(targetBox);
    destination_->setReadOnly(true);
    destination_->setAccessibleName(QStringLiteral("バックアップ先"));
    destination_->setStyleSheet(QStringLiteral("background: #ffff80;"));
    targetGrid->addWidget(new QLabel(QStringLiteral("バックアップ先"), targetBox), 2, 0);
    targetGrid->addWidget(destination_, 2, 1, 1, 2);
    layout->addWidget(targetBox);

    if (action_.onServer())
        layout->addWidget(new QLabel(QStringLiteral("クライアント／サーバの環境では、サーバのデータを PostgreSQL の pg_dump で保存先に書き出します。"),
                                     this));
    progress_ = new QProgressBar(this);
    progress_->setAccessibleName(QStringLiteral("進行状況"));
    progress_->setVisible(false);
    layout->addWidget(progress_);

    auto *buttons = new QHBoxLayout;
    execute_ = new QPushButton(QStringLiteral("実　　行"), this);
    restore_ = new QPushButton(QStringLiteral("復　　元"), this);
    restore_->setToolTip(QStringLiteral("選んだバックアップのデータに戻します（今のデータは先に保存します）"));
    close_ = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addStretch();
    buttons->addWidget(execute_);
    buttons->addWidget(restore_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    resize(640, sizeHint().height());

    QString target;
    // These values stand if load() fails before setting them: an empty target and a time-stamped
    // copy.
    backup::Method method = backup::Method::TimeStamped;
    guarded(prompter_, [&] { backup::BackupAction::load(dm_.settings(), target, method); });
    target_->setText(target);
    (method == backup::Method::Overwrite ? overwrite_ : timeStamped_)->setChecked(true);
    // Setting the text and the button from code emits neither textEdited nor idClicked, so the
    // first path is computed by hand, with the default clock.
    computeDestination();

    // textEdited fires for the user's typing only, so the setText() inside computeDestination()
    // does not call it again.
    connect(target_, &QLineEdit::textEdited, this, [this] { computeDestination(); });
    connect(group, &QButtonGroup::idClicked, this, [this] { computeDestination(); });
    // Focusing the path refreshes its time: a window opened at 10:00 and focused here at 10:05
    // computes the path for 10:05. The dialog is the watcher's parent and deletes it.
    destination_->installEventFilter(new FocusWatcher(this, [this] { computeDestination(); }));
    // The handlers look up chooseFolder_ at each click, so a chooser set after construction takes
    // effect for both browsing and restoring.
    chooseFolder_ = [this](const QString &start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("保存先"), start);
    };
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFolder_(target_->text());
        if (!chosen.isEmpty()) {
            // An empty result means the choice was cancelled and leaves the target alone.
            // setText() does not emit textEdited, hence the explicit recomputation.
            target_->setText(QDir::toNativeSeparators(chosen));
            computeDestination();
        }
    });
    connect(execute_, &QPushButton::clicked, this, guard(prompter_, [this] { executeClicked(); }));
    connect(restore_, &QPushButton::clicked, this, guard(prompter_, [this] { restoreClicked(); }));
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    EnterOrder::install(this, {target_, timeStamped_, overwrite_, execute_});
    target_->setFocus();
}

backup::Method TdataBackUpB::method() const
{
    return overwrite_->isChecked() ? backup::Method::Overwrite : backup::Method::TimeStamped;
}

// Recomputes the path from the target, the method and the current time. setClock() does not call
// this, so a newly set clock shows only after the next recomputation.
void TdataBackUpB::computeDestination()
{
    QString target = target_->text();
    destination_->setText(QDir::toNativeSeparators(backup::destination(target, method(), now_())));
    // backup::destination() may change the target it is given. The field is written back only when
    // the text differs, because setText() moves the cursor to the end and would disturb typing in
    // the middle of a path.
    if (target != target_->text())
        target_->setText(target);
}

void TdataBackUpB::executeClicked()
{
    execute_->setEnabled(false);
    progress_->setVisible(true);
    const bool made = action_.execute(destination_->text(), target_->text(), method(), [this](int done, int total) {
        progress_->setMaximum(total);
        progress_->setValue(done);
        // The copy runs in this thread, so the bar repaints only if events are processed here.
        // User input is held back, so no click or key reaches the dialog halfway through a copy.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    });
    progress_->setVisible(false);
    execute_->setEnabled(true);
    // Without a finished backup the dialog stays open with its inputs, ready for another try.
    if (made)
        accept();
}

void TdataBackUpB::restoreClicked()
{
    const QString folder = chooseFolder_(target_->text());
    if (folder.isEmpty())
        return;
    // Any result other than Restored::No closes the dialog; No leaves it open.
    if (action_.restore(folder, backup::BackupAction::keepTarget(target_->text())) != backup::BackupAction::Restored::No)
        accept();
}

// accept(), reject() and the close box all end here, so the target and method are kept even after
// a cancel.
void TdataBackUpB::done(int result)
{
    if (!stored_) {
        // Set before the attempt, so a failed store is not repeated if done() runs again; the
        // dialog closes either way.
        stored_ = true;
        guarded(prompter_, [this] { backup::BackupAction::store(dm_.settings(), target_->text(), method()); });
    }
    QDialog::done(result);
}

}  // namespace soramiru
