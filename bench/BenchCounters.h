#pragma once

#include <benchmark/benchmark.h>

// Reports the cost of processing `frames` frames at `sampleRate` as nanoseconds per frame and
// CPU seconds per second of audio (the real-time factor). Both are inverted rates, which the
// library prints with an "s" suffix and SI prefixes: "ns_per_frame=173.4s" reads 173.4 ns per
// frame, "cpu_s_per_audio_s=4.46ms" reads 0.00446.
inline void reportAudioCost (benchmark::State& state, double frames, double sampleRate)
{
    using benchmark::Counter;
    state.counters["ns_per_frame"] = Counter (frames / 1.0e9, Counter::kIsRate | Counter::kInvert);
    state.counters["cpu_s_per_audio_s"] = Counter (frames / sampleRate, Counter::kIsRate | Counter::kInvert);
}
