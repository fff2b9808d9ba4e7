#pragma once
// How GoogleTest prints the values of failed comparisons: texts as text
// ("ぐりとぐら"), not as the bytes of the object. Every test source gets this
// header ahead of its own includes (the build forces it in), so each value
// prints the same way in every test.

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>
#include <ostream>

void PrintTo(const QString &text, std::ostream *out);
void PrintTo(QStringView text, std::ostream *out);
void PrintTo(QChar c, std::ostream *out);
void PrintTo(const QByteArray &bytes, std::ostream *out);
void PrintTo(const QDate &date, std::ostream *out);
void PrintTo(const QDateTime &moment, std::ostream *out);
void PrintTo(const QVariant &value, std::ostream *out);
