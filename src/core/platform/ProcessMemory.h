#pragma once
// The memory this process uses, for the benchmarks' figures.

namespace soramiru::platform {

// Resident memory now, in MiB (0 when the system does not tell).
double residentMb();
// The most resident memory so far, in MiB.
double peakResidentMb();

}  // namespace soramiru::platform
