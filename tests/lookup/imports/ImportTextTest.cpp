/*
 * Checks the small text helpers of the imports and their parallel loop without a database. The
 * number and ISBN tests each walk a table of inputs, where nullopt marks text that must be
 * refused. The loop test counts visits per index and then throws from inside the body.
 */
#include "lookup/imports/ImportText.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace soramiru::imports;

// Prices and classes: digits with at most one point, a sign in front, and
// (prices) thousands commas anywhere; nothing else.
TEST(ImportText, DecimalNumbersAsTheFilesWriteThem)
{
    // The flag allows commas: 1,200 is 1200 with it and refused without. Exponents and full-width
    // digits are refused too.
    const std::tuple<const char16_t *, bool, std::optional<double>> cases[] = {
        {u"913.6", false, 913.6},     {u" 1200 ", false, 1200},  {u"1,200", true, 1200},
        {u"1,200", false, std::nullopt}, {u"+5", false, 5},     {u"-.5", false, -0.5},
        {u"5.", false, 5},            {u".", false, std::nullopt}, {u"+-5", false, std::nullopt},
        {u"1.2.3", false, std::nullopt}, {u"", true, std::nullopt}, {u"１２", false, std::nullopt},
        {u"5e3", false, std::nullopt}, {u"5-", false, std::nullopt}, {u"E", false, std::nullopt},
    };
    for (const auto &[text, commas, expected] : cases)
        EXPECT_EQ(decimalNumber(QString::fromUtf16(text), commas), expected) << QString::fromUtf16(text).toStdString();
}

TEST(ImportText, IsbnsOfTenOrThirteenDigitsBecomeTheStoredForm)
{
    // The stored form has twelve digits and no check digit: ten digits become 978 and the first
    // nine, thirteen lose their last. An X counts only in the last place, and 977 is refused.
    const std::pair<const char16_t *, std::optional<QString>> cases[] = {
        {u"4-8340-0082-X", QStringLiteral("978483400082")}, {u"483400082x", QStringLiteral("978483400082")},
        {u"978-4-8340-0082-5", QStringLiteral("978483400082")}, {u"9794834000825", QStringLiteral("979483400082")},
        {u"9774834000825", std::nullopt}, {u"48340008X2", std::nullopt}, {u"48340008", std::nullopt},
        {u"なし", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(storedIsbn(QString::fromUtf16(text)), expected) << QString::fromUtf16(text).toStdString();
}

// Every index once, whatever the count; a failure in one block reaches the caller.
TEST(ImportText, ParallelLoopVisitsEachIndexOnceAndPassesOnAFailure)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(7), std::size_t(5000)}) {
        // The counters are atomic because the body may run on several threads at once.
        std::vector<std::atomic<int>> seen(count);
        forEachInParallel(count, [&](std::size_t i) { ++seen[i]; });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(seen[i].load(), 1) << i;
    }
    // The exception has to be carried to the calling thread; one that leaves a std::thread ends
    // the program.
    EXPECT_THROW(forEachInParallel(5000, [](std::size_t i) {
                     if (i == 4321)
                         throw std::runtime_error("line");
                 }),
                 std::runtime_error);
}
