// The lookups' settings panel of the settings window.

#include "support/FileAccess.h"
#include "support/RecordingPrompter.h"

#include "core/db/Query.h"
#include "core/schema/AppConfig.h"
#include "core/schema/MakeTable.h"
#include "lookup/LookupSettings.h"
#include "lookup/LookupSettingsPanel.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;

// Takes one panel through its starting values, a refused store and an accepted one. store()
// returns an empty value on success and something to show when it refuses.
TEST(LookupSettingsPanel, ShowsDefaultsRefusesNonWebAddressesAndKeepsTheKeyOutOfTheTable)
{
    QTemporaryDir dir;
    TDM dm;
    dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite"))));
    test::RecordingPrompter prompter;
    MakeTable(prompter).settingsStep(dm.settings());
    // The key file does not exist yet; the accepted store below has to write it.
    const QString keyFile = QDir(dir.path()).filePath(QStringLiteral("rakuten.key"));

    lookup::LookupSettingsPanel panel(dm, keyFile);
    EXPECT_EQ(panel.edit(lookup::kNdlSearchUrl)->text(), lookup::kDefaultNdlSearchUrl);
    EXPECT_EQ(panel.edit(lookup::kRakutenUrl)->text(), lookup::kDefaultRakutenUrl);
    EXPECT_EQ(panel.edit(QStringLiteral("rakutenAccessKey"))->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(panel.edit(lookup::kRakutenApplicationId)->text().isEmpty());  // no id is shipped

    panel.edit(lookup::kNdlSearchUrl)->setText(QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(panel.store().isEmpty());
    // The field showed the default address before the edit, yet the table has no value for it: the
    // default is not written there just by being shown.
    EXPECT_EQ(appconfig::get(dm.settings(), lookup::kNdlSearchUrl), QString());  // nothing stored

    // Plain http to a local address is accepted, so the refusal above is about the file scheme.
    panel.edit(lookup::kNdlSearchUrl)->setText(QStringLiteral("http://127.0.0.1:8080"));
    panel.edit(lookup::kRakutenApplicationId)->setText(QStringLiteral("app-1"));
    panel.edit(QStringLiteral("rakutenAccessKey"))->setText(QStringLiteral("k-secret"));
    EXPECT_TRUE(panel.store().isEmpty());
    // Reads back through load, which joins the table's values with the key from its file.
    const auto s = lookup::LookupSettings::load(dm.settings(), keyFile);
    EXPECT_EQ(s.ndlSearchUrl, QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(s.rakutenApplicationId, QStringLiteral("app-1"));
    EXPECT_EQ(s.rakutenAccessKey, QStringLiteral("k-secret"));
    // Goes through the values of all rows, whatever their names, so the key would be found under
    // an unexpected name too.
    Query all(dm.settings(), QStringLiteral("SELECT Value FROM AppConfig"));
    all.exec();
    while (all.next())
        EXPECT_FALSE(all.text(QStringLiteral("Value")).contains(u"k-secret"));
    // No answer under Wine, which keeps no access list of a file's own: there
    // the access key's own test is the one skipped, with that reason.
    if (const std::optional<bool> othersMayRead = test::othersMayRead(keyFile)) {
        EXPECT_FALSE(*othersMayRead);
    }
}
