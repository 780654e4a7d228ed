/*
 * Moves parameters by normalised value, to chosen settings or random ones, through the call that
 * also notifies their listeners.
 */
#include "validation/Settings.h"

namespace validation
{
void set (const Parameters& parameters, std::initializer_list<std::pair<Param, float>> settings)
{
    for (const auto& [param, value] : settings)
        parameters[(size_t) param]->setValueNotifyingHost (value);
}

void plainEcho (const Parameters& parameters, int ms)
{
    // `beats`, `fbFilterBypass` and `mod` are not touched and keep the values they had.
    set (parameters, { { wet, 1.0f },
                       { dry, 0.0f },
                       { repeat, 0.0f },
                       { time, timeMs (ms) },
                       { sync, 0.0f },
                       { function, normal },
                       { hpfCutOff, 0.0f },
                       { fbDistortionPreGain, 0.0f },
                       { lpfCutOff, 1.0f },
                       { model, noAfterEffect } });
}

float Automation::next()
{
    // One draw in ten gives exactly 0 and one exactly 1, an end that nextFloat, being below 1,
    // never reaches.
    const auto r = random.nextInt (10);
    return r == 0 ? 0.0f : r == 1 ? 1.0f : random.nextFloat();
}

void Automation::everyParameter (const Parameters& parameters)
{
    for (auto* p : parameters)
        p->setValueNotifyingHost (next());
}
} // namespace validation
