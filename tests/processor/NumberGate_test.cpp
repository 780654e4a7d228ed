/*
 * Pins down how text and host numbers become values the processor can use. The table runs each
 * text through both readers: parse wants the whole text to be one number, while parseLeading
 * settles for a number at the front. The second test covers numbers that arrive as floats or
 * doubles, where a result is either finite or std::nullopt.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "processor/NumberGate.h"

using orvex::numberGate::parse;
using orvex::numberGate::parseLeading;

TEST (NumberGate, ReadsDecimalNumbersAndNothingElse)
{
    // Finite numbers too large for a double are expected to read as this value with their sign
    // kept, not as infinity.
    constexpr auto largest = std::numeric_limits<double>::max();
    const struct
    {
        // A std::string, because the last row holds a zero byte in its middle and so gives its
        // length, 3, explicitly. Its literal is written in two pieces since "\02" would be read as
        // one octal escape.
        std::string text;
        // The expected results of parse and parseLeading. "80 %" gives nullopt and 80, and "0x1p3"
        // gives nullopt and 0, because the leading number ends before the x.
        std::optional<double> whole, leading;
    } rows[] = {
        { "0.5", 0.5, 0.5 },
        { " \t1816.0\n", 1816.0, 1816.0 },
        { "+3", 3.0, 3.0 },
        { "-2.5e3", -2500.0, -2500.0 },
        { "80 %", std::nullopt, 80.0 },
        { "1e400", largest, largest },
        { "-1e400", -largest, -largest },
        { "0555555555555555555555e555555555555", largest, largest },
        { "0.000001e-555555555555", 0.0, 0.0 },
        { "1e-400", 0.0, 0.0 },
        { std::string (100000, '9'), largest, largest },
        { "0." + std::string (100000, '0') + "1", 0.0, 0.0 },
        { "nan", std::nullopt, std::nullopt },
        { "-NaN", std::nullopt, std::nullopt },
        { "nan(123)", std::nullopt, std::nullopt },
        { "inf", std::nullopt, std::nullopt },
        { "-Infinity", std::nullopt, std::nullopt },
        { "+inf", std::nullopt, std::nullopt },
        { "0x1p3", std::nullopt, 0.0 },
        { "", std::nullopt, std::nullopt },
        { "   ", std::nullopt, std::nullopt },
        { "words", std::nullopt, std::nullopt },
        { "+-1", std::nullopt, std::nullopt },
        { "1,5", std::nullopt, 1.0 },
        { std::string ("1\0"
                       "2",
                       3),
          std::nullopt, 1.0 },
    };
    for (const auto& r : rows)
    {
        // Two rows are over 100000 characters long, so a failure message shows just the first 40.
        const auto shown = r.text.substr (0, 40);
        EXPECT_EQ (parse (r.text), r.whole) << shown;
        EXPECT_EQ (parseLeading (r.text), r.leading) << shown;
    }
}

TEST (NumberGate, HostValuesAreFiniteAndInRangeOrRefused)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (orvex::numberGate::normalised (0.25f), 0.25f);
    EXPECT_EQ (orvex::numberGate::normalised (1.5f), 1.0f);
    EXPECT_EQ (orvex::numberGate::normalised (-3.0f), 0.0f);
    // Infinities are refused like NaN, not clamped to 0 or 1 as the finite 1.5 and -3 are.
    for (const auto v : { nan, -nan, inf, -inf })
        EXPECT_EQ (orvex::numberGate::normalised (v), std::nullopt) << v;

    EXPECT_EQ (orvex::numberGate::tempo (120.0), 120.0);
    EXPECT_EQ (orvex::numberGate::tempo (1.0e9), 1.0e9);
    // A tempo has to be above zero, which rules out both zeros, while 1.0e9 passes unchanged
    // because no upper limit applies there.
    for (const auto bpm : { 0.0, -0.0, -120.0, (double) nan, (double) inf })
        EXPECT_EQ (orvex::numberGate::tempo (bpm), std::nullopt) << bpm;

    // A double beyond the float range becomes the nearest finite float, where a plain cast could
    // not represent it.
    EXPECT_EQ (orvex::numberGate::toFloat (1.0e300), std::numeric_limits<float>::max());
    EXPECT_EQ (orvex::numberGate::toFloat (-1.0e300), std::numeric_limits<float>::lowest());
    EXPECT_EQ (orvex::numberGate::toFloat (0.5), 0.5f);
}
