#pragma once
// 初期設定 → 「自動バックアップの設定」: on or off, the folder, and how many
// daily and weekly generations are kept.

#include "core/ui/Prompter.h"
#include "core/widgets/SettingsPanels.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace soramiru {

class AutoBackupPanel : public SettingsPanel {
    Q_OBJECT
public:
    AutoBackupPanel(TDM &dm, QWidget *parent = nullptr);
    QString store() override;

    static QString caption() { return QStringLiteral("自動バックアップの設定"); }

private:
    TDM &dm_;
    QCheckBox *enabled_;
    QLineEdit *folder_;
    QSpinBox *daily_, *weekly_;
};

void registerAutoBackupPanel();

// At the program's close: the day's automatic backup when it is due, with a
// progress window; a failure is told at once (and again at the next start).
void runDueAutoBackup(TDM &dm, Prompter &prompter, QWidget *parent);

}  // namespace soramiru
