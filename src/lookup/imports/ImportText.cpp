/*
 * Checks and converts the values of a file line, shares per-line work out among threads, and words
 * the messages for changed values, skipped lines and refused writes. The converters answer nullopt
 * instead of throwing, so the caller decides whether a value is emptied, replaced or reported.
 * unfitCharacter sets the rule for text; withUnfitReplaced and its reason start from it and must
 * go on agreeing with it. No function keeps state between calls; bookNumbers reads the database,
 * and fitToBook changes the row and review it is given.
 */
#include "lookup/imports/ImportText.h"

#include "core/db/Query.h"
#include "core/schema/Schema.h"
#include "core/text/Cp932.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#include <string>

namespace soramiru::imports {

QString unfitCharacter(QStringView text)
{
    // Only the first offending character is reported, though the text may hold more.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
            return QStringLiteral("読み込めない制御文字（%1）があります。").arg(c.unicode(), 2, 16, QChar(u'0'));
        if (c.unicode() == 0x7F || !cp932::isRepresentable(c.unicode())) {
            // Half a surrogate pair is no character by itself, and the replacement mark no longer
            // tells what stood there, so neither is quoted in the message.
            if (c.isSurrogate() || c == QChar::ReplacementCharacter)
                return QStringLiteral("Shift-JIS で表せない文字があります。");
            return QStringLiteral("Shift-JIS で表せない文字「%1」があります。").arg(c);
        }
    }
    return {};
}

namespace {

// The rule of unfitCharacter for a whole code point. The test against 0xFFFF must come before the
// cast, which would cut U+1F600 down to 0xF600 and look up a different character.
bool unfit(char32_t c)
{
    if (c < 0x20)
        return c != u'\t' && c != u'\r' && c != u'\n';
    return c == 0x7F || c > 0xFFFF || !cp932::isRepresentable(static_cast<char16_t>(c));
}

}  // namespace

std::optional<QString> withUnfitReplaced(const QString &text)
{
    if (unfitCharacter(text).isEmpty())
        return std::nullopt;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        } else if (c.isSurrogate()) {
            code = 0x110000;  // a lone half of a pair: no character at all
        }
        // A joined pair lies above 0xFFFF and so becomes one mark; c, which would be just its
        // first half, is appended only for a character of a single unit.
        if (unfit(code))
            out += u'〓';
        else
            out += c;
    }
    return out;
}

QString unfitReplacedReason(const QString &text)
{
    return unfitCharacter(text) + QStringLiteral("その文字を「〓」にして読み込みます。");
}

std::optional<qint64> classTens(double n)
{
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(n >= 0 && n < 1000))
        return std::nullopt;
    // The cast drops the fraction after the division: 59.9 gives 5.99, then 5, then 50.
    return static_cast<qint64>(n / 10) * 10;
}

QString classOutOfRangeReason()
{
    return QStringLiteral("分類が NDC の番号（0〜999）の範囲にありません。");
}

std::optional<QString> storedIsbn(const QString &text)
{
    QString s = text;
    s.remove(u'-').remove(u' ').remove(u'　');
    auto digits = [&s](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (s[i] < u'0' || s[i] > u'9')
                return false;
        return true;
    };
    // Both forms end as twelve digits: 0-306-40615-2 and 978-0-306-40615-7 each give 978030640615.
    // The last place is checked for its form only, then dropped.
    if (s.size() == 10 && digits(0, 9) && (digits(9, 10) || s[9] == u'X' || s[9] == u'x'))
        return QStringLiteral("978") + s.left(9);
    if (s.size() == 13 && digits(0, 13) && s.startsWith(QLatin1String("97")) && (s[2] == u'8' || s[2] == u'9'))
        return s.left(12);
    return std::nullopt;
}

std::optional<double> decimalNumber(const QString &text, bool allowCommas)
{
    // By hand rather than a pattern and the locale's conversion: every line
    // of an import has a price and a class.
    const QString trimmed = text.trimmed();
    std::string digits;
    digits.reserve(std::size_t(trimmed.size()));
    // before and after record digits on either side of the point, so "5." and ".5" pass while "."
    // or a lone sign does not. A sign is taken only ahead of digits and point.
    bool before = false, after = false, point = false, sign = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c >= u'0' && c <= u'9') {
            (point ? after : before) = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else if ((c == u'+' || c == u'-') && !sign && !before && !point) {
            sign = true;
            // from_chars reads a leading minus but refuses a plus, so the plus is left out of the
            // digits.
            if (c == u'+')
                continue;
        } else if (c == u',' && allowCommas) {
            continue;
        } else {
            return std::nullopt;
        }
        digits.push_back(char(c));
    }
    if (!before && !after)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must have been read, and a value too large for a double is refused as well.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

QSet<qint64> bookNumbers(Database &db)
{
    QSet<qint64> out;
    Query q(db, QStringLiteral("SELECT BOOK_ID FROM BOOK"));
    q.exec();
    while (q.next())
        out.insert(q.value(0).toLongLong());
    return out;
}

void fitToBook(BookRow &row, int line, tableio::ImportReview &review)
{
    // Only values are replaced, no key is added or removed, so the iterator stays good through the
    // loop.
    for (auto it = row.begin(); it != row.end(); ++it) {
        const FieldDef *f = schema::bookField(it.key());
        if (!f || f->type != FieldType::Text || f->size <= 0 || it.value().typeId() != QMetaType::QString)
            continue;
        const QString text = it.value().toString();
        // No UTF-16 unit takes more than two bytes: a text that short fits uncounted.
        if (text.size() * 2 <= f->size || cp932::byteLength(text) <= f->size)
            continue;
        review.change(line, f->name, text, QStringLiteral("%1 バイトを超えるので切り詰めます。").arg(f->size));
        it.value() = cp932::truncateToBytes(text, f->size);
    }
}

void forEachInParallel(std::size_t count, const std::function<void(std::size_t)> &work)
{
    constexpr std::size_t kBlock = 512;
    std::atomic<std::size_t> nextBlock{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto worker = [&] {
        try {
            for (;;) {
                // Each thread claims a block by moving the shared counter on, so no index is
                // worked twice. With 2,100 items the fifth block starts at 2,048 and ends at the
                // count.
                const std::size_t from = nextBlock.fetch_add(kBlock);
                if (from >= count)
                    return;
                for (std::size_t i = from; i < std::min(from + kBlock, count); ++i)
                    work(i);
            }
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            // Blocks already claimed are still worked to their end, unless they fail too; only the
            // first exception is kept.
            nextBlock = count;  // the others stop at their next block
        }
    };
    // A short file is not worth a thread.
    const int helpers = count < 4 * kBlock ? 0 : std::clamp(QThread::idealThreadCount(), 1, 8) - 1;
    std::vector<std::thread> threads;
    // Below 2,048 items there are no helpers; above that at most seven, which with the calling
    // thread makes eight.
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(worker);
    worker();
    for (std::thread &t : threads)
        t.join();
    // All helpers have been joined, so failure can be read without the lock.
    if (failure)
        std::rethrow_exception(failure);
}

QString catalogueChangedMessage()
{
    return QStringLiteral("確認の後に図書の台帳が変わったので、読み込みませんでした。もう一度読み込んで確認してください。");
}

QString notWrittenMessage(const QString &engineError)
{
    return QStringLiteral("図書を登録できなかったので、このファイルの図書は一冊も登録していません。\n") + engineError;
}

QString lineList(const QList<int> &lines)
{
    constexpr int kShown = 12;
    QStringList shown;
    for (int i = 0; i < lines.size() && i < kShown; ++i)
        shown << QString::number(lines[i]);
    QString out = shown.join(QStringLiteral(", "));
    // Fifteen lines show the first twelve and then " ほか 3 行".
    if (lines.size() > kShown)
        out += QStringLiteral(" ほか %1 行").arg(lines.size() - kShown);
    return out;
}

}  // namespace soramiru::imports
