#pragma once
// 初期設定 → 「PostgreSQL ツールの設定」: the folder of pg_dump and pg_restore
// for the server backup, when the usual places do not have them.

#include "core/widgets/SettingsPanels.h"

class QLabel;
class QLineEdit;

namespace soramiru {

class PgToolsPanel : public SettingsPanel {
    Q_OBJECT
public:
    PgToolsPanel(TDM &dm, QWidget *parent = nullptr);
    QString store() override;

    static QString caption() { return QStringLiteral("PostgreSQL ツールの設定"); }

private:
    void showFound();

    TDM &dm_;
    QLineEdit *folder_;
    QLabel *found_;
};

void registerPgToolsPanel();

}  // namespace soramiru
