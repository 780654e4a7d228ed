/*
 * Renders widgets with the look and feel under test into images and checks them pixel by pixel,
 * with no display needed. A test sizes a component, takes a snapshot, then either reads single
 * pixels or lets a colour predicate pick out pixels whose bounding box or count is compared with
 * the expected layout. The expected numbers are worked out by hand from the component's size, with
 * a pixel or more of slack where antialiasing blurs an edge. Components hold only a pointer to
 * their look and feel, so it is cleared before the look and feel is destroyed. Hovering goes
 * through a fake window peer that feeds mouse positions to JUCE.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "editor/FLBasedLookAndFeel.h"
#include "tests/editor/ParameterHost.h"

namespace
{
juce::Image snapshotOf (juce::Component& component)
{
    // Scale 1 makes an image pixel equal a component coordinate, which the fixed positions in the
    // tests rely on. The component needs its size beforehand, as its local bounds set the size of
    // the image.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// The tolerance is inclusive and applies to each channel separately. Alpha counts too, so a
// half-transparent pixel does not match an opaque colour of the same hue.
bool isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance
           && std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

// The smallest rectangle holding every pixel of the region that matches.
juce::Rectangle<int> boundsWhere (const juce::Image& image, juce::Rectangle<int> region,
                                  const std::function<bool (juce::Colour)>& matches)
{
    // The limits start inverted, so the first match sets all four of them, and left stays greater
    // than right only when nothing matched.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    // Right and bottom are exclusive in a JUCE rectangle, hence the + 1: a single match at (5, 7)
    // gives (5, 7, 1, 1). No match gives an empty rectangle, which callers can test with
    // isEmpty().
    return left > right ? juce::Rectangle<int>()
                        : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

int countWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

const juce::Colour captionColour { 0xffadb0b3 };
// Text on a transparent background keeps its colour and carries its coverage in the alpha.
const auto isCaption = [] (juce::Colour c) {
    // Fainter pixels are dropped because their colour is recovered from premultiplied 8-bit
    // values: at alpha 61 one stored step is already about 255 / 61 = 4 levels, and it grows as
    // alpha falls, towards the tolerance of 12.
    return c.getAlpha() > 60 && isNear (c.withAlpha ((juce::uint8) 255), captionColour, 12);
};
const auto isDrawn = [] (juce::Colour c) { return c.getAlpha() > 0; };

// A knob in the editor's look and feel over a 0…1 range, captioned like a bound knob.
struct KnobFixture
{
    explicit KnobFixture (int width, int height, double value = 0.5)
    {
        knob.setLookAndFeel (&lookAndFeel);
        knob.setName ("HPF");
        knob.setRange (0.0, 1.0);
        knob.setValue (value, juce::dontSendNotification);
        knob.setSize (width, height);
    }

    ~KnobFixture() { knob.setLookAndFeel (nullptr); }

    // The point at the given angle (clockwise from 12 o'clock) on a circle around the knob's centre.
    static juce::Point<int> onCircle (juce::Point<float> centre, float radius, float degrees)
    {
        // Sine drives x and the cosine is subtracted because y grows downwards. Flooring picks the
        // pixel that contains the point: 90 degrees at radius 10 round (40.5, 30.5) gives (50.5,
        // 30.5), so pixel (50, 30).
        const auto a = juce::degreesToRadians (degrees);
        return { (int) std::floor (centre.x + radius * std::sin (a)),
                 (int) std::floor (centre.y - radius * std::cos (a)) };
    }

    // Declared before the knob, so that it is built first and destroyed last.
    FLBasedLookAndFeel lookAndFeel;
    Dial knob;
};
} // namespace

TEST (KnobLook, At81x72GetsAFiftySevenPixelKnobAtTwelveTwoAndAnElevenPixelCaption)
{
    KnobFixture fixture (81, 72);
    const auto image = snapshotOf (fixture.knob);

    // Square (12, 2, 57, 57): arcs of radius 28.5 round (40.5, 30.5) in a 4-pixel track reach
    // from x 10 to 71 and from y 0; nothing of the knob reaches the caption strip (59…70).
    const auto knobArea = boundsWhere (image, { 0, 0, 81, 59 }, isDrawn);
    EXPECT_NEAR (knobArea.getX(), 10, 1);
    EXPECT_NEAR (knobArea.getRight(), 71, 1);
    EXPECT_EQ (knobArea.getY(), 0);
    // The arcs span 288° and leave a gap at the bottom, so the lowest part is the body, set in 2
    // pixels from the square's lower edge at 59, which is about 57.
    EXPECT_LE (knobArea.getBottom(), 58);

    const auto caption = boundsWhere (image, image.getBounds(), isCaption);
    EXPECT_GE (caption.getY(), 59);
    EXPECT_LE (caption.getBottom(), 70);
    // Capitals fill only part of the font's height, so the bound is well below 11.
    EXPECT_GE (caption.getHeight(), 6) << "an 11-pixel font";
    EXPECT_NEAR (caption.toFloat().getCentreX(), 40.5f, 2.0f);
}

TEST (KnobLook, AtItsMinimumStillShowsASliverOfValueArc)
{
    // A 443-pixel knob square (3-pixel arcs, radius 221.7): 0.4 % of the 288° range is 4.5 pixels of arc.
    KnobFixture fixture (600, 560, 0.0);
    const auto image = snapshotOf (fixture.knob);
    // The side is 19/24 of the height, the same ratio as 57 to 72 in the test above: 560 * 19 / 24
    // = 443.333. The square starts at y 2 and is centred across the width of 600.
    const juce::Point<float> centre { 300.0f, 2.0f + 443.333f / 2.0f };
    const auto radius = 443.333f / 2.0f;

    // Compares channels with each other instead of with a fixed colour, so blending at the arc's
    // edge does not matter. A grey, with equal channels, fails both conditions.
    const auto greenish = [] (juce::Colour c) {
        return c.getGreen() > c.getBlue() + 40 && c.getGreen() > c.getRed() + 20;
    };
    // The 72° gap is centred on 180°, so the range starts at 180 + 36 = 216°. The sliver adds
    // 0.004 * 288 = 1.15° and ends near 217.15°. At this radius a degree is about 3.9 pixels, so
    // 216.5° lies some 2 pixels inside the sliver and 218.5° some 5 pixels past its end.
    const auto inSliver = image.getPixelAt (KnobFixture::onCircle (centre, radius, 216.5f).x,
                                            KnobFixture::onCircle (centre, radius, 216.5f).y);
    const auto pastSliver = image.getPixelAt (KnobFixture::onCircle (centre, radius, 218.5f).x,
                                              KnobFixture::onCircle (centre, radius, 218.5f).y);

    EXPECT_TRUE (greenish (inSliver)) << inSliver.toDisplayString (true);
    EXPECT_FALSE (greenish (pastSliver)) << pastSliver.toDisplayString (true);
}

TEST (KnobLook, ArcsWidenFromAFourHundredPixelSquare)
{
    // Tall knobs, so the square's side is the width less 4 and starts at x 2. On the row through
    // the centre the body starts at 2 + w: pixel 4 is body with 2-pixel arcs, and only the
    // translucent track's inner half-pixel with 3-pixel arcs (a 5-pixel track).
    struct Case
    {
        int width, side;
        int minAlpha, maxAlpha;
    };
    // With 3-pixel arcs the 5-pixel track is centred on the square's edge at x 2 and reaches 4.5,
    // covering half of pixel 4. At the idle opacity of 0.7 that gives an alpha near 0.5 * 179 =
    // 89, in the middle of 50 to 130.
    const Case cases[] { { 403, 399, 250, 255 }, { 404, 400, 50, 130 } };

    for (const auto& c : cases)
    {
        // Twice the width in height keeps the width as the limit on the square: 806 * 19 / 24 is
        // 638, far above 399.
        KnobFixture fixture (c.width, 2 * c.width);
        const auto image = snapshotOf (fixture.knob);
        const auto row = (int) (2.0f + (float) c.side / 2.0f);

        const auto pixel = image.getPixelAt (4, row).getAlpha();
        EXPECT_GE (pixel, c.minAlpha) << "side " << c.side;
        EXPECT_LE (pixel, c.maxAlpha) << "side " << c.side;
        // Pixel 6 is inside the body for both arc widths, as the body starts at x 4 or x 5. This
        // shows that the lower alpha at pixel 4 comes from the edge and not from a translucent
        // body.
        EXPECT_EQ (image.getPixelAt (6, row).getAlpha(), 255) << "side " << c.side;
    }
}

//==============================================================================
namespace
{
// A window stand-in, so that the mouse can be over a component without a display.
class HeadlessPeer : public juce::ComponentPeer
{
public:
    using ComponentPeer::ComponentPeer;
    using ComponentPeer::globalToLocal;
    using ComponentPeer::localToGlobal;
    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    // Only stores the rectangle; the coordinate conversions and the hit test below work from it.
    void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    // The point is relative to the window, so the position is taken off the bounds before testing.
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    void moveMouseTo (juce::Point<float> position)
    {
        // This is the entry point that real windows use for native mouse events, so JUCE itself
        // finds the component under the position and updates its hover state. The position is
        // relative to the window, and the empty modifiers mean that no button is held.
        handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                          juce::Time::currentTimeMillis());
    }

private:
    juce::Rectangle<int> bounds;
};

struct HeadlessWindow : juce::Component
{
    // Called by addToDesktop(). The component owns the returned peer and deletes it in
    // removeFromDesktop(), so pointers to it are invalid after that.
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new HeadlessPeer (*this, styleFlags); }
};
} // namespace

TEST (KnobLook, ArcsAndPointerAreTranslucentUntilTheMouseIsOver)
{
    KnobFixture fixture (81, 72);
    HeadlessWindow window;
    window.setSize (81, 72);
    window.addAndMakeVisible (fixture.knob);
    window.setVisible (true);
    window.addToDesktop (0);
    auto* peer = dynamic_cast<HeadlessPeer*> (window.getPeer());
    ASSERT_NE (peer, nullptr);

    // (40, 0) is covered by the track alone; (40, 30) by the body, which stays opaque.
    const auto idle = snapshotOf (fixture.knob);
    peer->moveMouseTo ({ 40.0f, 36.0f });
    ASSERT_TRUE (fixture.knob.isMouseOverOrDragging());
    const auto hovered = snapshotOf (fixture.knob);
    // The mouse source belongs to the desktop and outlives this window, so the pointer is moved
    // off the knob before the window goes. The hovered snapshot has to be taken before this.
    peer->moveMouseTo ({ -50.0f, -50.0f });
    window.removeFromDesktop();

    // Alpha 0.7 is stored as 179 of 255.
    EXPECT_GT (hovered.getPixelAt (40, 0).getAlpha(), 245);
    // Row 0 may be only partly covered by the track. Dividing the two alphas cancels that coverage
    // and leaves the opacity, 179 / 255 = 0.702.
    EXPECT_NEAR ((float) idle.getPixelAt (40, 0).getAlpha() / (float) hovered.getPixelAt (40, 0).getAlpha(),
                 179.0f / 255.0f, 0.01f);
    EXPECT_EQ (idle.getPixelAt (40, 30), hovered.getPixelAt (40, 30));
    EXPECT_EQ (boundsWhere (idle, { 0, 59, 81, 13 }, isCaption), boundsWhere (hovered, { 0, 59, 81, 13 }, isCaption));
}

//==============================================================================
TEST (LinearSliderLook, VerticalChoiceSelectorShowsOneTickAndTextPerEntryBottomToTop)
{
    ParameterHost host;
    FLBasedLookAndFeel lookAndFeel;
    PlainSlider selector (host.parameters, orvex::paramId::model);
    selector.setLookAndFeel (&lookAndFeel);
    selector.setSliderStyle (juce::Slider::LinearVertical);
    selector.setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 80);
    selector.setSize (79, 72);

    const auto image = snapshotOf (selector);
    selector.setLookAndFeel (nullptr);

    // Slider area (0, 12, 79, 48): ticks from x 10 to 28 at y 60, 36 and 12; texts from x 32,
    // one 24-pixel row each, top-aligned half a row above their tick.
    std::vector<int> tickRows;
    // Column 11 crosses the ticks but lies left of the texts, so each row found belongs to a tick.
    // Scanning downwards lists the topmost tick first.
    for (int y = 0; y < 72; ++y)
        if (isCaption (image.getPixelAt (11, y)))
            tickRows.push_back (y);
    EXPECT_EQ (tickRows, (std::vector<int> { 12, 36, 60 }));

    const juce::Font font (11.0f);
    const char* texts[] { "Chorous", "Vibratto", "None" };
    for (int i = 0; i < 3; ++i)
    {
        // Entry 0 is at the bottom: its tick is at y 60, so its row starts at 60 - 12 = 48, and
        // the next ones at 24 and 0. Only the upper 12 pixels are searched, which hold the
        // top-aligned text, and 47 is the width left from x 32 to 79.
        const auto row = juce::Rectangle<int> (32, 48 - 24 * i, 47, 12);
        const auto text = boundsWhere (image, row, isCaption);
        EXPECT_FALSE (text.isEmpty()) << texts[i];
        EXPECT_NEAR (text.getRight() - 32, font.getStringWidth (texts[i]), 3) << texts[i];
    }
}

TEST (LinearSliderLook, HorizontalSliderHasNoScale)
{
    FLBasedLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    // Three steps, as many as the vertical selector has entries, so a stepped range alone must not
    // bring up a scale.
    slider.setRange (0.0, 2.0, 1.0);
    slider.setSize (79, 72);

    const auto image = snapshotOf (slider);
    slider.setLookAndFeel (nullptr);

    EXPECT_EQ (countWhere (image, isCaption), 0);
    // Without this, a slider that drew nothing at all would pass the check above.
    EXPECT_GT (countWhere (image, isDrawn), 0);
}

//==============================================================================
TEST (SwitchLook, ThirtySixPixelSwitchHasAnEightPixelLampRedWhenOffGreenYellowWhenOn)
{
    struct Case
    {
        bool on;
        juce::uint32 lamp;
    };
    for (const auto& c : { Case { false, 0xffff0000 }, Case { true, 0xffadff2f } })
    {
        FLBasedLookAndFeel lookAndFeel;
        juce::ToggleButton toggle;
        toggle.setLookAndFeel (&lookAndFeel);
        toggle.setName ("sync");
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.setSize (83, 36);

        const auto image = snapshotOf (toggle);
        toggle.setLookAndFeel (nullptr);

        // Lamp (6, 14, 8, 8) centred in the 16-pixel left part, with a 2-pixel ring on its
        // edge; the caption starts at x 18.
        EXPECT_TRUE (isNear (image.getPixelAt (10, 18), juce::Colour (c.lamp), 8))
            << image.getPixelAt (10, 18).toDisplayString (true);
        // The region stops at x 18 to keep the caption out. The ring straddles the lamp's edge and
        // adds 1 pixel on each side, so 6 to 14 becomes 5 to 15 across, and 14 to 22 becomes 13 to
        // 23 down.
        const auto lamp = boundsWhere (image, { 0, 0, 18, 36 }, isDrawn);
        EXPECT_NEAR (lamp.getX(), 5, 1);
        EXPECT_NEAR (lamp.getRight(), 15, 1);
        EXPECT_NEAR (lamp.getY(), 13, 1);
        EXPECT_NEAR (lamp.getBottom(), 23, 1);

        const auto caption = boundsWhere (image, image.getBounds(), isCaption);
        EXPECT_GE (caption.getX(), 18);
        EXPECT_NEAR (caption.getWidth(), juce::Font (11.0f).getStringWidth ("sync"), 3);
    }
}

//==============================================================================
TEST (PanelLook, At112PixelsHasATwelvePixelHeaderBarAndACentredTitle)
{
    struct Case
    {
        const char* title;
        bool titleDrawn;
    };
    for (const auto& c : { Case { "Delay time - Tape speed", true }, Case { "", false } })
    {
        FLBasedLookAndFeel lookAndFeel;
        juce::GroupComponent panel ("Time panel", c.title);
        panel.setLookAndFeel (&lookAndFeel);
        // Asks for the left on purpose: the title is still expected in the centre, at 334 / 2 =
        // 167.
        panel.setTextLabelPosition (juce::Justification::left);
        panel.setSize (334, 112);

        const auto image = snapshotOf (panel);
        panel.setLookAndFeel (nullptr);

        const juce::Colour header (0xff394349);
        for (auto x : { 10, 167, 320 })
        {
            // Row 11 is the last of the header and row 12 the first below it, so the pair fixes
            // the height at exactly 12, at both ends and in the middle.
            EXPECT_TRUE (isNear (image.getPixelAt (x, 11), header, 2)) << x;
            EXPECT_FALSE (isNear (image.getPixelAt (x, 12), header, 8)) << x;
        }
        // Halfway down the header, one pixel in from either side, nothing is drawn; x 332 mirrors
        // x 1 in a width of 334.
        EXPECT_EQ (image.getPixelAt (1, 6).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (332, 6).getAlpha(), 0);

        const auto title = boundsWhere (image, image.getBounds(), isCaption);
        EXPECT_EQ (! title.isEmpty(), c.titleDrawn) << c.title;
        if (c.titleDrawn)
        {
            EXPECT_NEAR (title.toFloat().getCentreX(), 167.0f, 2.0f);
            EXPECT_LE (title.getBottom(), 12);
        }
    }
}
