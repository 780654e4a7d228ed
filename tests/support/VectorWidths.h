#pragma once

#include <vector>

#include "dsp/VectorMath.h"

// Every vector width this processor runs, the portable one first: what the block functions are
// checked at.
inline std::vector<orvex::VectorWidth> vectorWidthsHere()
{
    using orvex::VectorWidth;
    std::vector<VectorWidth> widths { VectorWidth::portable };
    if (orvex::widestVectorWidth() != VectorWidth::portable)
        widths.push_back (VectorWidth::avx2);
    if (orvex::widestVectorWidth() == VectorWidth::avx512)
        widths.push_back (VectorWidth::avx512);
    return widths;
}
