/*
 * Shows the lookup settings as a form and writes them back. One table, kSettings, drives building,
 * checking and saving, so a new text setting needs only a row there. Each edit field carries its
 * setting's name as object name, which is how store() finds it again through edit(). The access
 * key is handled apart from the table, because it goes to its own file and is not shown.
 */
#include "lookup/LookupSettingsPanel.h"

#include "core/schema/AppConfig.h"
#include "lookup/LookupSettings.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QUrl>

namespace soramiru::lookup {
namespace {

// Holds references, so the strings named in kSettings must live as long as the table; they are
// namespace-scope constants.
struct Setting {
    const QString &name;
    const QString &fallback;
    const char16_t *label;
};

// The application id is each school's own: none is shipped.
const QString kNoDefault;

const Setting kSettings[] = {
    {kNdlSearchUrl, kDefaultNdlSearchUrl, u"NDLサーチ"},
    {kNdlOaiRepository, kDefaultNdlOaiRepository, u"NDL OAIリポジトリ名"},
    {kNdlJsonUrl, kDefaultNdlJsonUrl, u"NDL（旧サービス）"},
    {kRakutenUrl, kDefaultRakutenUrl, u"楽天ブックス"},
    {kRakutenApplicationId, kNoDefault, u"楽天アプリID"},
    {kMarcDatabase, kDefaultMarcDatabase, u"MARCデータベース"},
};

// The settings that store() checks as web addresses; the others are taken as free text.
bool isAddress(const QString &name)
{
    return name == kNdlSearchUrl || name == kNdlJsonUrl || name == kRakutenUrl;
}

}  // namespace

LookupSettingsPanel::LookupSettingsPanel(TDM &dm, const QString &accessKeyFile, QWidget *parent)
    : SettingsPanel(parent), dm_(dm), accessKeyFile_(accessKeyFile)
{
    auto *form = new QFormLayout(this);
    for (const Setting &s : kSettings) {
        auto *e = new QLineEdit(this);
        e->setObjectName(s.name);
        e->setMinimumWidth(320);
        e->setText(appconfig::get(dm_.settings(), s.name, s.fallback));
        form->addRow(QString::fromUtf16(s.label), e);
    }
    auto *key = new QLineEdit(this);
    key->setObjectName(QStringLiteral("rakutenAccessKey"));
    key->setEchoMode(QLineEdit::Password);
    // Only tells whether a key exists. The field itself stays empty, which store() reads as "keep
    // the present key".
    key->setPlaceholderText(loadAccessKey(accessKeyFile_).isEmpty() ? QStringLiteral("未設定")
                                                                     : QStringLiteral("設定済み（変更するときだけ入力）"));
    form->addRow(QStringLiteral("楽天アクセスキー"), key);
}

// Returns null for a name that no field carries.
QLineEdit *LookupSettingsPanel::edit(const QString &name) const
{
    return findChild<QLineEdit *>(name);
}

QString LookupSettingsPanel::store()
{
    // Checks the addresses before the first write, so a bad one leaves the settings as they were.
    // An empty address is accepted.
    for (const Setting &s : kSettings) {
        const QString value = edit(s.name)->text().trimmed();
        if (isAddress(s.name) && !value.isEmpty()) {
            const QUrl url(value);
            if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
                return QStringLiteral("%1 は http:// または https:// で始まるアドレスにしてください。").arg(QString::fromUtf16(s.label));
        }
    }
    for (const Setting &s : kSettings)
        appconfig::set(dm_.settings(), s.name, edit(s.name)->text().trimmed());
    const QString key = edit(QStringLiteral("rakutenAccessKey"))->text();
    if (!key.isEmpty() && !saveAccessKey(accessKeyFile_, key))
        return QStringLiteral("アクセスキーを保存できませんでした。");
    return {};
}

void registerLookupSettingsPanel()
{
    // The key file's path is worked out when the panel is made, not at registration.
    addSettingsPanel({QStringLiteral("オンライン検索の設定"), [](TDM &dm, QWidget *parent) -> SettingsPanel * {
                          return new LookupSettingsPanel(dm, defaultAccessKeyFile(), parent);
                      }});
}

}  // namespace soramiru::lookup
