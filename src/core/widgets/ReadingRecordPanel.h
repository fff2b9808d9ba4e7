#pragma once
// 初期設定 → 「読書記録の設定」: whether each pupil's reading record is kept,
// with titles or as counts only, and whether it goes when the pupil leaves;
// the panel says in plain words what is kept.

#include "core/widgets/SettingsPanels.h"

class QCheckBox;
class QLabel;

namespace soramiru {

class ReadingRecordPanel : public SettingsPanel {
    Q_OBJECT
public:
    ReadingRecordPanel(TDM &dm, QWidget *parent = nullptr);
    QString store() override;

    static QString caption() { return QStringLiteral("読書記録の設定"); }

private:
    void describe();

    TDM &dm_;
    QCheckBox *enabled_, *titles_, *removeOnLeaving_;
    QLabel *what_;
};

void registerReadingRecordPanel();

}  // namespace soramiru
