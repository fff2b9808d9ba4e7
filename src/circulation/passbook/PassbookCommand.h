#pragma once
// soramiru print passbook (--patron NAME_ID | --class CLASS) [--from DATE]
//   [--from-start] [--no-pages] [--pdf FILE] [--workdir DIR]
// Prints the passbooks to a PDF file (or the preview without --pdf) and
// remembers the last line printed of each pupil.

#include <QStringList>
#include <QTextStream>

namespace soramiru::circulation {

QString passbookUsage();
// What is wrong with the arguments (the usage, or why the request cannot be
// printed), or an empty text: checked before any window system is needed.
QString passbookArgsError(const QStringList &args, int *status);
// args: what follows "print passbook". Needs a QGuiApplication (a
// QApplication without --pdf).
int passbookCommand(const QStringList &args, QTextStream &out, QTextStream &err);

}  // namespace soramiru::circulation
