#pragma once
// 初期設定 → 「校内OPACの設定」: whether the program serves the pupils'
// catalogue while it runs, on which port and address. Kept in the settings
// database (AppConfig), so each desk PC decides for itself.

#include "core/db/Database.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace soramiru::opac {

struct Settings {
    bool enabled = false;
    int port = 8080;
    // 0.0.0.0: every address of this computer (the tablets reach any of them).
    QString address = QStringLiteral("0.0.0.0");

    bool operator==(const Settings &) const = default;
};

Settings loadSettings(Database &settings);
void storeSettings(Database &settings, const Settings &values);

// Empty when the values can be used; otherwise what to tell the user.
// own: this computer's addresses (the network interfaces' when not given).
QString settingsProblem(const Settings &values, const QList<QHostAddress> &own);
QString settingsProblem(const Settings &values);

// What a teacher types into a tablet: every address this computer has on a
// network, or the one it was told to listen on.
QStringList addressesToType(const QHostAddress &bound, quint16 port);

}  // namespace soramiru::opac
