/*
 * Turns typed text into the value, the shown form and the bounded form of an input control, by its
 * edit type. Text first passes through converted, which applies the exit mode and the right trim.
 * normalised then shapes it by type with usingText, and exitText derives the plain value that
 * bounded compares with the stored bounds. displayText joins these for an unfocused control. Type,
 * usingText and maxLength are shared by nearly all of these steps, so set the type and its picture
 * before the bounds, which are stored in the form those give at that moment.
 */
#include "core/text/LibEditValue.h"

#include "core/text/Cp932.h"
#include "core/text/Dates.h"
#include "core/text/KanaWidth.h"
#include "core/text/LibEditFormats.h"
#include "core/text/SjisText.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace soramiru::libedit {
namespace {

// The largest magnitude numberText takes when fallback is on. The comparison is strict, so exactly
// 500000000000 still passes.
constexpr long double kLargestNumber = 500000000000.0L;

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The number a text holds by extractNumber; signless drops every "-".
long double numberOf(QStringView text, bool signless)
{
    QString n = extractNumber(text);
    if (signless)
        n.remove(u'-');
    const QByteArray bytes = n.toLatin1();
    long double value = 0;
    // from_chars reads the longest valid start of the bytes and ignores the locale. Text without a
    // number gives an error and counts as 0, while an out-of-range result becomes infinity, which
    // the isfinite test in numberText catches.
    const auto [ptr, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range)
        return HUGE_VALL;
    return ec == std::errc() ? value : 0;
}

// The digit mask of a time read as a time of day.
bool isTimeOfDay(const QString &text)
{
    // Expects text already put through the mask. One to three parts are accepted, and an empty
    // text splits into one empty part and so fails.
    const QStringList parts = text.split(u':');
    if (parts.size() > 3)
        return false;
    const int limits[] = {23, 59, 59};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &p = parts[i];
        if (p.isEmpty() || !std::all_of(p.cbegin(), p.cend(), isDigit) || p.toInt() > limits[i])
            return false;
    }
    return true;
}

DateKind dateKind(EditType type)
{
    return type == EditType::Dayin ? DateKind::Western : DateKind::Era;
}

void keepLast(QString &text, int maxLength)
{
    // Keeps the tail, so an overlong number or code loses its leading characters: "123456" with a
    // maxLength of 4 becomes "3456". A maxLength of 0 means no limit, here and in keepFirst.
    if (maxLength > 0 && text.size() > maxLength)
        text = text.right(maxLength);
}

void keepFirst(QString &text, int maxLength)
{
    if (maxLength > 0 && text.size() > maxLength)
        text.truncate(maxLength);
}

}  // namespace

QString defaultUsingText(EditType type)
{
    switch (type) {
    case EditType::Strin:
        return {};
    case EditType::Numin:
        return QStringLiteral("###,###,###,###,##0.####");
    case EditType::NuminNo:
        return QStringLiteral("00000000");
    case EditType::Dayin:
        return QStringLiteral("yyyy/mm/dd");
    case EditType::DayinWa:
        return QStringLiteral("gg ee/mm/dd");
    case EditType::DayinBi:
        return QStringLiteral(u"gg ee\"年\" mm\"月\" dd\"日\"");
    case EditType::StrinNo:
    case EditType::Codein:
        return QStringLiteral("000-000-000");
    case EditType::Timein:
    case EditType::TimeinH:
        return QStringLiteral("00:00:00");
    }
    return {};
}

bool isDateType(EditType type)
{
    return type == EditType::Dayin || type == EditType::DayinWa || type == EditType::DayinBi;
}

bool isTimeType(EditType type)
{
    return type == EditType::Timein || type == EditType::TimeinH;
}

bool comparesAsNumber(EditType type)
{
    return type == EditType::Numin || type == EditType::NuminNo || type == EditType::StrinNo || type == EditType::Codein
           || isTimeType(type);
}

bool overwritesOnEntering(EditType type)
{
    return type != EditType::Strin && type != EditType::Numin;
}

int maxLengthFor(EditType type, QStringView usingText)
{
    // "yyyy/mm/dd" is 10 bytes, so Dayin gets 15. An empty picture, as Strin starts with, gives 0,
    // which the trimming code reads as unlimited.
    return static_cast<int>(cp932::byteLength(usingText)) + (isDateType(type) ? 5 : 0);
}

CharVerdict filterChar(EditType type, QStringView usingText, QChar ch, qsizetype caretBytes, int lengthLimit)
{
    // Control characters such as Backspace and Enter are not text and must pass whatever the type.
    if (ch.unicode() < 0x20)
        return CharVerdict::Accept;
    // Punctuation is typed only where the picture itself holds it: "." is refused in a NuminNo
    // with "00000000".
    const auto onlyIfUsed = [&](QChar c) {
        return usingText.contains(c) ? CharVerdict::Accept : CharVerdict::RefuseWithBeep;
    };
    switch (type) {
    case EditType::Strin:
        return lengthLimit > 0 && caretBytes >= lengthLimit ? CharVerdict::RefuseSilently : CharVerdict::Accept;
    case EditType::Numin:
        if (isDigit(ch) || ch == u'-')
            return CharVerdict::Accept;
        if (ch == u',' || ch == u'.' || ch == u'\\')
            return onlyIfUsed(ch);
        if (ch == u'¥')  // the yen key of a Japanese keyboard
            return onlyIfUsed(u'\\');
        return CharVerdict::RefuseWithBeep;
    case EditType::NuminNo:
    case EditType::StrinNo:
    case EditType::Codein:
        if (isDigit(ch))
            return CharVerdict::Accept;
        if (ch == u'-' || ch == u'.')
            return onlyIfUsed(ch);
        return CharVerdict::RefuseWithBeep;
    case EditType::Dayin:
    case EditType::DayinWa:
    case EditType::DayinBi: {
        static const QString accepted = QStringLiteral(u" -/0123456789,.MTSHRmtshrＭＴＳＨＲｍｔｓｈｒ明治大正昭和平成令");
        return accepted.contains(ch) ? CharVerdict::Accept : CharVerdict::RefuseWithBeep;
    }
    case EditType::Timein:
    case EditType::TimeinH:
        if (isDigit(ch))
            return CharVerdict::Accept;
        if (ch == u':')
            return onlyIfUsed(ch);
        return CharVerdict::RefuseWithBeep;
    }
    return CharVerdict::RefuseWithBeep;
}

void LibEditValue::setType(EditType t)
{
    // The type must be set first, because setUsingText computes maxLength from it. This replaces
    // any maxLength set before.
    type = t;
    setUsingText(defaultUsingText(t));
}

void LibEditValue::setUsingText(const QString &text)
{
    usingText = text;
    maxLength = maxLengthFor(type, text);
}

QString LibEditValue::converted(const QString &text) const
{
    switch (exitMode) {
    case ExitMode::None:
        return trimSpaces(text, u"R");
    case ExitMode::Zenkaku:
        return trimSpaces(hanToZen(text, WidthMode::All), u"R");
    case ExitMode::Hankaku: {
        // ゔ and ヴ lie outside the plain mapping; a reading that lost them
        // would no longer sound like the title (ヴェルヌ as ｪﾙﾇ).
        QString kana = hiraToKata(text);
        kana.replace(u'ゔ', u'ヴ');
        // The order matters: removeDoubleBytes drops what is still double-byte, so kana must
        // already be half width. "ゔぇ漢" becomes "ヴェ漢", then "ｳﾞｪ漢", then "ｳﾞｪ".
        return trimSpaces(removeDoubleBytes(toHalfWidth(kana)), u"R");
    }
    }
    return text;
}

Outcome LibEditValue::numberText(const QString &text, bool fallback) const
{
    const long double value = numberOf(text, type == EditType::NuminNo);
    QString out = formatNumber(value, usingText);
    // A picture without a "0" before the point can give ".5" or "-.5"; these become "0.5" and
    // "-0.5".
    if (out.startsWith(u'.'))
        out.prepend(u'0');
    else if (out.startsWith(QLatin1String("-.")))
        out.insert(1, u'0');
    // A number too large to hold gives way to the value from when the control was entered. The
    // inner call passes false, so an enterText that is itself too large is formatted as it is
    // instead of recursing without end.
    if (fallback && (out.contains(u'E') || !std::isfinite(value) || std::fabs(value) > kLargestNumber)) {
        Outcome previous = numberText(enterText, false);
        previous.beep = checkBeep;
        return previous;
    }
    return {out};
}

Outcome LibEditValue::normalised(const QString &text) const
{
    const QString t = converted(text);
    switch (type) {
    case EditType::Strin: {
        // An explicit lengthLimit wins over maxLength. Both count CP932 bytes here, so a kanji
        // uses two.
        const int limit = lengthLimit == 0 ? maxLength : lengthLimit;
        if (limit > 0 && cp932::byteLength(t) >= limit)
            return {cp932::truncateToBytes(t, limit)};
        return {t};
    }
    case EditType::Numin:
    case EditType::NuminNo: {
        Outcome out = numberText(t, true);
        keepLast(out.text, maxLength);
        return out;
    }
    case EditType::Codein: {
        QString out = applyDigitMask(t, usingText);
        keepLast(out, maxLength);
        return {out};
    }
    case EditType::StrinNo: {
        QString out;
        // Zero or empty input leaves only blanks and separators: with "000-000-000" every "0"
        // turns into a blank, and the loop below then chops the whole text away.
        if (numberOf(t, true) == 0)
            out = formatNumber(0, usingText).replace(u'0', u' ');
        else
            out = applyDigitMask(t, usingText);
        while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'.' || out.back() == u'-'))
            out.chop(1);
        keepFirst(out, maxLength);
        return {out};
    }
    case EditType::Timein:
    case EditType::TimeinH: {
        QString source = t;
        bool beep = false;
        // Only Timein is held to a time of day. "2530" is masked to "25:30:00", so Timein returns
        // to enterText, while TimeinH keeps 25 hours.
        if (type == EditType::Timein && !isTimeOfDay(applyDigitMask(t, usingText))) {
            beep = checkBeep;
            source = enterText;
        }
        // A zero time is held as empty text, so "00:00:00" shows nothing.
        QString out = numberOf(source, false) == 0 ? QString() : applyDigitMask(source, usingText);
        keepFirst(out, maxLength);
        return {out, beep};
    }
    case EditType::Dayin:
    case EditType::DayinWa:
    case EditType::DayinBi: {
        // Short forms are completed from today(), so the same typed text can give another date on
        // another day. A year outside the supported range gives empty text.
        const TypedDate d = parseTypedDate(t, dateKind(type), today());
        const bool beep = d.corrected && checkBeep;
        if (!d.date)
            return {QString(), beep};
        return {fixShowa64(formatDate(*d.date, usingText), usingText), beep};
    }
    }
    return {t};
}

QString LibEditValue::exitText(const QString &text) const
{
    switch (type) {
    case EditType::Numin:
    case EditType::NuminNo:
    case EditType::Codein: {
        // The value is read back from the normalised text, so it carries the picture's rounding
        // and any fallback to enterText: 1234.56789 in a default Numin gives 1234.5679.
        const long double value = numberOf(normalised(text).text, false);
        QString out = extractNumber(formatNumber(value, usingText));
        if (type != EditType::Numin)
            out.remove(u'-');
        return out;
    }
    case EditType::Dayin:
    case EditType::DayinWa:
    case EditType::DayinBi: {
        const TypedDate d = parseTypedDate(converted(text), dateKind(type), today());
        // In Qt's format "MM" is the month and "mm" the minutes, unlike in usingText. The
        // zero-padded form also lets below compare dates as plain text.
        return d.date ? d.date->toString(QStringLiteral("yyyy/MM/dd")) : QString();
    }
    default:
        return normalised(text).text;
    }
}

QString LibEditValue::boundForm(const QString &text) const
{
    // Empty must stay empty, since it stands for no bound; formatting it as a Numin would give a
    // bound of 0.
    if (text.isEmpty())
        return {};
    return isDateType(type) ? exitText(text) : normalised(text).text;
}

void LibEditValue::setMinChk(const QString &text)
{
    minChk_ = boundForm(text);
}

void LibEditValue::setMaxChk(const QString &text)
{
    maxChk_ = boundForm(text);
}

bool LibEditValue::below(const QString &a, const QString &b) const
{
    if (comparesAsNumber(type)) {
        const bool signless = type != EditType::Numin;
        return numberOf(a, signless) < numberOf(b, signless);
    }
    return a < b;
}

Outcome LibEditValue::bounded(const QString &text) const
{
    if (minChk_.isEmpty() && maxChk_.isEmpty())
        return {text};
    QString low = minChk_;
    QString high = maxChk_;
    bool beep = false;
    if (!low.isEmpty() && !high.isEmpty() && below(high, low)) {
        // Only the local copies are swapped, so the stored bounds stay as given and every call
        // reports the beep again.
        std::swap(low, high);
        beep = checkBeep;
    }
    const QString value = exitText(text);
    // Both tests are strict, so a value equal to a bound is kept. With bounds 10 and 20, 5 gives
    // 10, 25 gives 20, and 20 stays. An empty date sorts before every date and so takes the lower
    // bound.
    if (!low.isEmpty() && below(value, low))
        return {low, beep};
    if (!high.isEmpty() && below(high, value))
        return {high, beep};
    return {text, beep};
}

QString LibEditValue::displayText(const QString &text) const
{
    // Bounding comes first because a date bound returns as "yyyy/mm/dd" and still needs the
    // control's own format: "2006/01/15" in a DayinWa becomes "平成 18/01/15".
    return normalised(bounded(text).text).text;
}

}  // namespace soramiru::libedit
