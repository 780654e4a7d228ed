#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's rotary knob: follows a drag in either direction, shows no value box and
// shows its value in a bubble inside its own bounds while it is dragged.
class Dial : public juce::Slider
{
public:
    Dial();
};
