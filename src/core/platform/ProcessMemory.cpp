/*
 * Reads the process's resident memory, now and at its peak, from the operating system and converts
 * it to MiB. On Windows both figures come from one counters structure; elsewhere the current one
 * comes from /proc and the peak from getrusage.
 */
#include "core/platform/ProcessMemory.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace soramiru::platform {

#ifdef _WIN32
namespace {
PROCESS_MEMORY_COUNTERS counters()
{
    // A failed call gives zeroed counters, so both figures then read 0.
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)))
        c = PROCESS_MEMORY_COUNTERS{};
    return c;
}
}  // namespace

double residentMb()
{
    return static_cast<double>(counters().WorkingSetSize) / (1024.0 * 1024.0);
}

double peakResidentMb()
{
    return static_cast<double>(counters().PeakWorkingSetSize) / (1024.0 * 1024.0);
}
#else
double residentMb()
{
    // The second number in statm is the resident size in pages: with 4096-byte pages, 25600 of
    // them make 100 MiB.
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakResidentMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}
#endif

}  // namespace soramiru::platform
