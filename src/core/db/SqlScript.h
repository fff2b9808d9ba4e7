#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace soramiru::sqlscript {

// Splits a script at ";" outside quotes and comments; drops comments and empty statements.
QStringList split(const QString &script);
// Names of the ":NAME" parameters a statement uses (outside quotes), without the colon.
QSet<QString> parameterNames(const QString &statement);

}  // namespace soramiru::sqlscript
