/*
 * Looks up the standard number of books for a school kind and class count in a table read from a
 * data file. The file is parsed on the first call of standardBooks and kept for the rest of the
 * run, so later changes to it are not picked up. School kinds count from 1, while their names sit
 * in a list that counts from 0.
 */
#include "ledgers/collection/BookStandard.h"

#include "ledgers/collection/DataFiles.h"

#include <cmath>

namespace soramiru::ledgers::collection {

namespace {

struct Band {
    int kind, from, to;
    qint64 base, per;
    int offset;
};

const std::vector<Band> &bands()
{
    static const std::vector<Band> all = [] {
        std::vector<Band> out;
        for (const auto &r : readDataFile(QStringLiteral("standards.tsv")))
            if (r.size() >= 6)
                out.push_back({int(r[0]), int(r[1]), int(r[2]), qint64(std::llround(r[3])), qint64(std::llround(r[4])),
                               int(r[5])});
        return out;
    }();
    return all;
}

}  // namespace

QStringList schoolKindNames()
{
    return {QStringLiteral(u"小学校"),
            QStringLiteral(u"中学校"),
            QStringLiteral(u"特別支援学校 小学部（視覚障害）"),
            QStringLiteral(u"特別支援学校 小学部（視覚障害以外）"),
            QStringLiteral(u"特別支援学校 中学部（視覚障害）"),
            QStringLiteral(u"特別支援学校 中学部（視覚障害以外）")};
}

QString schoolKindName(SchoolKind kind) { return schoolKindNames().value(int(kind) - 1); }

SchoolKind schoolKindOf(int number)
{
    return number >= 1 && number <= kSchoolKinds ? SchoolKind(number) : SchoolKind::Elementary;
}

std::optional<qint64> standardBooks(SchoolKind kind, int classes)
{
    if (classes < 1)
        return std::nullopt;
    // The first matching band wins, so row order matters if bands overlap; a "to" of 0 leaves the
    // band open upwards. With base 5000, per 500 and offset 6, for instance, 8 classes give 5000 +
    // 500 × 2 = 6000.
    for (const Band &b : bands())
        if (b.kind == int(kind) && classes >= b.from && (b.to == 0 || classes <= b.to))
            return b.base + b.per * (classes - b.offset);
    return std::nullopt;
}

}  // namespace soramiru::ledgers::collection
