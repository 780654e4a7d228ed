#include "dsp/FeedbackPath.h"

#include "dsp/Tanh.h"

namespace orvex
{
namespace
{
// The kernels, each built for every instruction set ORVEX_KERNEL names; the functions below
// call the one the processor runs.
ORVEX_KERNEL
void filterKernel (const FilterGroupWeights& groups, const FilterStep& step, float* x, int n, float& state1,
                   float& state2) noexcept
{
    auto s1 = state1, s2 = state2;
    int i = 0;
    for (; i + lanes::width <= n; i += lanes::width)
        lanes::store (x + i, groups (x + i, s1, s2));
    for (; i < n; ++i)
        x[i] = step (x[i], s1, s2);
    state1 = s1, state2 = s2;
}

ORVEX_KERNEL
void softClipKernel (float* x, size_t n, float pre, float post) noexcept
{
    size_t i = 0;
    for (; i + lanes::width <= n; i += lanes::width)
        lanes::store (x + i, post * tanhOf (lanes::load (x + i) * pre));
    for (; i < n; ++i)
        x[i] = post * tanhOf (x[i] * pre);
}
} // namespace

void filterSamples (const FilterGroupWeights& groups, const FilterStep& step, float* x, int n, float& state1,
                    float& state2) noexcept
{
    filterKernel (groups, step, x, n, state1, state2);
}

void softClip (float* x, size_t n, float pre, float post) noexcept { softClipKernel (x, n, pre, post); }

void feedbackPathSamples (const FeedbackPathSettings& settings, float* x, int n, float& low1, float& low2, float& high1,
                          float& high2) noexcept
{
    // Stage after stage over the whole channel: within a stage the groups' work overlaps, while
    // a group taken through all three would wait on each stage in turn.
    filterKernel (settings.lowGroups, settings.lowStep, x, n, low1, low2);
    softClipKernel (x, (size_t) n, settings.pre, settings.post);
    filterKernel (settings.highGroups, settings.highStep, x, n, high1, high2);
}
} // namespace orvex
