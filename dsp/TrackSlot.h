#pragma once

#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Access to a slot of a forward track, which a display may read on another thread while the
// audio thread records: every slot is written and read as a relaxed atomic, so neither sees a
// torn or racing value.
//
// On x86-64 a relaxed atomic store or load of a double is one aligned 8-byte access, but GCC
// goes through a general register, a move to or from the SSE register per slot. The drawing
// loops store millions of slots a second and the scope reads the whole track several times a
// second, so there the same accesses go straight to and from the SSE registers. The thread
// sanitizer does not see inside assembly: its builds (and other processors) take the portable
// form.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if ! __has_feature(thread_sanitizer)
#define ORVEX_SLOT_ACCESS_FROM_SSE 1
#endif
#else
#define ORVEX_SLOT_ACCESS_FROM_SSE 1
#endif
#endif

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

#if defined(__SSE2__)
// Two successive slots of one track from one register, the low half first: one 16-byte store
// instead of two. Each half is an aligned 8-byte element. The processor manuals do not promise
// that such a store is written element by element, but x86-64 processors do write each aligned
// element in one piece, even when the store is split across cache lines, so a reader's relaxed
// 8-byte load sees either the old or the new value of each slot.
inline void storeTwo (double* slots, __m128d values) noexcept
{
#ifdef ORVEX_SLOT_ACCESS_FROM_SSE
    asm ("movupd %1, %0" : "=m"(*reinterpret_cast<double (*)[2]> (slots)) : "x"(values));
#else
    store (slots, _mm_cvtsd_f64 (values));
    store (slots + 1, _mm_cvtsd_f64 (_mm_unpackhi_pd (values, values)));
#endif
}

// Two successive slots of one track into one register, the low half first: one 16-byte load,
// read element by element as the 16-byte stores above are written.
inline __m128d loadTwo (const double* slots) noexcept
{
#ifdef ORVEX_SLOT_ACCESS_FROM_SSE
    __m128d values;
    asm ("movupd %1, %0" : "=x"(values) : "m"(*reinterpret_cast<const double (*)[2]> (slots)));
    return values;
#else
    return _mm_set_pd (load (slots + 1), load (slots));
#endif
}

// Two successive slot pairs of a stereo pair (each register holds one slot of both channels):
// two 16-byte stores, one per channel's track, instead of four 8-byte ones.
inline void storePairTwice (double* first, double* second, __m128d slot, __m128d next) noexcept
{
    storeTwo (first, _mm_unpacklo_pd (slot, next));
    storeTwo (second, _mm_unpackhi_pd (slot, next));
}

// The two halves of a register into two slots: two channels' values drawn together.
inline void storePair (double* low, double* high, __m128d value) noexcept
{
#ifdef ORVEX_SLOT_ACCESS_FROM_SSE
    asm ("movlpd %2, %0\n\tmovhpd %2, %1" : "=m"(*low), "=m"(*high) : "x"(value));
#else
    store (low, _mm_cvtsd_f64 (value));
    store (high, _mm_cvtsd_f64 (_mm_unpackhi_pd (value, value)));
#endif
}
#endif
} // namespace orvex::trackSlot
