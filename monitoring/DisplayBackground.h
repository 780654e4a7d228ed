#pragma once

#include "editor/FLBasedLookAndFeel.h"

// Fills a display's whole area with the displays' background. Inside the editor the look and
// feel is always an FLBasedLookAndFeel; anywhere else the display still gets the same colour.
inline void paintDisplayBackground (juce::Component& display, juce::Graphics& g)
{
    const auto area = display.getLocalBounds().toFloat();

    if (auto* lookAndFeel = dynamic_cast<FLBasedLookAndFeel*> (&display.getLookAndFeel()))
    {
        lookAndFeel->fillDisplayBackground (g, area);
        return;
    }

    g.setColour (juce::Colour (FLBasedLookAndFeel::displayBackgroundColour));
    g.fillRect (area);
}
