#pragma once
// Whether only the file's owner can reach it, as the system decides: the mode
// bits on POSIX, the file's own access list on Windows.

#include "core/platform/ForTests.h"
#include "core/platform/Secrets.h"

#include <QString>

#include <gtest/gtest.h>

#include <iostream>

namespace soramiru::test {

inline void expectOwnerOnly(const QString &file)
{
    if (platform::fortests::underWine()) {
        // A Wine artefact: Wine 8 keeps no access list of a file. It turns the
        // list it is given into Unix mode bits and reads back a default list,
        // so what Windows keeps cannot be read back here.
        std::cout << "[ NOTE     ] no access list to read back under Wine: " << file.toStdString() << "\n";
        return;
    }
    EXPECT_TRUE(platform::isOwnerOnly(file)) << file.toStdString();
}

}  // namespace soramiru::test
