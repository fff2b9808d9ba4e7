#pragma once
// A Progress that records its steps and cancels once a given step is reached.

#include "core/Progress.h"

#include <utility>
#include <vector>

namespace soramiru::test {

struct RecordingProgress final : Progress {
    void begin() override { ++begins; }
    void end() override { ++ends; }
    void step(qint64 done, qint64 total, const QString &) override { steps.emplace_back(done, total); }
    bool cancelled() const override { return cancelAt >= 0 && !steps.empty() && steps.back().first >= cancelAt; }

    qint64 cancelAt = -1;  // -1: never
    int begins = 0;
    int ends = 0;
    std::vector<std::pair<qint64, qint64>> steps;
};

}  // namespace soramiru::test
