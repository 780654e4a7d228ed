// The benchmark programs' entry point: Google Benchmark's usual main, except that the program
// leaves without destroying its static objects. The displays' benchmarks keep editors and
// JUCE's runtime in statics, and at exit JUCE's own singletons would be torn down around them in
// an order nobody controls; nothing needs tearing down once the figures are written.

#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush (nullptr);
    std::_Exit (0);
}
