/*
 * Draws the editor's switches, sliders, knobs and panels in place of JUCE's stock versions. JUCE
 * calls the draw methods while a component paints and passes in its size and state; the methods
 * store nothing, so each call works everything out again. Text, lamps and captions are sized as
 * fractions of the component's height and therefore grow with the window. The rotary and linear
 * sliders split their work into helpers, which must agree on the geometry they share.
 */
#include "editor/FLBasedLookAndFeel.h"

#include <algorithm>

// These are defaults: a component's findColour falls back to them when it has no colour of its
// own. Some IDs serve twice: the slider thumb colour also lights the switch lamp, the toggle text
// colour also draws the slider scale, and the group text colour also draws the knob captions.
FLBasedLookAndFeel::FLBasedLookAndFeel()
{
    setColour (juce::Label::textColourId, juce::Colour (captionTextColour));
    setColour (juce::GroupComponent::textColourId, juce::Colour (captionTextColour));
    setColour (juce::ToggleButton::textColourId, juce::Colour (captionTextColour));
    setColour (juce::Slider::thumbColourId, juce::Colour (thumbColour));
    setColour (juce::GroupComponent::outlineColourId, juce::Colour (panelOutlineColour));
}

// Replaces the colour's own alpha instead of scaling it, unlike withMultipliedAlpha.
juce::Colour FLBasedLookAndFeel::withAlphaOf (juce::Colour colour, float alpha) noexcept
{
    // The ends are handled first, so the product stays below 256 and cannot wrap to 0 in the byte.
    // An alpha of 0.7 gives 179.2, cut to 179.
    const auto byte = alpha <= 0.0f ? 0 : (alpha >= 1.0f ? 255 : (int) (alpha * 255.996f));
    return colour.withAlpha ((juce::uint8) byte);
}

//==============================================================================
void FLBasedLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // A switch of 83 × 36 gets an area of 79 × 32 at (2, 2), a lamp of 8, a strip of 16 for it,
    // and so a lamp at (6, 14), centred in the button's height. The text starts at 18.
    const auto height = button.getHeight();
    auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) height).reduced (2.0f);

    const auto lampSize = (int) ((float) (height * 8) / 36.0f);
    const auto s = (float) lampSize;
    const auto left = area.removeFromLeft (std::min (area.getWidth(), s + 8.0f));
    const juce::Rectangle<float> lamp (2.0f + (left.getWidth() - s) * 0.5f, 2.0f + (area.getHeight() - s) * 0.5f, s, s);

    // The line is centred on the lamp's edge; the fill that follows goes over its inner half and
    // leaves the outer pixel as the ring.
    g.setColour (juce::Colour (lampRingColour));
    g.drawEllipse (lamp, 2.0f);

    // The gradient points are in the button's coordinates, not the lamp's: the lamp shows
    // mostly the edge colour, with the highlight towards its top left.
    const auto on = button.getToggleState();
    // The lit colour is looked up in the look and feel, so a thumb colour set on one button does
    // not change its lamp.
    g.setGradientFill (on ? juce::ColourGradient (juce::Colour (lampHighlightColour), s / 2.0f, s / 2.0f,
                                                  findColour (juce::Slider::thumbColourId), 0.0f, s, true)
                          : juce::ColourGradient (juce::Colour (lampHighlightColour), s / 2.0f, 0.0f,
                                                  juce::Colour (lampOffColour), 0.0f, s, true));
    g.fillEllipse (lamp);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (g.getCurrentFont().withHeight ((float) height * 11.0f / 36.0f));
    // The caption is the component's name, which ControllerWithAttachment takes from the
    // parameter, not the button text.
    g.drawText (button.getName(), area, juce::Justification::centredLeft, true);
}

//==============================================================================
void FLBasedLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                           juce::Slider& slider)
{
    // The scale goes first so that the track and thumb lie over its ticks. Both start at x + 10 to
    // line up.
    if (style == juce::Slider::LinearVertical)
        drawLinearSliderScale (slider, height, y, g, x + 10, width);

    // The track goes in a narrow column near the left edge; the scale's text takes the rest.
    const auto trackColumn = (int) (3.0f * std::min (0.25f * (float) width, 6.0f));
    // trackColumn is as wide as the scale's ticks, 3 × t in drawLinearSliderScale (18 from a width
    // of 24 up), so the two formulas have to change together.
    juce::LookAndFeel_V4::drawLinearSlider (g, x + 10, y, trackColumn, height, sliderPos, minSliderPos, maxSliderPos,
                                            style, slider);
}

void FLBasedLookAndFeel::drawLinearSliderScale (juce::Slider& slider, int height, int y, juce::Graphics& g, int x,
                                                int width)
{
    // With x = 10 and a width of 79, t is 6, the ticks run from 10 to 28, and the text starts at
    // 32 with 47 pixels. textX is a position, so subtracting it from the width ends the text at
    // the slider's right edge.
    const auto t = std::min (0.25f * (float) width, 6.0f);
    const auto tickStart = (float) x;
    const auto tickEnd = tickStart + 3.0f * t;
    const auto textX = tickEnd + 4.0f;
    const auto textWidth = (float) width - textX;

    const auto range = slider.getRange();
    // Never below zero; zero itself has to leave before the division that follows.
    const auto length = std::max (range.getEnd(), range.getStart()) - range.getStart();
    if (length <= 0.0)
        return; // a slider with a single value has no scale to mark

    // Pixels for one unit of value, whatever the slider's own interval is.
    const auto step = (double) height / length;
    const auto bottom = (double) (y + height);

    g.setColour (slider.findColour (juce::ToggleButton::textColourId));
    // A slider 72 high gets text of 11, the same as a switch of 36, half its height.
    g.setFont (g.getCurrentFont().withHeight ((float) slider.getHeight() * 11.0f / 72.0f));

    // One mark per whole unit, both ends included: a range of 0 to 3 over 60 pixels gives four
    // marks, 20 apart, from the bottom up. A length of 2.5 would stop at the mark for 2.
    for (int i = 0; i <= length; ++i)
    {
        const auto tickY = (int) (bottom - i * step);
        // A width of zero makes t zero and leaves no tick to fill.
        if (tickEnd > tickStart)
            g.fillRect (juce::Rectangle<float> (tickStart, (float) tickY, tickEnd - tickStart, 1.0f));

        // The text box is one step high and starts half a step above the tick, which centres the
        // label on it.
        g.drawText (slider.getTextFromValue (range.getStart() + i),
                    juce::Rectangle<int> ((int) textX, (int) (tickY - 0.5 * step), (int) textWidth, (int) step),
                    juce::Justification::left, true);
    }
}

//==============================================================================
void FLBasedLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    // The knob's arcs are centred on the edge of its square, so the widest, 4 pixels with a line
    // of 2, reaches 2 pixels outside it. This inset gives it that room.
    const auto r = std::min (0.1f * (float) std::min (width, height), 2.0f);
    auto area = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (r);

    // Tiny knobs would get a negative strip, which would push the knob below the slider.
    const auto captionHeight = std::max (0.0f, (float) height * 15.0f / 72.0f - 4.0f);
    drawRotarySliderCaption (g, area.removeFromBottom (std::min (area.getHeight(), captionHeight)), slider.getName());

    // The knob is centred across the width but kept at the top, so spare height falls between it
    // and the caption. A dial of 81 × 72 has a caption of 11, which leaves 77 × 57 and a square of
    // 57 at (12, 2).
    const auto side = std::min (area.getHeight(), area.getWidth());
    const juce::Rectangle<float> square (area.getX() + (area.getWidth() - side) * 0.5f, area.getY(), side, side);
    drawRotarySliderKnob (g, square, rotaryStartAngle, rotaryEndAngle, sliderPosProportional, slider);
}

void FLBasedLookAndFeel::drawRotarySliderCaption (juce::Graphics& g, juce::Rectangle<float> area,
                                                  const juce::String& text)
{
    // The strip's height is the font height, so the caption grows with the knob.
    g.setFont (juce::Font (area.getHeight()));
    g.setColour (findColour (juce::GroupComponent::textColourId));
    g.drawText (text, area, juce::Justification::centred, true);
}

void FLBasedLookAndFeel::drawRotarySliderKnob (juce::Graphics& g, juce::Rectangle<float> square, float rotaryStartAngle,
                                               float rotaryEndAngle, float sliderPosProportional, juce::Slider& slider)
{
    const auto side = square.getWidth();
    const auto lineWidth = side < 400.0f ? 2.0f : 3.0f;
    const auto radius = side / 2.0f;
    const auto centre = square.getCentre();
    // A knob at its minimum still shows a sliver of value arc.
    const auto angle =
        rotaryStartAngle + std::max (0.004f, sliderPosProportional) * (rotaryEndAngle - rotaryStartAngle);
    // A disabled knob does not brighten under the mouse.
    const auto alpha = slider.isMouseOverOrDragging() && slider.isEnabled() ? 1.0f : 0.7f;
    const auto enabled = slider.isEnabled();

    // The body ends where the backing arc begins: with a line of 2, both meet 2 pixels inside the
    // square's edge.
    const auto body = square.reduced (lineWidth);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    g.setGradientFill (juce::ColourGradient (fill, body.getCentreX(), body.getHeight(), fill.brighter (0.4f),
                                             body.getCentreX(), 0.0f, false));
    g.fillEllipse (body);

    // Butt ends stop each arc exactly at its angle, so the value arc and the rest meet without
    // overlapping. With no radius the path stays empty and nothing is stroked.
    const auto strokeArc = [&] (float from, float to, float thickness, juce::Colour colour) {
        juce::Path arc;
        if (radius > 0.0f)
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    const auto grey = juce::Colour (disabledArcColour);
    // The order matters: the backing spans the whole sweep and is 2 pixels wider, so it shows as a
    // 1-pixel rim on both sides of the two arcs drawn over it. Those arcs share angle as their
    // border, which is also where the pointer aims.
    strokeArc (rotaryStartAngle, rotaryEndAngle, lineWidth + 2.0f,
               withAlphaOf (slider.findColour (juce::Slider::backgroundColourId), alpha));
    strokeArc (angle, rotaryEndAngle, lineWidth,
               enabled ? withAlphaOf (slider.findColour (juce::Slider::rotarySliderFillColourId), alpha) : grey);
    strokeArc (rotaryStartAngle, angle, lineWidth,
               enabled ? withAlphaOf (slider.findColour (juce::Slider::thumbColourId, false), alpha) : grey);

    juce::Path pointer;
    // Built pointing straight up around the origin, then rotated, then moved to the centre; moved
    // first, it would swing around the slider's corner. For a side of 57 it covers 26.5 down to
    // 12.25 pixels from the centre.
    pointer.addRectangle (-1.0f, lineWidth - radius, 2.0f, radius * 0.5f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
    g.setColour (withAlphaOf (findColour (juce::Slider::thumbColourId), alpha));
    g.fillPath (pointer);
}

//==============================================================================
void FLBasedLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                    const juce::Justification&, juce::GroupComponent& group)
{
    // A panel 112 high gets a title of 12.
    const juce::Font font ((float) height * 12.0f / 112.0f);
    const auto textH = font.getHeight();

    const auto x0 = 3.0f;
    const auto y0 = font.getAscent() - 3.0f;
    // The clamps keep tiny panels from giving negative sizes, and keep jlimit's upper bound from
    // falling below its lower one.
    const auto w0 = std::max (0.0f, (float) width - 6.0f);
    const auto h0 = std::max (0.0f, (float) height - y0 - 3.0f);
    const auto cs = std::min ({ 5.0f, w0 * 0.5f, h0 * 0.5f });
    const auto textW = text.isEmpty() ? 0.0f
                                      : juce::jlimit (0.0f, std::max (0.0f, w0 - 2.0f * cs - 8.0f),
                                                      (float) font.getStringWidth (text) + 8.0f);
    // Titles are always centred, whatever justification the panel asks for.
    const auto textX = cs + (w0 - 2.0f * cs - textW) * 0.5f;
    const auto alpha = group.isEnabled() ? 1.0f : 0.5f;

    // Starts under the title bar: a 334 × 112 panel is filled from (3, 12), 328 wide and 97 high,
    // which leaves 3 pixels free at the sides and the bottom.
    fillPanelBackground (g, { 3.0f, textH, (float) width - 6.0f, (float) height - 3.0f - textH });

    // The outline colour fills the title bar; no line is drawn around the panel. Disabling the
    // group fades this bar but not its text.
    g.setColour (group.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle ({ 3.0f, 0.0f, (float) width - 6.0f, textH }, (float) panelCornerSize);

    g.setColour (group.findColour (juce::GroupComponent::textColourId));
    g.setFont (font);
    g.drawText (
        text,
        juce::Rectangle<int> (juce::roundToInt (x0 + textX), 0, juce::roundToInt (textW), juce::roundToInt (textH)),
        juce::Justification::centred, true);
}

void FLBasedLookAndFeel::fillPanelBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The gradient runs from (x, height) to (width, y): built from the size, not the corners.
    g.setGradientFill (juce::ColourGradient (juce::Colour (panelGradientStart), area.getX(), area.getHeight(),
                                             juce::Colour (panelGradientEnd), area.getWidth(), area.getY(), false));
    g.fillRoundedRectangle (area, (float) panelCornerSize);
}

void FLBasedLookAndFeel::fillDisplayBackground (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Square corners, unlike the panels. The colour stays set on g, so a caller drawing on top has
    // to choose its own.
    g.setColour (juce::Colour (displayBackgroundColour));
    g.fillRect (area);
}
