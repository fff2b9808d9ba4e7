#pragma once
// What a failed statement tells the user: a Japanese sentence first that says
// what happened and what to do, then the engine's own words after a line
// break for whoever looks into it. A full disk is named as such.

#include <QSqlError>
#include <QString>

namespace soramiru {

QString engineMessage(const QSqlError &error);

}  // namespace soramiru
