#pragma once
// Whether only the file's owner can reach it, as the system decides: the mode
// bits on POSIX, the file's own access list on Windows.

#include "support/FileAccess.h"

#include "core/platform/Secrets.h"

#include <QString>

#include <gtest/gtest.h>

#include <iostream>

namespace soramiru::test {

inline void expectOwnerOnly(const QString &file)
{
    if (runningUnderWine()) {
        // A Wine artefact: Wine 8 turns the access list it is given into Unix
        // mode bits and reads back a default list.
        std::cout << "[ NOTE     ] " << kNoAccessListUnderWine << ": " << file.toStdString() << "\n";
        return;
    }
    EXPECT_TRUE(platform::isOwnerOnly(file)) << file.toStdString();
}

}  // namespace soramiru::test
