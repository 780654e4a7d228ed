/*
 * Tests the plugin editor as a whole: where it places its children, how it resizes and paints, how
 * keyboard and screen reader users move through it, and how its two displays connect to the
 * processor. The tests open an editor on a processor, find children by short keys, and compare
 * bounds, texts, orders or snapshot pixels with expected ones. Tests that need sound run blocks
 * through a ProcessorHarness and call the displays' timerCallback by hand, so no message loop has
 * to run. The processor is declared before the editor in each test and so outlives it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "processor/Parameters.h"
#include "support/ProcessorHarness.h"
#include "support/TolerateAssertions.h"
#include "tests/editor/OpenEditor.h"

namespace
{
using Bounds = juce::Rectangle<int>;
using Delay = DelayWithFeedback<float, 2300>;

// The colour of an empty display, used to tell a blank scope from a drawn one by counting the
// pixels that equal it exactly.
const juce::Colour displayBackground { 0xff4b5458 };

// The editor's children under short names: components by their name (controls carry their
// parameter's display name), the link and the two displays by their kind.
juce::String keyOf (DelaysEditor& editor, juce::Component* child)
{
    // The two displays are recognised by address, before names are looked at.
    if (child == &editor.getAnalyser())
        return "analyser";
    if (child == &editor.getScope())
        return "scope";
    if (dynamic_cast<juce::HyperlinkButton*> (child) != nullptr)
        return "link";
    return child->getName();
}

// The children in z-order, without the framework's corner resizer.
std::vector<juce::Component*> ownChildren (DelaysEditor& editor)
{
    std::vector<juce::Component*> children;
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
            children.push_back (child);
    return children;
}

// Returns the first child with the key, searching in z-order. A missing key records a failure and
// returns the editor itself, so the reference stays valid and the test goes on; casting it to an
// unrelated type such as Label then throws.
juce::Component& child (DelaysEditor& editor, const juce::String& key)
{
    for (auto* c : ownChildren (editor))
        if (keyOf (editor, c) == key)
            return *c;
    ADD_FAILURE() << "no child " << key;
    return editor;
}

// Keeps the order of the list, so stacking and tab orders can be compared as lists of keys.
std::vector<juce::String> keysOf (DelaysEditor& editor, const std::vector<juce::Component*>& components)
{
    std::vector<juce::String> keys;
    keys.reserve (components.size());
    for (auto* c : components)
        keys.push_back (keyOf (editor, c));
    return keys;
}

// Taken at scale 1, so one image pixel is one component pixel and component bounds can index the
// image directly.
juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// getRight and getBottom lie just outside the region, so a region of 326 by 14 visits exactly 4564
// pixels.
int countWhere (const juce::Image& image, Bounds region, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// Walks the size of a, so both images should show the same component at the same size.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

// One band above 0 counts as showing something; the tests expect a newly opened analyser to have
// none.
bool anyLevel (AnalyserComponent& analyser)
{
    for (int band = 0; band < AnalyserComponent::numBands; ++band)
        if (analyser.getLevel (band) > 0.0f)
            return true;
    return false;
}

// Plays noise through the processor block by block, letting the analyser's timer tick after
// each block as the message thread would, until the analyser shows a level.
bool playUntilAnalyserShows (ProcessorHarness& host, AnalyserComponent& analyser, int maxSamples = 96000)
{
    // One block of noise is played over and over; the default of 96000 samples allows at most 188
    // blocks of 512 before the helper gives up.
    const auto signal = host.noise (512, 7);
    for (int played = 0; played < maxSamples; played += 512)
    {
        host.run (signal);
        analyser.timerCallback();
        if (anyLevel (analyser))
            return true;
    }
    return false;
}

// Gives the stage inside the processor's chain, not a copy, so its address can be compared with
// the buffer the analyser is attached to.
Delay& delayOf (ProcessorHarness& host) { return host.processor.getChain().get<DelaysAudioProcessor::delayStage>(); }
} // namespace

//==============================================================================
TEST (DelaysEditorLayout, PlacesEveryChildAtTheInitialSizeAndAtTwiceIt)
{
    struct Row
    {
        const char* child;
        Bounds small, large;
    };
    // At 500 by 250 the 26-pixel header leaves 224, so two panel rows of 112, and title margins of
    // 20 above and below leave knobs of 72. At 1000 by 500 the remaining 474 gives rows of 237,
    // and margins of 40 leave 157. Columns share the panel's width less 4 on each side, and in the
    // four-column panels the last one takes the remainder: 334 - 8 = 326 gives 81, 81, 81 and 83.
    const Row rows[] = {
        { "link", { 420, 0, 80, 26 }, { 920, 0, 80, 26 } },
        { "Time panel", { 0, 26, 334, 112 }, { 0, 26, 667, 237 } },
        { "scope", { 4, 118, 326, 14 }, { 4, 223, 659, 34 } },
        { "time", { 4, 46, 81, 72 }, { 4, 66, 164, 157 } },
        { "16ths", { 85, 46, 81, 72 }, { 168, 66, 164, 157 } },
        { "repeat", { 166, 46, 81, 72 }, { 332, 66, 164, 157 } },
        { "sync", { 247, 46, 83, 36 }, { 496, 66, 167, 78 } },
        { "revers", { 247, 82, 83, 36 }, { 496, 144, 167, 79 } },
        { "Feedback panel", { 0, 138, 334, 112 }, { 0, 263, 667, 237 } },
        { "Distortion", { 4, 158, 81, 72 }, { 4, 303, 164, 157 } },
        { "HPF", { 85, 158, 81, 72 }, { 168, 303, 164, 157 } },
        { "LPF", { 166, 158, 81, 72 }, { 332, 303, 164, 157 } },
        { "analyser", { 247, 158, 83, 72 }, { 496, 303, 167, 157 } },
        { "Effects panel", { 334, 26, 166, 112 }, { 667, 26, 333, 237 } },
        { "amount", { 338, 46, 79, 72 }, { 671, 66, 162, 157 } },
        { "type", { 417, 46, 79, 72 }, { 833, 66, 162, 157 } },
        { "Master panel", { 334, 138, 166, 112 }, { 667, 263, 333, 237 } },
        { "dry", { 338, 158, 79, 72 }, { 671, 303, 162, 157 } },
        { "wet", { 417, 158, 79, 72 }, { 833, 303, 162, 157 } },
    };

    DelaysAudioProcessor processor;
    OpenEditor editor (processor);
    // The name label gets exactly its text's width in a 24-pixel plain font.
    const auto n = juce::Font (24.0f, juce::Font::plain).getStringWidth ("Orvex");

    // First as constructed (no size call), then after the host doubles it.
    for (const bool large : { false, true })
    {
        // The first pass makes no size call, so it checks the layout that the constructor alone
        // produces.
        if (large)
            editor->setSize (1000, 500);
        SCOPED_TRACE (large ? "1000 x 500" : "500 x 250");
        // The version label fills the gap between the name and the link, so its width depends on
        // the link's left edge.
        const auto linkX = large ? 920 : 420;

        for (const auto& row : rows)
            EXPECT_EQ (child (*editor, row.child).getBounds(), large ? row.large : row.small) << row.child;

        auto& name = dynamic_cast<juce::Label&> (child (*editor, "Name label"));
        EXPECT_EQ (name.getBounds(), Bounds (0, 0, n, 26));
        EXPECT_FLOAT_EQ (name.getFont().getHeight(), 24.0f);
        EXPECT_EQ (child (*editor, "Version label").getBounds(), Bounds (n, 0, linkX - n, 26));
    }
}

TEST (DelaysEditorLayout, TitleMarginsStepWithWholeMultiplesOfTheBaseHeightAndTheScopeFillsTheTimePanelsMargin)
{
    DelaysAudioProcessor processor;
    OpenEditor editor (processor);

    // The margin is 20 for each whole 250 pixels of height, so 499 still gives 20 while 500 gives
    // 40.
    for (const auto& [height, titleHeight] :
         { std::pair { 250, 20 }, { 499, 20 }, { 500, 40 }, { 749, 40 }, { 750, 60 } })
    {
        editor->setSize (2 * height, height);
        SCOPED_TRACE (height);
        const auto timePanel = child (*editor, "Time panel").getBounds();
        const auto timeKnob = child (*editor, "time").getBounds();
        const auto scope = child (*editor, "scope").getBounds();

        EXPECT_EQ (timeKnob.getY() - timePanel.getY(), titleHeight);
        EXPECT_EQ (child (*editor, "Distortion").getY() - child (*editor, "Feedback panel").getY(), titleHeight);
        // The same margin is kept below the knobs, measured here from the panel's bottom edge.
        EXPECT_EQ (child (*editor, "Master panel").getBottom() - child (*editor, "dry").getBottom(), titleHeight);

        // The oscilloscope spans the time panel's inner width below the knobs, 6 pixels above its bottom.
        EXPECT_EQ (scope, Bounds::leftTopRightBottom (timePanel.getX() + 4, timeKnob.getBottom(),
                                                      timePanel.getRight() - 4, timePanel.getBottom() - 6));
        // At a height of 250 that is 20 - 6 = 14 pixels, from 118 to 132 in a panel that ends at
        // 138.
        EXPECT_EQ (scope.getHeight(), titleHeight - 6);
    }
}

TEST (DelaysEditorLayout, AnalyserIsAsHighAsTheKnobsOrAQuarterOfTheInnerWidthWhicheverIsLess)
{
    DelaysAudioProcessor processor;
    OpenEditor editor (processor);

    // Knob-limited at the limits and at 1000 × 500, width-limited in between.
    for (const auto& [width, height, analyserHeight] :
         { std::tuple { 500, 250, 72 }, { 800, 400, 131 }, { 998, 499, 164 }, { 1000, 500, 157 }, { 1500, 750, 242 } })
    {
        editor->setSize (width, height);
        SCOPED_TRACE (width);
        const auto analyser = child (*editor, "analyser").getBounds();
        const auto lowPass = child (*editor, "LPF").getBounds();

        // At 800 by 400 the knobs are 147 high but a quarter of the inner width is 131, so the
        // width decides. At 1000 by 500 a quarter of 659 is 164, so the knobs' 157 decides.
        EXPECT_EQ (analyser.getHeight(), analyserHeight);
        EXPECT_EQ (analyser.getY(), lowPass.getY());
        EXPECT_EQ (analyser.getX(), lowPass.getRight());
        // Only the height is limited; the width still runs from the LPF knob to the panel's
        // 4-pixel margin.
        EXPECT_EQ (analyser.getRight(), child (*editor, "Feedback panel").getRight() - 4);
    }
}

//==============================================================================
TEST (DelaysEditor, OpensAt500By250WithItsChildrenStackedInOrderAndTheFilterSwitchHidden)
{
    DelaysAudioProcessor processor;
    OpenEditor editor (processor);

    EXPECT_EQ (editor->getBounds(), Bounds (0, 0, 500, 250));
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (editor->getNumChildComponents() - (int) ownChildren (*editor).size(), 1) << "one corner resizer";

    // Bottom to top; the oscilloscope is on top.
    const std::vector<juce::String> zOrder { "Name label",    "Version label", "Feedback panel", "HPF",
                                             "Distortion",    "LPF",           "Time panel",     "repeat",
                                             "time",          "sync",          "revers",         "16ths",
                                             "Effects panel", "amount",        "type",           "Master panel",
                                             "dry",           "wet",           "link",           "analyser",
                                             "scope" };
    // The whole list is compared, so an added, missing or moved child fails here.
    EXPECT_EQ (keysOf (*editor, ownChildren (*editor)), zOrder);
    for (auto* c : ownChildren (*editor))
    {
        EXPECT_TRUE (c->isVisible()) << keyOf (*editor, c);
        // getLookAndFeel climbs to the parents when a child has none of its own, so a look and
        // feel set on the editor alone is enough to pass.
        EXPECT_NE (dynamic_cast<FLBasedLookAndFeel*> (&c->getLookAndFeel()), nullptr) << keyOf (*editor, c);
    }

    EXPECT_EQ (dynamic_cast<juce::Label&> (child (*editor, "Name label")).getText(), "Orvex");
    EXPECT_EQ (dynamic_cast<juce::Label&> (child (*editor, "Version label")).getText(), "(alpha)");
    for (const auto& [panel, title] : { std::pair { "Time panel", "Delay time - Tape speed" },
                                        { "Feedback panel", "Feedback effects" },
                                        { "Effects panel", "After effects" },
                                        { "Master panel", "Mix" } })
        EXPECT_EQ (dynamic_cast<juce::GroupComponent&> (child (*editor, panel)).getText(), title);

    auto& selector = dynamic_cast<juce::Slider&> (child (*editor, "type"));
    EXPECT_EQ (selector.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (selector.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (selector.isTextBoxEditable());
    // The slider keeps the size of its text box even while the box is not shown.
    EXPECT_EQ (selector.getTextBoxWidth(), 80);
    EXPECT_EQ (selector.getTextBoxHeight(), 80);

    // The link names the maker's host and opens the maker's address, which is also its tooltip.
    auto& link = dynamic_cast<juce::HyperlinkButton&> (child (*editor, "link"));
    // Checked first, because two empty strings would satisfy the comparison below.
    EXPECT_TRUE (link.getButtonText().isNotEmpty());
    EXPECT_EQ (link.getURL().getDomain(), link.getButtonText());
    // Passing false leaves the query parameters out of the text.
    EXPECT_EQ (link.getTooltip(), link.getURL().toString (false));

    // The feedback filter switch stays bound but is not shown.
    EXPECT_EQ (std::count_if (editor->getChildren().begin(), editor->getChildren().end(),
                              [] (auto* c) { return c->getName() == "fb Filter Active"; }),
               0);

    // The analyser follows the editor's cut-off dials: moving one redraws its outline.
    auto& analyser = editor->getAnalyser();
    // No audio or timer runs between the two images, so a difference can only come from the dial.
    const auto before = snapshotOf (analyser);
    dynamic_cast<juce::Slider&> (child (*editor, "HPF")).setValue (5000.0);
    const auto after = snapshotOf (analyser);
    EXPECT_GT (countDifferentPixels (before, after), 0);
}

TEST (DelaysEditor, ResizingKeepsWidthTwiceTheHeightWithin500By250And1500By750)
{
    DelaysAudioProcessor processor;
    OpenEditor editor (processor);
    auto* constrainer = editor->getConstrainer();
    // Ends the test on null, because the pointer is used from here on.
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2.0);

    struct Drag
    {
        Bounds proposed, expected;
    };
    // Sizes below 500 by 250 are raised and sizes above 1500 by 750 lowered, even by a single
    // pixel as with 1501 by 751. A size within the limits that already has the 2 to 1 shape is
    // kept.
    const Drag drags[] = {
        { { 0, 0, 100, 100 }, { 0, 0, 500, 250 } },
        { { 0, 0, 3000, 3000 }, { 0, 0, 1500, 750 } },
        { { 0, 0, 1200, 600 }, { 0, 0, 1200, 600 } },
        { { 0, 0, 1501, 751 }, { 0, 0, 1500, 750 } },
    };
    for (const auto& drag : drags)
    {
        // As the corner resizer asks: stretching the bottom and the right edges.
        editor->setBounds (0, 0, 500, 250);
        // The four flags stand for the top, left, bottom and right edges, so the top left corner
        // stays in place.
        constrainer->setBoundsForComponent (editor.get(), drag.proposed, false, false, true, true);
        EXPECT_EQ (editor->getBounds(), drag.expected) << drag.proposed.toString();
    }

    // These proposals are off the 2 to 1 shape, such as 900 by 300. Only the ratio and the limits
    // are checked, not which side gives way.
    for (const auto proposed : { Bounds (0, 0, 900, 300), Bounds (0, 0, 600, 700), Bounds (0, 0, 1400, 500) })
    {
        // Goes back to the smallest size each time, so the result of one proposal cannot affect
        // the next.
        editor->setBounds (0, 0, 500, 250);
        constrainer->setBoundsForComponent (editor.get(), proposed, false, false, true, true);
        const auto size = editor->getBounds();
        EXPECT_EQ (size.getWidth(), 2 * size.getHeight()) << proposed.toString();
        EXPECT_TRUE (size.getWidth() >= 500 && size.getWidth() <= 1500) << size.toString();
    }
}

TEST (DelaysEditor, PaintsADiagonalGradientFromTheBottomLeftToTheTopRightCorner)
{
    DelaysAudioProcessor processor;
    OpenEditor editor (processor);
    editor->setSize (1000, 500);

    // The image starts out transparent, so a corner that paint leaves out fails the alpha check.
    juce::Image image (juce::Image::ARGB, 1000, 500, true);
    {
        // The inner braces end the graphics context before the pixels are read.
        juce::Graphics g (image);
        // Calling paint directly draws the editor's own background without the children that lie
        // on top of it.
        editor->paint (g);
    }

    // Colour is constant across the gradient line's normals: the other two corners sit at 1/5 and 4/5.
    const juce::Colour bottomLeft { 0xff79858b }, topRight { 0xff5f686c };
    for (const auto& [x, y, proportion] :
         { std::tuple { 0, 499, 0.0f }, { 999, 0, 1.0f }, { 0, 0, 0.2f }, { 999, 499, 0.8f } })
    {
        // The line runs from (0, 500) to (1000, 0). The top left corner projects onto it at 500 ×
        // 500 / (1000 × 1000 + 500 × 500) = 0.2, and the bottom right one at 1000 × 1000 / 1250000
        // = 0.8.
        const auto expected = bottomLeft.interpolatedWith (topRight, proportion);
        const auto actual = image.getPixelAt (x, y);
        // Two levels per channel allow for rounding and for the pixel lying slightly off the exact
        // corner.
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << x << "," << y;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << x << "," << y;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << x << "," << y;
        EXPECT_EQ (actual.getAlpha(), 255);
    }
}

TEST (DelaysEditor, IsDestroyedWithNothingLeftOnItsLookAndFeel)
{
    DelaysAudioProcessor processor;
    OpenEditor editor (processor);
    editor->setSize (1000, 500);
    // Painting once makes the children use their look and feel before the editor goes.
    snapshotOf (*editor);

    // Deleting a look and feel that a component still uses trips the framework's check.
    TolerateAssertions lookAndFeelChecks ("juce_LookAndFeel.cpp");
    // Closed by hand, because locals are destroyed in reverse order: at the end of the test
    // lookAndFeelChecks would go before the editor and could count nothing.
    editor.close();
    EXPECT_EQ (lookAndFeelChecks.tolerated, 0);
}

//==============================================================================
TEST (DelaysEditorAccessibility, ControlsAndDisplaysAreTitledWithTheirCaptions)
{
    DelaysAudioProcessor processor;
    OpenEditor editor (processor);

    // These keys are the component names, so each control is found by its caption and must carry
    // the same text as its title.
    for (const auto* control :
         { "time", "16ths", "repeat", "sync", "revers", "Distortion", "HPF", "LPF", "amount", "type", "dry", "wet" })
        EXPECT_EQ (child (*editor, control).getTitle(), control);

    // Panels are titled with the text they show, such as "Mix", not with the component name that
    // serves as their key.
    for (const auto* panel : { "Time panel", "Feedback panel", "Effects panel", "Master panel" })
        EXPECT_EQ (child (*editor, panel).getTitle(),
                   dynamic_cast<juce::GroupComponent&> (child (*editor, panel)).getText());

    EXPECT_EQ (child (*editor, "link").getTitle(),
               dynamic_cast<juce::Button&> (child (*editor, "link")).getButtonText());
    EXPECT_EQ (editor->getScope().getTitle(), "Tape oscilloscope");
    EXPECT_EQ (editor->getAnalyser().getTitle(), "Feedback spectrum");
    for (auto* c : ownChildren (*editor))
        EXPECT_TRUE (c->isAccessible()) << keyOf (*editor, c);
}

TEST (DelaysEditorAccessibility, TabMovesThroughTheControlsPanelByPanelThenToTheLink)
{
    DelaysAudioProcessor processor;
    OpenEditor editor (processor);
    EXPECT_TRUE (editor->isKeyboardFocusContainer());

    // This differs from the z-order, where HPF lies below Distortion and repeat below time, so
    // stacking alone would give the wrong sequence.
    const std::vector<juce::String> tabOrder { "time", "16ths",  "repeat", "sync", "revers", "Distortion", "HPF",
                                               "LPF",  "amount", "type",   "dry",  "wet",    "link" };
    auto traverser = editor->createKeyboardFocusTraverser();
    // Panels, labels and displays are absent from the expected list, so this also checks that Tab
    // does not stop on them.
    EXPECT_EQ (keysOf (*editor, traverser->getAllComponents (editor.get())), tabOrder);

    // Step by step from the first control, as Tab does.
    std::vector<juce::Component*> visited { traverser->getDefaultComponent (editor.get()) };
    // getNextComponent returns null after the last control, which ends the walk.
    while (auto* next = traverser->getNextComponent (visited.back()))
        visited.push_back (next);
    EXPECT_EQ (keysOf (*editor, visited), tabOrder);

    // Screen readers read the displays within their panels, in the same order.
    const auto all = keysOf (*editor, editor->createFocusTraverser()->getAllComponents (editor.get()));
    // The index of a key in the reading order; a smaller one is read earlier.
    const auto position = [&] (const char* key) { return std::find (all.begin(), all.end(), key) - all.begin(); };
    // revers is the time panel's last control, so the scope must be read after the panel's
    // controls and before the next panel begins. The analyser is held to the same rule after LPF.
    EXPECT_LT (position ("revers"), position ("scope"));
    EXPECT_LT (position ("scope"), position ("Feedback panel"));
    EXPECT_LT (position ("LPF"), position ("analyser"));
    EXPECT_LT (position ("analyser"), position ("Effects panel"));
}

//==============================================================================
TEST (EditorCreation, AttachesTheAnalyserToTheDelayTapAndGivesTheScopeTheTape)
{
    ProcessorHarness host;
    host.set (orvex::paramId::time, 53.0f);
    host.prepare();
    OpenEditor editor (host.processor);
    auto& delay = delayOf (host);

    // Compares addresses: the analyser must be attached to this processor's own delay stage.
    EXPECT_EQ (editor->getAnalyser().getSpiedBuffer(), &delay);
    EXPECT_TRUE (delay.hasSpy());
    EXPECT_TRUE (playUntilAnalyserShows (host, editor->getAnalyser()));

    // The scope shows this processor's tape, rotated at its head.
    auto& scope = editor->getScope();
    // No block runs between this tick and the copy below, so both see the tape at the same head
    // position.
    scope.timerCallback();
    juce::AudioBuffer<double> tape;
    delay.getTape().copyForwardTrackFromHead (tape);
    // The copy must hold one full lap, or the expected columns would be worked out from the wrong
    // stretch of tape.
    ASSERT_EQ (tape.getNumSamples(), delay.getTape().getLength());
    EXPECT_EQ (scope.getColumns(), ScopeComponent::computeColumnRanges (tape, 0, scope.getWidth()));
    EXPECT_FALSE (scope.getWaveform().isEmpty());
}

TEST (EditorCreation, BeforeTheFirstPreparationShowsOnlyBackgroundsUntilAudioRuns)
{
    ProcessorHarness host;
    host.set (orvex::paramId::time, 53.0f);
    // Opened before host.prepare, so both displays first have to cope with a processor that has
    // not been set up.
    OpenEditor editor (host.processor);
    editor->setSize (1000, 500);
    auto& analyser = editor->getAnalyser();
    auto& scope = editor->getScope();

    analyser.timerCallback();
    scope.timerCallback();
    EXPECT_FALSE (anyLevel (analyser));
    // With nothing to show, the scope holds no columns at all rather than a row of flat ones.
    EXPECT_TRUE (scope.getColumns().empty());

    const auto isBackground = [] (juce::Colour c) { return c == displayBackground; };
    auto image = snapshotOf (*editor);
    // The scope is a direct child of the editor, so its bounds are already in the snapshot's
    // coordinates.
    const auto scopeArea = scope.getBounds();
    // Each pixel of the area has to match, which at this size is 659 × 34 = 22406 of them.
    EXPECT_EQ (countWhere (image, scopeArea, isBackground), scopeArea.getWidth() * scopeArea.getHeight());

    // Prepared while the editor is open: the same displays must pick up the audio without being
    // reopened.
    host.prepare();
    EXPECT_TRUE (playUntilAnalyserShows (host, analyser));
    scope.timerCallback();
    image = snapshotOf (*editor);
    // A single pixel of another colour is enough, so the check does not depend on the waveform's
    // exact shape.
    EXPECT_LT (countWhere (image, scopeArea, isBackground), scopeArea.getWidth() * scopeArea.getHeight());
}

TEST (EditorCreation, AReopenedEditorReceivesTheBlocksAndTheClosedOneIsDetached)
{
    ProcessorHarness host;
    host.set (orvex::paramId::time, 53.0f);
    host.prepare();
    auto& delay = delayOf (host);

    {
        // The inner braces close this editor while the processor lives on, so the next check sees
        // the delay after the analyser has gone.
        OpenEditor first (host.processor);
        EXPECT_TRUE (playUntilAnalyserShows (host, first->getAnalyser()));
    }
    EXPECT_FALSE (delay.hasSpy());
    host.run (host.noise (4096, 3)); // nothing to call any more

    OpenEditor second (host.processor);
    EXPECT_EQ (second->getAnalyser().getSpiedBuffer(), &delay);
    // The new analyser starts with no level, although the first one had already shown some from
    // the same delay. Only then does a level seen on the next line prove that the blocks reach the
    // new one.
    EXPECT_FALSE (anyLevel (second->getAnalyser()));
    EXPECT_TRUE (playUntilAnalyserShows (host, second->getAnalyser()));
}
