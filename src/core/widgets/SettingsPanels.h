#pragma once
// Settings that later parts of the program own (service addresses, keys)
// join the settings window as panels of their own, each opened from a button.

#include "core/startup/TDM.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace soramiru {

class SettingsPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Stores the panel's values; empty when stored, else the message to show.
    virtual QString store() = 0;
};

struct SettingsPanelEntry {
    QString caption;  // of the button and the panel's dialog
    std::function<SettingsPanel *(TDM &dm, QWidget *parent)> make;
};

void addSettingsPanel(SettingsPanelEntry entry);
const std::vector<SettingsPanelEntry> &settingsPanels();

}  // namespace soramiru
