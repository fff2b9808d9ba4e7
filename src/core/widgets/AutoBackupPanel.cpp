/*
 * Edits the automatic-backup settings and runs the backup when it falls due. The constructor fills
 * the controls from the loaded settings, and store() saves the entries only once its checks have
 * passed. runDueAutoBackup() does not use the panel: it loads the settings afresh, so the two meet
 * only in what is stored. registerAutoBackupPanel() hands over a factory, so a panel is built only
 * when that factory is called.
 */
#include "core/widgets/AutoBackupPanel.h"

#include "core/AppError.h"
#include "core/backup/AutoBackup.h"
#include "core/platform/Paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSpinBox>

namespace soramiru {

AutoBackupPanel::AutoBackupPanel(TDM &dm, QWidget *parent) : SettingsPanel(parent), dm_(dm)
{
    const auto s = backup::autobackup::load(dm_.settings());
    auto *form = new QFormLayout(this);
    enabled_ = new QCheckBox(QStringLiteral("一日に一度、プログラムを終わるときにバックアップする"), this);
    enabled_->setAccessibleName(QStringLiteral("自動バックアップ"));
    enabled_->setChecked(s.enabled);
    form->addRow(enabled_);
    folder_ = new QLineEdit(QDir::toNativeSeparators(s.folder), this);
    folder_->setAccessibleName(QStringLiteral("保存先フォルダ"));
    folder_->setAttribute(Qt::WA_InputMethodEnabled, false);
    folder_->setMinimumWidth(320);
    form->addRow(QStringLiteral("保存先フォルダ"), folder_);
    daily_ = new QSpinBox(this);
    // At least one daily generation is kept, while the weekly count below may be 0. setValue()
    // clamps to the range, so a stored 0 would show here as 1 and be saved as 1 by store().
    daily_->setRange(1, 366);
    daily_->setValue(s.daily);
    daily_->setAccessibleName(QStringLiteral("毎日の分を残す数"));
    form->addRow(QStringLiteral("毎日の分を残す数"), daily_);
    weekly_ = new QSpinBox(this);
    weekly_->setRange(0, 520);
    weekly_->setValue(s.weekly);
    weekly_->setAccessibleName(QStringLiteral("毎週の分を残す数"));
    form->addRow(QStringLiteral("毎週の分を残す数"), weekly_);
    auto *hint = new QLabel(QStringLiteral("USBメモリなど、データと別のディスクにすると、ディスクがこわれたときも安心です。"), this);
    hint->setWordWrap(true);
    form->addRow(hint);
}

QString AutoBackupPanel::store()
{
    backup::autobackup::Settings s;
    s.enabled = enabled_->isChecked();
    s.folder = folder_->text().trimmed();
    s.daily = daily_->value();
    s.weekly = weekly_->value();
    // The returned text is the refusal, and an empty one means saved. The checks return before the
    // save below, so a refused entry leaves the stored settings as they were.
    if (s.folder.isEmpty())
        return QStringLiteral("自動バックアップの保存先フォルダを入れてください。");
    if (!QDir::isAbsolutePath(QDir::fromNativeSeparators(s.folder)))
        return QStringLiteral("自動バックアップの保存先は、ドライブから始まるフォルダ名にしてください。");
    // Only a local engine with a known data folder has something to compare; otherwise the folder
    // passes without the overlap check.
    if (dm_.values.engineMode == EngineMode::Local && !dm_.values.dataFolder.isEmpty())
        if (const auto problem = backup::overlapProblem(s.folder, dm_.values.dataFolder))
            return *problem;
    backup::autobackup::store(dm_.settings(), s);
    return {};
}

void registerAutoBackupPanel()
{
    // Outlives the call, so calling again does not add the panel a second time.
    static bool done = false;
    if (done)
        return;
    done = true;
    addSettingsPanel({AutoBackupPanel::caption(), [](TDM &dm, QWidget *parent) { return new AutoBackupPanel(dm, parent); }});
}

void runDueAutoBackup(TDM &dm, Prompter &prompter, QWidget *parent)
{
    if (!dm.hasSettings() || !dm.hasData())
        return;
    try {
        const auto s = backup::autobackup::load(dm.settings());
        if (!s.enabled || !backup::autobackup::due(dm.settings(), QDate::currentDate()))
            return;
        QProgressDialog progress(QStringLiteral("自動バックアップをしています…"), QString(), 0, 1, parent);
        progress.setWindowTitle(QStringLiteral("自動バックアップ"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        // There is nothing to cancel with, in keeping with the callback below, which returns true
        // on every step.
        progress.setCancelButton(nullptr);
        progress.show();
        // Lets the window paint before the work starts; user input stays queued meanwhile, so no
        // click or key is handled in mid-backup.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const auto r = backup::autobackup::run(dm.settings(), dm.data(), backup::autobackup::sourceOf(dm),
                                               QDateTime::currentDateTime(), [&](int done, int total) {
                                                   // The maximum goes first because a QProgressDialog
                                                   // resets and hides itself on reaching it: at step 1
                                                   // of 40, setting the value against the initial
                                                   // maximum of 1 would close the window at once.
                                                   progress.setMaximum(total);
                                                   progress.setValue(done);
                                                   QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                                   return true;
                                               });
        progress.close();
        if (!r.ok)
            prompter.warn(QStringLiteral("自動バックアップができませんでした。\n%1").arg(r.error));
        if (const QString told = backup::autobackup::notice(r); !told.isEmpty())
            prompter.warn(told);
    } catch (const AppError &e) {
        prompter.warn(QStringLiteral("自動バックアップができませんでした。\n%1").arg(e.message()));
    }
}

}  // namespace soramiru
