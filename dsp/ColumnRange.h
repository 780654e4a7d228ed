#pragma once

namespace orvex
{
// The smallest and the largest value shown in one pixel column of a display.
struct ColumnRange
{
    double minimum = 0.0;
    double maximum = 0.0;

    bool operator== (const ColumnRange&) const = default;
};
} // namespace orvex
