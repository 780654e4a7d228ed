#pragma once

#include <atomic>

// Access to a slot of a forward track, which a display may read on another thread while the
// audio thread records: every slot is written and read as a relaxed atomic, so neither sees a
// torn or racing value. (The audio thread's own reads need no atomics: only it writes.)
//
// On x86-64 a relaxed atomic store or load of a double is one aligned 8-byte access, but GCC
// goes through a general register, a move to or from the vector register per slot; the
// recorder stores millions of slots a second, so there the same accesses go straight from the
// vector registers. The thread sanitizer does not see inside assembly: its builds (and other
// processors) take the portable form.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if ! __has_feature(thread_sanitizer)
#define ORVEX_SLOT_ACCESS_FROM_SSE 1
#endif
#else
#define ORVEX_SLOT_ACCESS_FROM_SSE 1
#endif
#endif

namespace orvex
{
// Two channels' values side by side, one per lane (one SSE2 or NEON register): a stereo pair is
// recorded and played with the same operations on both.
using Pair = double __attribute__ ((vector_size (16)));
} // namespace orvex

namespace orvex::trackSlot
{
inline void store (double* slot, double value) noexcept
{
#ifdef ORVEX_SLOT_ACCESS_FROM_SSE
    asm ("movsd %1, %0" : "=m"(*slot) : "x"(value));
#else
    std::atomic_ref<double> (*slot).store (value, std::memory_order_relaxed);
#endif
}

inline double load (const double* slot) noexcept
{
#ifdef ORVEX_SLOT_ACCESS_FROM_SSE
    double value;
    asm ("movsd %1, %0" : "=x"(value) : "m"(*slot));
    return value;
#else
    return std::atomic_ref<double> (*const_cast<double*> (slot)).load (std::memory_order_relaxed);
#endif
}

// Two successive slots of one track from one register, the low lane first: one 16-byte store
// instead of two. x86-64 processors write each aligned 8-byte element of such a store in one
// piece, even when it is split across cache lines, so a reader's relaxed 8-byte load sees
// either the old or the new value of each slot.
[[gnu::always_inline]] inline void storeTwo (double* slots, Pair values) noexcept
{
#ifdef ORVEX_SLOT_ACCESS_FROM_SSE
    asm ("movupd %1, %0" : "=m"(*reinterpret_cast<double (*)[2]> (slots)) : "x"(values));
#else
    store (slots, values[0]);
    store (slots + 1, values[1]);
#endif
}

// The two lanes of a pair into slot k of two tracks: two channels drawn together.
[[gnu::always_inline]] inline void storePair (double* low, double* high, Pair value) noexcept
{
#ifdef ORVEX_SLOT_ACCESS_FROM_SSE
    asm ("movlpd %2, %0\n\tmovhpd %2, %1" : "=m"(*low), "=m"(*high) : "x"(value));
#else
    store (low, value[0]);
    store (high, value[1]);
#endif
}
} // namespace orvex::trackSlot
