/*
 * Reads, writes and checks the catalogue's settings, and turns a listening address into the URLs
 * to type. Loading is lenient and replaces unusable values with the defaults, while
 * settingsProblem() is strict and is meant to run before the values are used or stored.
 */
#include "opac/OpacSettings.h"

#include "core/schema/AppConfig.h"

#include <QNetworkInterface>

namespace soramiru::opac {

namespace {
const QString kEnabled = QStringLiteral("OpacEnabled");
const QString kPort = QStringLiteral("OpacPort");
const QString kAddress = QStringLiteral("OpacAddress");
}  // namespace

Settings loadSettings(Database &settings)
{
    Settings s;
    s.enabled = appconfig::get(settings, kEnabled) == u"1";
    bool ok = false;
    const int port = appconfig::get(settings, kPort).toInt(&ok);
    // Text that is no number, or one out of range such as 0 or 70000, leaves the default 8080.
    if (ok && port >= 1 && port <= 65535)
        s.port = port;
    const QString address = appconfig::get(settings, kAddress).trimmed();
    if (!address.isEmpty())
        s.address = address;
    return s;
}

void storeSettings(Database &settings, const Settings &values)
{
    appconfig::set(settings, kEnabled, values.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    appconfig::set(settings, kPort, QString::number(values.port));
    appconfig::set(settings, kAddress, values.address.trimmed());
}

QString settingsProblem(const Settings &values, const QList<QHostAddress> &own)
{
    if (values.port < 1 || values.port > 65535)
        return QStringLiteral("校内OPACのポート番号は、1 から 65535 までの数にしてください。");
    const QString text = values.address.trimmed();
    QHostAddress address;
    // Only numeric addresses parse; a host name such as "localhost" is refused.
    if (text.isEmpty() || !address.setAddress(text))
        return QStringLiteral("校内OPACのアドレス「%1」は、IPアドレスではありません。\n"
                              "0.0.0.0（このパソコンのすべてのアドレス）か、このパソコンのIPアドレスを入れてください。")
            .arg(text);
    // The address must belong to this computer now, so one stored earlier is refused once the
    // network has given the computer another.
    if (address == QHostAddress(QHostAddress::AnyIPv4) || own.contains(address))
        return {};
    return QStringLiteral("校内OPACのアドレス「%1」は、このパソコンのアドレスではありません。\n"
                          "0.0.0.0（このパソコンのすべてのアドレス）か、このパソコンのIPアドレスを入れてください。")
        .arg(text);
}

QString settingsProblem(const Settings &values)
{
    return settingsProblem(values, QNetworkInterface::allAddresses());
}

QStringList addressesToType(const QHostAddress &bound, quint16 port)
{
    QList<QHostAddress> hosts;
    if (bound == QHostAddress(QHostAddress::Any) || bound == QHostAddress(QHostAddress::AnyIPv4)) {
        // Other devices cannot reach a loopback address, so it is left out.
        for (const QHostAddress &a : QNetworkInterface::allAddresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                hosts << a;
        // Without a network the page can still be opened on this computer itself.
        if (hosts.isEmpty())
            hosts << QHostAddress(QHostAddress::LocalHost);
    } else {
        hosts << bound;
    }
    QStringList out;
    for (const QHostAddress &h : hosts) {
        // Unbracketed, the colons of an IPv6 address would run into the one before the port.
        const QString host = h.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + h.toString() + u']' : h.toString();
        out << QStringLiteral("http://%1:%2/").arg(host).arg(port);
    }
    return out;
}

}  // namespace soramiru::opac
