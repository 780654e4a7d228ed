#pragma once

#include <ctime>

namespace orvex_peers
{
// CPU seconds the calling thread has used: what a plug-in costs the audio thread that runs it,
// whatever else the machine is doing meanwhile.
inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}
} // namespace orvex_peers
