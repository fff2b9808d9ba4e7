#pragma once
// soramiru opac [--workdir DIR] [--port N] [--bind ADDRESS]: serves the
// pupils' catalogue of a working folder until stopped. It listens on every
// address by default (tablets reach it over the school LAN) and prints the
// addresses a teacher types into them.

#include <QStringList>
#include <QTextStream>

namespace soramiru::opac {

inline constexpr quint16 kDefaultPort = 8080;

QString opacUsage();
// Runs the event loop of the application object the caller made.
int opacCommand(const QStringList &args, QTextStream &out, QTextStream &err);

}  // namespace soramiru::opac
