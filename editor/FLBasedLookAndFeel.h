#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own style: knobs with a caption, a labelled scale beside vertical sliders,
// switches drawn as lamps, titled panels with a header bar, and the displays' background.
class FLBasedLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 captionTextColour = 0xffadb0b3;
    static constexpr juce::uint32 thumbColour = 0xffadff2f;
    static constexpr juce::uint32 panelOutlineColour = 0xff394349;
    static constexpr juce::uint32 panelGradientStart = 0xff4b5458;
    static constexpr juce::uint32 panelGradientEnd = 0xff657177;
    static constexpr juce::uint32 displayBackgroundColour = 0xff4b5458;
    static constexpr juce::uint32 lampRingColour = 0xff000000;
    static constexpr juce::uint32 lampHighlightColour = 0xffffffff;
    static constexpr juce::uint32 lampOffColour = 0xffff0000;
    static constexpr juce::uint32 disabledArcColour = 0x80808080;

    FLBasedLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;

    void drawRotarySliderCaption (juce::Graphics&, juce::Rectangle<float> area, const juce::String& text);
    void drawRotarySliderKnob (juce::Graphics&, juce::Rectangle<float> square, float rotaryStartAngle,
                               float rotaryEndAngle, float sliderPosProportional, juce::Slider&);
    void drawLinearSliderScale (juce::Slider&, int height, int y, juce::Graphics&, int x, int width);
    void fillPanelBackground (juce::Graphics&, juce::Rectangle<float> area);
    void fillDisplayBackground (juce::Graphics&, juce::Rectangle<float> area) const;

    // The colour with its alpha byte set to the integer part of alpha × 255.996 (clamped),
    // so 0.7 gives 179 whatever the framework's own rounding is.
    static juce::Colour withAlphaOf (juce::Colour, float alpha) noexcept;

private:
    int panelCornerSize = 4;
};
