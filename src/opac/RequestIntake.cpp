#include "opac/RequestIntake.h"

#include "circulation/Codes.h"
#include "core/db/TableOps.h"
#include "core/loans/RequestStore.h"
#include "core/schema/AppConfig.h"
#include "core/schema/Schema.h"
#include "opac/CatalogueQuery.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace soramiru::opac {

namespace {
const QString kEnabled = QStringLiteral("OpacRequestsEnabled");
const QString kLimit = QStringLiteral("OpacRequestLimit");
}  // namespace

RequestSettings RequestSettings::read(Database &settings)
{
    RequestSettings s;
    s.enabled = appconfig::get(settings, kEnabled, QStringLiteral("1")) != u"0";
    bool ok = false;
    const int limit = appconfig::get(settings, kLimit).toInt(&ok);
    if (ok && limit >= 1 && limit <= 99)
        s.limit = limit;
    return s;
}

void RequestSettings::write(Database &settings) const
{
    appconfig::set(settings, kEnabled, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    appconfig::set(settings, kLimit, QString::number(limit));
}

RequestIntake::RequestIntake(Database &writer, CatalogueQuery &query, RequestSettings settings,
                             std::function<QDateTime()> now)
    : writer_(writer), query_(query), settings_(settings),
      now_(now ? std::move(now) : std::function<QDateTime()>(&QDateTime::currentDateTime))
{
    // Data the desk has not opened since this table came: the one table
    // this connection may make.
    tables::createIfMissing(writer_, schema::yoyakuReq());
}

QString RequestIntake::takenMessage()
{
    return QStringLiteral("リクエストを おくりました。としょしつの 先生が たしかめるね。");
}

QString RequestIntake::overLimitMessage(int limit)
{
    return QStringLiteral("この カードの リクエストは もう %1こ まっています。先生が たしかめるまで まってね。").arg(limit);
}

QString RequestIntake::offMessage()
{
    return QStringLiteral("いまは リクエストが できません。としょしつで 先生に いってね。");
}

QString RequestIntake::badCardMessage()
{
    return QStringLiteral("カードの ばんごうを もういちど たしかめてね。");
}

std::optional<QString> RequestIntake::codeOf(const QString &cardNo)
{
    // Only digits: no spaces, signs or letters slip past into the number.
    if (cardNo.isEmpty() || !std::all_of(cardNo.begin(), cardNo.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const circulation::PatronCode code = circulation::normalisePatron(cardNo);
    if (code.kind != circulation::PatronCode::Operational && code.kind != circulation::PatronCode::Fixed)
        return std::nullopt;
    return code.digits;
}

RequestIntake::Answer RequestIntake::submit(const QByteArray &body)
{
    if (!settings_.enabled)
        return {403, offMessage()};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {400, QStringLiteral("おくられた データが よめません。")};
    const QJsonObject o = doc.object();
    const QJsonValue book = o.value(QStringLiteral("book"));
    const QJsonValue card = o.value(QStringLiteral("card"));
    if (o.size() != 2 || !book.isDouble() || !card.isString())
        return {400, QStringLiteral("おくられた データが よめません。")};
    const double id = book.toDouble();
    if (id < 1 || id > 999999999 || id != double(qint64(id)) || !query_.book(qint64(id)))
        return {404, QStringLiteral("その 本は みつかりません。")};
    // Wide digits from a kana keyboard are the same digits.
    const QString typed = card.toString().trimmed().normalized(QString::NormalizationForm_KC);
    const auto code = codeOf(typed);
    if (!code)
        return {400, badCardMessage()};
    // The limit counts by the code alone, whoever it belongs to: a number
    // nobody has fills up just as a pupil's does, so neither this answer
    // nor the plain one tells which numbers exist.
    switch (RequestStore(writer_).add(qint64(id), typed, *code, settings_.limit, now_())) {
    case RequestStore::Added::OverLimit: return {409, overLimitMessage(settings_.limit)};
    case RequestStore::Added::Stored:
    case RequestStore::Added::AlreadyWaiting: break;
    }
    return {200, takenMessage(), true};
}

}  // namespace soramiru::opac
