#pragma once

#include <benchmark/benchmark.h>

// Reports the cost of processing `frames` frames at `sampleRate` as nanoseconds per frame and
// CPU seconds per second of audio (the real-time factor).
inline void reportAudioCost (benchmark::State& state, double frames, double sampleRate)
{
    using benchmark::Counter;
    state.counters["ns_per_frame"] = Counter (frames / 1.0e9, Counter::kIsRate | Counter::kInvert);
    state.counters["cpu_s_per_audio_s"] = Counter (frames / sampleRate, Counter::kIsRate | Counter::kInvert);
}
