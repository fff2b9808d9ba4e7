// Test binaries that lay out reports measure text with the project's own font
// files (IPAex, the fonts the install step puts in place), loaded by file, so
// their golden layouts do not depend on which fonts a machine has installed
// (Meiryo on Windows, Noto only elsewhere...).
#include "reports/FontMap.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <iostream>

namespace {

class ProjectFonts : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QStringList files = QString::fromUtf8(SORAMIRU_TEST_FONT_FILES).split(u'|', Qt::SkipEmptyParts);
        if (!soramiru::report::useOnlyFontFiles(files))
            std::cerr << "The project's fonts (" << SORAMIRU_TEST_FONT_FILES
                      << ") could not all be loaded: layouts measure with the system's fonts.\n";
    }
};

const auto *registered = ::testing::AddGlobalTestEnvironment(new ProjectFonts);

}  // namespace
