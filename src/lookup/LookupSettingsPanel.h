#pragma once
// The lookups' part of the settings window: service addresses, the Rakuten
// application id and access key, the MARC database file.

#include "core/widgets/SettingsPanels.h"

class QLineEdit;

namespace soramiru::lookup {

class LookupSettingsPanel : public SettingsPanel {
    Q_OBJECT
public:
    LookupSettingsPanel(TDM &dm, const QString &accessKeyFile, QWidget *parent = nullptr);
    QString store() override;
    QLineEdit *edit(const QString &name) const;

private:
    TDM &dm_;
    QString accessKeyFile_;
};

// Adds the panel to the settings window.
void registerLookupSettingsPanel();

}  // namespace soramiru::lookup
