/*
 * Builds the plug-in window and keeps its layout in step with its size. The constructor binds the
 * controls to the parameter tree, sets the size limits and the look and feel, adds the children,
 * and ends with the accessibility pass, which reads names and texts set before it. resized() cuts
 * strips off one shrinking rectangle, so the order of the cuts decides where things land;
 * placePanel() does the part the four panels share. paint() fills only the background. A new
 * visible control needs an entry in a child list, in the focus order and in the layout.
 */
#include "editor/DelaysEditor.h"

#include "processor/DelaysAudioProcessor.h"
#include "processor/Parameters.h"

// Normally set by the build for this file alone.
#ifndef ORVEX_MAKER_HOST
#define ORVEX_MAKER_HOST "kestrune.com"
#endif
#ifndef ORVEX_MAKER_URL
#define ORVEX_MAKER_URL "https://kestrune.com"
#endif

namespace
{
// The header height and the link width stay the same at every window size; the panels share out
// what is left.
constexpr int headerHeight = 26;
constexpr int linkWidth = 80;
// Pixels of title height for each whole multiple of the base height.
constexpr int titleHeightPerScale = 20;
// The time panel keeps only a thin bottom margin: the oscilloscope fills the rest of it.
constexpr int timePanelBottomMargin = 6;
// Taken off the left and the right of a panel's content, not off its top or bottom.
constexpr int panelSideInset = 4;

// Both colours have full alpha (ff), which the opaque editor relies on: its background must cover
// everything behind it.
const juce::Colour backgroundBottomLeft { 0xff79858b };
const juce::Colour backgroundTopRight { 0xff5f686c };
} // namespace

// Members are built in the order the header declares them, so valueTreeState is already bound when
// the controls take it.
DelaysEditor::DelaysEditor (DelaysAudioProcessor& owner, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (owner), valueTreeState (state), nameLabel ("Name label", JucePlugin_Name),
      versionLabel ("Version label", "(alpha)"), feedbackPanel ("Feedback panel", "Feedback effects"),
      repeatDial (valueTreeState, orvex::paramId::repeat), highPassDial (valueTreeState, orvex::paramId::hpfCutOff),
      distortionDial (valueTreeState, orvex::paramId::fbDistortionPreGain),
      feedbackFilterSwitch (valueTreeState, orvex::paramId::fbFilterBypass),
      lowPassDial (valueTreeState, orvex::paramId::lpfCutOff), timePanel ("Time panel", "Delay time - Tape speed"),
      timeDial (valueTreeState, orvex::paramId::time), syncSwitch (valueTreeState, orvex::paramId::sync),
      directionSwitch (valueTreeState, orvex::paramId::function), beatsDial (valueTreeState, orvex::paramId::beats),
      effectsPanel ("Effects panel", "After effects"), modulationDial (valueTreeState, orvex::paramId::mod),
      modelSelector (valueTreeState, orvex::paramId::model), masterPanel ("Master panel", "Mix"),
      dryDial (valueTreeState, orvex::paramId::dry), wetDial (valueTreeState, orvex::paramId::wet)
{
    // A promise to JUCE that paint() covers the whole area, so nothing behind the editor has to be
    // drawn first.
    setOpaque (true);
    setResizable (true, true);
    // The editor has no size yet, so the limits give it its first size and its first layout.
    setResizeLimits (baseWidth, baseHeight, baseWidth * maximumScale, baseHeight * maximumScale);
    // 500 / 250 gives 2, the same ratio as the largest size, 1500 × 750, so width and height reach
    // their limits together.
    getConstrainer()->setFixedAspectRatio ((double) baseWidth / baseHeight);
    // Children that set no look and feel of their own find this one through their parent.
    setLookAndFeel (&lookAndFeel);

    // Children are added back to front: each panel comes before its controls, or its filled
    // background would cover them. feedbackFilterSwitch is left out, which keeps it off screen
    // while its attachment still works.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &nameLabel, &versionLabel, &feedbackPanel, &highPassDial, &distortionDial, &lowPassDial, &timePanel,
             &repeatDial, &timeDial, &syncSwitch, &directionSwitch, &beatsDial, &effectsPanel, &modulationDial,
             &modelSelector })
        addAndMakeVisible (child);

    // The look and feel draws its value scale for this style only; with the text box off, that
    // scale is what shows the values.
    modelSelector.setSliderStyle (juce::Slider::LinearVertical);
    modelSelector.setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 80);

    for (juce::Component* child : std::initializer_list<juce::Component*> { &masterPanel, &dryDial, &wetDial, &link })
        addAndMakeVisible (child);

    link.setButtonText (ORVEX_MAKER_HOST);
    link.setURL (juce::URL (ORVEX_MAKER_URL));
    // The false keeps the text at 12 instead of letting it grow with the button's height.
    link.setFont (juce::Font (12.0f, juce::Font::plain), false, juce::Justification::horizontallyCentred);

    addAndMakeVisible (analyser);
    // Low-pass first, then high-pass: both pointers have the same type, so the compiler would
    // accept a swap.
    analyser.setFilterDials (&lowPassDial, &highPassDial);

    addAndMakeVisible (scope);

    // Comes last because it copies the control names, the panel texts and the link's text into
    // titles.
    setUpAccessibility();
}

DelaysEditor::~DelaysEditor()
{
    // Nothing may still refer to the look and feel when the members, it first, go.
    setLookAndFeel (nullptr);
}

void DelaysEditor::setUpAccessibility()
{
    // Screen readers name every control by the caption the look and feel draws for it.
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &timeDial, &beatsDial, &repeatDial, &syncSwitch, &directionSwitch, &distortionDial, &highPassDial,
             &lowPassDial, &feedbackFilterSwitch, &modulationDial, &modelSelector, &dryDial, &wetDial })
        control->setTitle (control->getName());

    for (auto* panel : { &timePanel, &feedbackPanel, &effectsPanel, &masterPanel })
        panel->setTitle (panel->getText());

    link.setTitle (link.getButtonText());
    // The displays have no caption to copy, so their titles are written out here.
    scope.setTitle ("Tape oscilloscope");
    analyser.setTitle ("Feedback spectrum");

    // Knobs take the keyboard like the switches and the link already do (arrow keys move them).
    for (juce::Component* slider :
         std::initializer_list<juce::Component*> { &timeDial, &beatsDial, &repeatDial, &distortionDial, &highPassDial,
                                                   &lowPassDial, &modulationDial, &modelSelector, &dryDial, &wetDial })
        slider->setWantsKeyboardFocus (true);

    // Reading order, panel by panel along the signal path: delay time, feedback, after effects,
    // mix; the link, which leaves the plug-in, comes last. Items that take no keyboard focus
    // (labels, panels, displays) still give screen readers the same order.
    int order = 0;
    // The numbers run from 1 for nameLabel to 21 for link. Counting starts at 1 because JUCE reads
    // 0 as no explicit order and puts such components after the numbered ones.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &nameLabel,   &versionLabel,    &timePanel,    &timeDial,       &beatsDial,      &repeatDial,
             &syncSwitch,  &directionSwitch, &scope,        &feedbackPanel,  &distortionDial, &highPassDial,
             &lowPassDial, &analyser,        &effectsPanel, &modulationDial, &modelSelector,  &masterPanel,
             &dryDial,     &wetDial,         &link })
        child->setExplicitFocusOrder (++order);

    // Tab cycles inside the editor instead of running off into the host's window.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

//==============================================================================
void DelaysEditor::paint (juce::Graphics& g)
{
    // The gradient's end points follow the current size, so it always runs from corner to corner.
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    g.setGradientFill (
        juce::ColourGradient (backgroundBottomLeft, 0.0f, height, backgroundTopRight, width, 0.0f, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, height));
}

// The rectangle comes in by value, so the caller's copy stays whole. With a title of 20 and a
// bottom margin of 6, a 334 × 112 panel leaves 326 × 86 for its controls.
juce::Rectangle<int> DelaysEditor::placePanel (juce::GroupComponent& panel, juce::Rectangle<int> bounds,
                                               int titleHeight, int bottomMargin)
{
    panel.setBounds (bounds);
    auto content = bounds.reduced (panelSideInset, 0);
    content.removeFromTop (titleHeight);
    content.removeFromBottom (bottomMargin);
    return content;
}

void DelaysEditor::resized()
{
    // Panel titles grow in whole steps of the base size, not continuously.
    const int wholeSteps = getHeight() / baseHeight;
    // A height of 499 gives one step and a title of 20; 500 gives two and 40. The minimum height
    // of 250 keeps the count at one or more, which the scope's height below depends on.
    const auto titleHeight = (int) ((float) wholeSteps * (float) titleHeightPerScale);

    auto area = getLocalBounds();
    auto header = area.removeFromTop (headerHeight);
    link.setBounds (header.removeFromRight (linkWidth));
    // The font is set before the text is measured, since the label's width comes from that font.
    // The version label then takes what the link and the name leave.
    nameLabel.setFont (juce::Font ((float) header.getHeight() - 2.0f, juce::Font::plain));
    nameLabel.setBounds (header.removeFromLeft (nameLabel.getFont().getStringWidth (nameLabel.getText())));
    versionLabel.setBounds (header);

    // The right column is cut off first; leftColumn is only another name for what remains of area.
    // The full height is stored because the cuts below shrink the column, and both columns split
    // at the same half.
    auto rightColumn = area.removeFromRight (getWidth() / 3);
    auto& leftColumn = area;
    const auto columnHeight = leftColumn.getHeight();

    {
        auto content =
            placePanel (timePanel, leftColumn.removeFromTop (columnHeight / 2), titleHeight, timePanelBottomMargin);
        // Scope and bottom margin together take exactly titleHeight (14 + 6 = 20 at the base
        // size), so the dials end level with those in panels that pass titleHeight as their
        // margin.
        scope.setBounds (content.removeFromBottom (titleHeight - timePanelBottomMargin));
        // Integer division leaves the remainder to the last column: of 326 pixels the three dials
        // get 81 each and the switches 83.
        const auto quarter = content.getWidth() / 4;
        timeDial.setBounds (content.removeFromLeft (quarter));
        beatsDial.setBounds (content.removeFromLeft (quarter));
        repeatDial.setBounds (content.removeFromLeft (quarter));
        syncSwitch.setBounds (content.removeFromTop (content.getHeight() / 2));
        directionSwitch.setBounds (content);
    }
    {
        auto content = placePanel (feedbackPanel, leftColumn, titleHeight, titleHeight);
        const auto quarter = content.getWidth() / 4;
        distortionDial.setBounds (content.removeFromLeft (quarter));
        highPassDial.setBounds (content.removeFromLeft (quarter));
        lowPassDial.setBounds (content.removeFromLeft (quarter));
        // At most as high as a quarter is wide; removeFromTop stops at the height there is, so at
        // the base size the display gets 72 rather than 81.
        analyser.setBounds (content.removeFromTop (quarter));
    }
    {
        auto content =
            placePanel (effectsPanel, rightColumn.removeFromTop (columnHeight / 2), titleHeight, titleHeight);
        const auto half = content.getWidth() / 2;
        modulationDial.setBounds (content.removeFromLeft (half));
        modelSelector.setBounds (content.removeFromLeft (half));
    }
    {
        auto content = placePanel (masterPanel, rightColumn, titleHeight, titleHeight);
        const auto half = content.getWidth() / 2;
        dryDial.setBounds (content.removeFromLeft (half));
        wetDial.setBounds (content.removeFromLeft (half));
    }
}
