#include <limits>

#include <gtest/gtest.h>

#include "editor/FiniteAttachments.h"
#include "processor/DelaysAudioProcessor.h"
#include "processor/Parameters.h"

// JUCE's VST3 wrapper tells a parameter's listeners whatever value a host sent, not-a-number
// included, on the message thread too: the editor's controls ignore anything outside 0…1 (the
// parameter announces its own value next), and still follow every value inside it.
TEST (FiniteAttachments, ValuesOutsideTheNormalisedRangeLeaveTheControlsAsTheyWere)
{
    DelaysAudioProcessor processor;
    auto& state = processor.getValueTreeState();
    juce::Slider slider;
    juce::ToggleButton button;
    FiniteSliderAttachment sliderAttachment (state, orvex::paramId::time, slider);
    FiniteButtonAttachment buttonAttachment (state, orvex::paramId::sync, button);
    auto& time = *state.getParameter (orvex::paramId::time);
    auto& sync = *state.getParameter (orvex::paramId::sync);
    const auto before = slider.getValue();

    constexpr auto inf = std::numeric_limits<float>::infinity();
    for (const auto value : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.5f, -0.5f })
    {
        time.sendValueChangedMessageToListeners (value);
        sync.sendValueChangedMessageToListeners (value);
        EXPECT_EQ (slider.getValue(), before) << value;
        EXPECT_FALSE (button.getToggleState()) << value;
    }

    time.setValueNotifyingHost (time.convertTo0to1 (500.0f));
    sync.setValueNotifyingHost (1.0f);
    EXPECT_EQ (slider.getValue(), 500.0);
    EXPECT_TRUE (button.getToggleState());
}
