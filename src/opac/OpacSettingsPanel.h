#pragma once
// 初期設定 → 「校内OPACの設定」: on or off, the port, the address to listen
// on; the addresses a teacher types into the tablets, and their QR code to
// print. Storing applies at once to the catalogue the program serves.

#include "core/ui/Prompter.h"
#include "core/widgets/SettingsPanels.h"
#include "opac/OpacService.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace soramiru::opac {

class OpacSettingsPanel : public SettingsPanel {
    Q_OBJECT
public:
    // service: the program's own catalogue (null: only the settings are stored).
    OpacSettingsPanel(TDM &dm, OpacService *service, Prompter &prompter, QWidget *parent = nullptr);
    QString store() override;

    static QString caption() { return QStringLiteral("校内OPACの設定"); }

private:
    Settings shown() const;
    void showAddresses();

    TDM &dm_;
    OpacService *service_;
    Prompter &prompter_;
    QCheckBox *enabled_;
    QSpinBox *port_;
    QComboBox *address_;
    QLabel *addresses_, *state_;
};

void registerOpacSettingsPanel(OpacService *service, Prompter &prompter);

}  // namespace soramiru::opac
