#pragma once

#include <bit>
#include <cstdint>

namespace orvex
{
// Float bit patterns and selects on them, for the branch-free tanh and sine.
namespace bitSelect
{
inline std::uint32_t bits (float x) noexcept { return std::bit_cast<std::uint32_t> (x); }
inline float fromBits (std::uint32_t b) noexcept { return std::bit_cast<float> (b); }

// All-ones when the condition holds: a select on bit patterns is plain arithmetic for the
// compiler, so a loop of it vectorises instead of turning into branches.
inline std::uint32_t mask (bool condition) noexcept { return 0u - (std::uint32_t) condition; }
inline float select (std::uint32_t m, float a, float b) noexcept { return fromBits ((m & bits (a)) | (~m & bits (b))); }
inline std::int32_t select (std::uint32_t m, std::int32_t a, std::int32_t b) noexcept
{
    return (std::int32_t) ((m & (std::uint32_t) a) | (~m & (std::uint32_t) b));
}
// x × 2^k by adding k to the exponent field (x normal, result in range).
inline float scaleByPowerOfTwo (float x, std::int32_t k) noexcept
{
    return fromBits (bits (x) + ((std::uint32_t) k << 23));
}
} // namespace bitSelect
} // namespace orvex
