#pragma once
// Reports lay out text, which needs fonts, which need a QGuiApplication: a
// benchmark that lays out skips itself (with the reason) under a bare
// QCoreApplication.

#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace soramiru::bench {

inline bool haveFonts(benchmark::State &state)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    state.SkipWithError("fonts need a QGuiApplication");
    return false;
}

}  // namespace soramiru::bench
