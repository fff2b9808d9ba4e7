/*
 * Shows the catalogue's settings with the addresses they lead to and the state of the running
 * service, and applies them when stored. Every change of a field, and every outcome the service
 * reports, goes through showAddresses(), which works from the fields as they stand. store() checks
 * the same values, writes them and then stops, starts or leaves alone the service, which may be
 * null.
 */
#include "opac/OpacSettingsPanel.h"

#include "core/AppError.h"
#include "core/startup/TDM.h"
#include "opac/OpacQrSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>

namespace soramiru::opac {

OpacSettingsPanel::OpacSettingsPanel(TDM &dm, OpacService *service, Prompter &prompter, QWidget *parent)
    : SettingsPanel(parent), dm_(dm), service_(service), prompter_(prompter)
{
    const Settings s = loadSettings(dm_.settings());
    auto *form = new QFormLayout(this);
    enabled_ = new QCheckBox(QStringLiteral("ソラミルを始めるとき、校内OPACもいっしょに始める"), this);
    enabled_->setAccessibleName(QStringLiteral("校内OPAC"));
    enabled_->setChecked(s.enabled);
    form->addRow(enabled_);
    port_ = new QSpinBox(this);
    port_->setRange(1, 65535);
    port_->setValue(s.port);
    port_->setAccessibleName(QStringLiteral("ポート番号"));
    form->addRow(QStringLiteral("ポート番号"), port_);
    address_ = new QComboBox(this);
    address_->setEditable(true);
    address_->setAccessibleName(QStringLiteral("待ち受けるアドレス"));
    address_->addItem(QStringLiteral("0.0.0.0"));
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            address_->addItem(a.toString());
    // The box is editable, so a stored address this computer no longer has still appears, though
    // it is missing from the list.
    address_->setCurrentText(s.address);
    address_->setMinimumWidth(200);
    form->addRow(QStringLiteral("待ち受けるアドレス"), address_);
    auto *any = new QLabel(QStringLiteral("0.0.0.0 は、このパソコンのすべてのアドレスです（ふつうはこのままにします）。"), this);
    any->setWordWrap(true);
    form->addRow(QString(), any);

    addresses_ = new QLabel(this);
    addresses_->setAccessibleName(QStringLiteral("タブレットで開くアドレス"));
    addresses_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont big = addresses_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    addresses_->setFont(big);
    form->addRow(QStringLiteral("タブレットで開くアドレス"), addresses_);
    state_ = new QLabel(this);
    state_->setAccessibleName(QStringLiteral("校内OPACの状態"));
    state_->setWordWrap(true);
    form->addRow(QStringLiteral("いまの状態"), state_);

    auto *print = new QPushButton(QStringLiteral("QRコードを印刷"), this);
    print->setAutoDefault(false);
    form->addRow(QString(), print);
    connect(print, &QPushButton::clicked, this, [this] {
        // Prints what the label shows, including values not stored yet; an empty label gives an
        // empty list.
        const QString label = addresses_->text();
        showQrSheet(label.split(u'\n', Qt::SkipEmptyParts), prompter_, this);
    });
    auto *hint = new QLabel(QStringLiteral("タブレットとこのパソコンが同じ校内ネットワークにあるときに使えます。"
                                           "はじめて始めるとき、Windows のファイアウォールが許可をたずねたら、"
                                           "「プライベート ネットワーク」を許可してください。"),
                            this);
    hint->setWordWrap(true);
    form->addRow(hint);

    // Connected after the fields are filled and the labels exist, because showAddresses() uses all
    // of them; the call at the end draws the first state.
    connect(port_, &QSpinBox::valueChanged, this, &OpacSettingsPanel::showAddresses);
    connect(address_, &QComboBox::currentTextChanged, this, &OpacSettingsPanel::showAddresses);
    connect(enabled_, &QCheckBox::toggled, this, &OpacSettingsPanel::showAddresses);
    if (service_)
        connect(service_, &OpacService::ready, this, &OpacSettingsPanel::showAddresses);
    showAddresses();
}

Settings OpacSettingsPanel::shown() const
{
    Settings s;
    s.enabled = enabled_->isChecked();
    s.port = port_->value();
    // Trimmed as loadSettings() does, or a stray space would count as a change in store().
    s.address = address_->currentText().trimmed();
    return s;
}

// The addresses follow the fields and the state follows the service. With the service on 8080 and
// 8081 typed, the label shows 8081 while the state still says it is running.
void OpacSettingsPanel::showAddresses()
{
    const Settings s = shown();
    QHostAddress bind;
    const bool running = service_ && service_->isRunning();
    if (running && service_->last().port == s.port && bind.setAddress(s.address)
        && service_->last().addresses == addressesToType(bind, quint16(s.port)))
        addresses_->setText(service_->last().addresses.join(u'\n'));
    else if (bind.setAddress(s.address))
        addresses_->setText(addressesToType(bind, quint16(s.port)).join(u'\n'));
    else
        addresses_->clear();
    // Between a start and its report isRunning() is false and the problem empty, so the state
    // reads as stopped until ready() arrives.
    if (running)
        state_->setText(QStringLiteral("動いています。"));
    else if (service_ && !service_->last().problem.isEmpty())
        state_->setText(service_->last().problem);
    else
        state_->setText(QStringLiteral("止まっています。"));
}

// A text returned means the values were refused and nothing was written; an empty one means they
// were stored.
QString OpacSettingsPanel::store()
{
    const Settings s = shown();
    if (const QString problem = settingsProblem(s); !problem.isEmpty())
        return problem;
    // Compared before storing, since afterwards both sides would be equal.
    const bool changed = !(loadSettings(dm_.settings()) == s);
    storeSettings(dm_.settings(), s);
    if (!service_)
        return {};
    if (!s.enabled)
        service_->stop();
    else if ((changed || !service_->isRunning()) && dm_.hasData())
        startWithProgram(*service_, dm_, prompter_);
    return {};
}

void registerOpacSettingsPanel(OpacService *service, Prompter &prompter)
{
    static bool done = false;
    // Later calls do nothing, even with another service or prompter. The first pair is captured
    // for every panel made afterwards, so both must outlive the panels.
    if (done)
        return;
    done = true;
    addSettingsPanel({OpacSettingsPanel::caption(), [service, &prompter](TDM &dm, QWidget *parent) {
                          return new OpacSettingsPanel(dm, service, prompter, parent);
                      }});
}

}  // namespace soramiru::opac
