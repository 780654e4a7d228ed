/*
 * Tests the editor's knob, slider and switch against parameters held by a ParameterHost. Input
 * comes from mouse handlers called with hand-made events, from triggerClick or from changes to the
 * parameters, and the result is read back from the parameter or the control. Changes that JUCE
 * delivers as messages need pumpMessages before they can be checked. The last test uses probe
 * types that write to a shared log to check the order of destruction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/editor/ParameterHost.h"

namespace juce
{
// JUCE defines this function but leaves it out of its public headers, so the signature here must
// match the library's.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Delivers queued messages on the calling thread until none is left. Passing true makes the call
// return on an empty queue instead of waiting, and the limit of 100 ends the loop if handlers keep
// posting.
void pumpMessages()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// The target is both the event's component and its originator, so positions are in its own
// coordinates.
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                             bool dragged, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             downPosition,
             now,
             clicks,
             dragged };
}

// The value in the parameter's own range, such as 5000 for a cut-off, not its 0 to 1 form.
float valueOf (ParameterHost& host, const char* id) { return host.parameters.getRawParameterValue (id)->load(); }

// Counts the gestures a control opens and closes on a parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    int begun = 0, ended = 0;
};
} // namespace

TEST (Controls, AreCaptionedWithTheParameterDisplayNameAndCarryNoTextOfTheirOwn)
{
    ParameterHost host;
    Knob knob (host.parameters, orvex::paramId::hpfCutOff);
    PlainSlider selector (host.parameters, orvex::paramId::model);
    Switch toggle (host.parameters, orvex::paramId::sync);

    EXPECT_EQ (knob.getName(), "HPF");
    EXPECT_EQ (selector.getName(), "type");
    EXPECT_EQ (toggle.getName(), "sync");
    EXPECT_EQ (toggle.getButtonText(), "");
    // The selector's labels come from the parameter's own texts.
    EXPECT_EQ (selector.getTextFromValue (1.0), "Vibratto");
}

TEST (Knob, ShowsNoValueBoxAtAnySize)
{
    ParameterHost host;
    Knob knob (host.parameters, orvex::paramId::repeat);

    for (auto size : { juce::Point<int> { 0, 0 }, { 20, 20 }, { 81, 72 }, { 400, 400 }, { 1500, 200 } })
    {
        knob.setSize (size.x, size.y);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // A value box would show up as a child component.
        EXPECT_EQ (knob.getNumChildComponents(), 0) << size.toString();
    }
}

TEST (Knob, DraggingInEitherDirectionMovesTheParameterAndShowsTheBubbleInsideTheKnob)
{
    struct Drag
    {
        float dx, dy;
        int direction;
    };
    // y grows downwards, so a dy of -40 is an upward drag and must raise the value.
    const Drag drags[] { { 40, 0, +1 }, { 0, -40, +1 }, { -40, 0, -1 }, { 0, 40, -1 } };

    for (const auto& drag : drags)
    {
        // A new host for each drag, so each one starts from the default, which the 0.5 below
        // stands for.
        ParameterHost host;
        Knob knob (host.parameters, orvex::paramId::repeat);
        knob.setSize (81, 72);
        GestureCounter gestures;
        host.parameters.getParameter (orvex::paramId::repeat)->addListener (&gestures);

        const juce::Point<float> start { 40, 36 }, end { 40 + drag.dx, 36 + drag.dy };
        knob.mouseDown (mouseEvent (knob, start, start, false));
        knob.mouseDrag (mouseEvent (knob, end, start, true));

        // Looked up before mouseUp, which takes the bubble away.
        const auto* bubble = knob.getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr);
        EXPECT_EQ (bubble->getParentComponent(), &knob);
        EXPECT_EQ (gestures.begun, 1);

        knob.mouseUp (mouseEvent (knob, end, start, true));
        EXPECT_EQ (knob.getCurrentPopupDisplay(), nullptr);
        EXPECT_EQ (gestures.ended, 1);

        const auto moved = valueOf (host, orvex::paramId::repeat) - 0.5f;
        // The direction turns an expected fall into a positive number: a move of -0.2 times -1 is
        // 0.2.
        EXPECT_GT (moved * (float) drag.direction, 0.01f) << drag.dx << ", " << drag.dy;
        // gestures is destroyed before the knob and the host, so the parameter must not keep a
        // pointer to it.
        host.parameters.getParameter (orvex::paramId::repeat)->removeListener (&gestures);
    }
}

TEST (Knob, MouseOverAloneShowsNoBubble)
{
    ParameterHost host;
    Knob knob (host.parameters, orvex::paramId::repeat);
    knob.setSize (81, 72);

    knob.mouseEnter (mouseEvent (knob, { 40, 36 }, { 40, 36 }, false));
    knob.mouseMove (mouseEvent (knob, { 41, 36 }, { 40, 36 }, false));

    EXPECT_EQ (knob.getCurrentPopupDisplay(), nullptr);
}

TEST (Knob, DoubleClickReturnsTheParameterToItsDefault)
{
    ParameterHost host;
    Knob knob (host.parameters, orvex::paramId::hpfCutOff);
    knob.setSize (81, 72);
    // Sent synchronously, so the parameter has changed by the next line. That check makes sure the
    // double click has something to undo.
    knob.setValue (5000.0, juce::sendNotificationSync);
    ASSERT_NEAR (valueOf (host, orvex::paramId::hpfCutOff), 5000.0f, 1.0f);

    knob.mouseDoubleClick (mouseEvent (knob, { 40, 36 }, { 40, 36 }, false, 2));

    EXPECT_NEAR (valueOf (host, orvex::paramId::hpfCutOff), 1000.0f, 0.01f);
    EXPECT_NEAR (knob.getValue(), 1000.0, 0.01);
}

TEST (Switch, ClickTogglesItsParameter)
{
    ParameterHost host;
    Switch toggle (host.parameters, orvex::paramId::sync);

    // triggerClick only posts a message; the state changes while the queue is pumped.
    toggle.triggerClick();
    pumpMessages();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (valueOf (host, orvex::paramId::sync), 1.0f);

    toggle.triggerClick();
    pumpMessages();
    EXPECT_EQ (valueOf (host, orvex::paramId::sync), 0.0f);
}

TEST (Controls, FollowParametersChangedOutsideTheEditor)
{
    ParameterHost host;
    Knob knob (host.parameters, orvex::paramId::hpfCutOff);
    PlainSlider selector (host.parameters, orvex::paramId::model);
    Switch toggle (host.parameters, orvex::paramId::sync);

    // A host changing parameters from its own thread: the controls catch up on the message thread.
    std::thread hostThread ([&] {
        // setValueNotifyingHost takes 0 to 1, so 5000 goes through the parameter's range first.
        host.parameters.getParameter (orvex::paramId::hpfCutOff)
            ->setValueNotifyingHost (
                host.parameters.getParameterRange (orvex::paramId::hpfCutOff).convertTo0to1 (5000.0f));
        host.parameters.getParameter (orvex::paramId::model)->setValueNotifyingHost (0.0f);
        host.parameters.getParameter (orvex::paramId::sync)->setValueNotifyingHost (1.0f);
    });
    // Joining first puts all three changes before the pump, so the result does not depend on
    // thread timing.
    hostThread.join();
    pumpMessages();

    EXPECT_NEAR (knob.getValue(), 5000.0, 0.5);
    EXPECT_EQ (selector.getValue(), 0.0);
    EXPECT_TRUE (toggle.getToggleState());

    // A loaded state.
    auto state = host.parameters.copyState();
    // child is a handle to shared data, so setting its property changes state itself. copyState
    // made a separate copy, so the parameters see nothing until replaceState.
    for (auto child : state)
        if (child.getProperty ("id") == orvex::paramId::hpfCutOff)
            child.setProperty ("value", 200.0f, nullptr);
    host.parameters.replaceState (state);
    pumpMessages();

    EXPECT_NEAR (knob.getValue(), 200.0, 0.01);
}

//==============================================================================
namespace
{
struct LifeLog
{
    bool controlAlive = false;
    bool controlAliveWhenAttachmentWent = false;
};

// The tested class builds the control and the attachment itself, so the probes reach their log
// through this pointer. It must be set before a probe is constructed and stay valid until the last
// one is gone.
LifeLog* lifeLog = nullptr;

struct ProbeControl : juce::Slider
{
    ProbeControl() { lifeLog->controlAlive = true; }
    ~ProbeControl() override { lifeLog->controlAlive = false; }
};

struct ProbeAttachment
{
    ProbeAttachment (juce::AudioProcessorValueTreeState&, const juce::String&, juce::Slider&) {}
    // Copies the flag at the moment the attachment goes; had the control gone first, the flag
    // would already be false.
    ~ProbeAttachment() { lifeLog->controlAliveWhenAttachmentWent = lifeLog->controlAlive; }
};
} // namespace

TEST (ControllerWithAttachment, ReleasesTheBindingWhileTheControlStillExists)
{
    ParameterHost host;
    LifeLog log;
    lifeLog = &log;

    {
        // The inner braces end its life before the log is read.
        ControllerWithAttachment<ProbeControl, ProbeAttachment> control (host.parameters, orvex::paramId::repeat);
        EXPECT_EQ (control.getName(), "repeat");
    }

    EXPECT_TRUE (log.controlAliveWhenAttachmentWent);
    EXPECT_FALSE (log.controlAlive);
    lifeLog = nullptr;
}
