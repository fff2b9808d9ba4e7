#pragma once
// soramiru print survey --year YYYY [--csv FILE] [--pdf FILE] [--workdir DIR]:
// the page 調査用の数値 of a working folder without windows, with the school
// kind and classes the window keeps: the board's CSV, the printed page as a
// PDF, or (with neither) its lines on standard output.

#include <QDate>
#include <QStringList>
#include <QTextStream>

namespace soramiru::ledgers::collection {

QString surveyUsage();
// args: those after "survey"; today: the day printed on the page and in the CSV.
// Needs an application object that can lay text out (QGuiApplication).
int surveyCommand(const QStringList &args, QTextStream &out, QTextStream &err,
                  const QDate &today = QDate::currentDate());

}  // namespace soramiru::ledgers::collection
