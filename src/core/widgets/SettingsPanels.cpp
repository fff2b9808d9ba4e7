/*
 * Keeps the registered settings panels in the order they were added; a second entry with the same
 * caption is dropped, so the first one stays.
 */
#include "core/widgets/SettingsPanels.h"

namespace soramiru {
namespace {
std::vector<SettingsPanelEntry> &entries()
{
    static std::vector<SettingsPanelEntry> list;
    return list;
}
}  // namespace

void addSettingsPanel(SettingsPanelEntry entry)
{
    for (const auto &e : entries())
        if (e.caption == entry.caption)
            return;
    entries().push_back(std::move(entry));
}

const std::vector<SettingsPanelEntry> &settingsPanels()
{
    return entries();
}

}  // namespace soramiru
