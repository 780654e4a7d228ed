/*
 * Keeps a slider or button and a plug-in parameter in step, in both directions. A change to the
 * parameter reaches the follower's listener callback, is checked, and is then applied to the
 * control on the message thread, at once or through an async update. A change made by the user
 * goes the other way: the control's listener passes it to the follower, which normalises it and
 * notifies the host only if it differs. While the parameter is driving the control,
 * ignoreCallbacks stops the control's own notification from being written back.
 */
#pragma once

#include <atomic>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

// Binds a slider or a button to a parameter as JUCE's attachments do, except that a value the
// parameter's listeners hear outside 0…1 (not a number included) is ignored. JUCE's VST3 wrapper
// tells the listeners whatever a host sent, after the parameter itself has refused or clamped it
// (and then announced its own value); JUCE's own attachment would turn a not-a-number into a
// control value that is none and assert on it.
class FiniteParameterFollower : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    FiniteParameterFollower (juce::RangedAudioParameter& p, std::function<void (float)> onValue)
        : parameter (p), setControl (std::move (onValue))
    {
        parameter.addListener (this);
    }

    ~FiniteParameterFollower() override
    {
        // Stop listening first: a change arriving after the cancel could otherwise queue a new
        // update.
        parameter.removeListener (this);
        cancelPendingUpdate();
    }

    // Takes the same path as a change from the host, so the range check applies here too.
    void sendInitialUpdate() { parameterValueChanged ({}, parameter.getValue()); }

    // From the control, in the parameter's own units.
    void setValueAsCompleteGesture (float value)
    {
        // The gesture opens inside the check, so an unchanged value sends the host no empty
        // gesture.
        ifChanged (value, [this] (float normalised) {
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (normalised);
            parameter.endChangeGesture();
        });
    }
    void beginGesture() { parameter.beginChangeGesture(); }
    void setValueAsPartOfGesture (float value)
    {
        ifChanged (value, [this] (float normalised) { parameter.setValueNotifyingHost (normalised); });
    }
    void endGesture() { parameter.endChangeGesture(); }

private:
    template <typename Callback>
    void ifChanged (float value, Callback&& callback)
    {
        const auto normalised = parameter.convertTo0to1 (value);
        // Exact comparison in normalised units: on a linear 0…200 range, 50 becomes 0.25, and
        // nothing is sent if the parameter already holds 0.25.
        if (parameter.getValue() != normalised)
            callback (normalised);
    }

    void parameterValueChanged (int, float value) override
    {
        // Written as a negation because every comparison with not-a-number is false; testing for
        // below 0 or above 1 would let it through.
        if (! (value >= 0.0f && value <= 1.0f))
            return;
        // Atomic, since the writer may be on another thread; several changes before the update
        // runs leave just the latest.
        lastValue = value;
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            // An update still queued from another thread would only repeat what is applied here.
            cancelPendingUpdate();
            handleAsyncUpdate();
        }
        else
            triggerAsyncUpdate();
    }

    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override { setControl (parameter.convertFrom0to1 (lastValue)); }

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> setControl;
    std::atomic<float> lastValue { 0.0f };
};

// A slider bound to a parameter of the tree (as juce::AudioProcessorValueTreeState::SliderAttachment).
class FiniteSliderAttachment : private juce::Slider::Listener
{
public:
    FiniteSliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& s)
        : slider (s), follower (*state.getParameter (parameterID), [this] (float value) { setValue (value); })
    {
        auto& param = *state.getParameter (parameterID);
        // These functions stay in the slider after the attachment is gone and hold the parameter
        // by reference, so it must outlive their use.
        slider.valueFromTextFunction = [&param] (const juce::String& text) {
            return (double) param.convertFrom0to1 (param.getValueForText (text));
        };
        slider.textFromValueFunction = [&param] (double value) {
            return param.getText (param.convertTo0to1 ((float) value), 0);
        };
        slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

        auto range = param.getNormalisableRange();
        // Mutable because each conversion overwrites start and end in its own copy of the range
        // with the limits the slider passes in.
        auto from0To1 = [range] (double start, double end, double normalised) mutable {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.convertFrom0to1 ((float) normalised);
        };
        auto to0To1 = [range] (double start, double end, double value) mutable {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.convertTo0to1 ((float) value);
        };
        auto snap = [range] (double start, double end, double value) mutable {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.snapToLegalValue ((float) value);
        };
        juce::NormalisableRange<double> sliderRange (range.start, range.end, std::move (from0To1), std::move (to0To1),
                                                     std::move (snap));
        // The constructor that takes functions leaves interval and skew at their defaults, so they
        // are copied over.
        sliderRange.interval = range.interval;
        sliderRange.skew = range.skew;
        sliderRange.symmetricSkew = range.symmetricSkew;
        slider.setNormalisableRange (sliderRange);

        // Needs the range set above, or the value would be limited to the old one; the listener is
        // added last, so setup writes nothing back.
        follower.sendInitialUpdate();
        slider.valueChanged();
        slider.addListener (this);
    }

    ~FiniteSliderAttachment() override { slider.removeListener (this); }

private:
    void setValue (float value)
    {
        // Works because the notification is synchronous: the listeners run before the flag is
        // restored.
        const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
        slider.setValue (value, juce::sendNotificationSync);
    }

    void sliderValueChanged (juce::Slider*) override
    {
        if (! ignoreCallbacks)
            follower.setValueAsPartOfGesture ((float) slider.getValue());
    }
    void sliderDragStarted (juce::Slider*) override { follower.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { follower.endGesture(); }

    juce::Slider& slider;
    FiniteParameterFollower follower;
    bool ignoreCallbacks = false;
};

// A toggle button bound to a parameter of the tree (as juce::AudioProcessorValueTreeState::ButtonAttachment).
class FiniteButtonAttachment : private juce::Button::Listener
{
public:
    FiniteButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& b)
        : button (b), follower (*state.getParameter (parameterID), [this] (float value) { setValue (value); })
    {
        follower.sendInitialUpdate();
        button.addListener (this);
    }

    ~FiniteButtonAttachment() override { button.removeListener (this); }

private:
    void setValue (float value)
    {
        const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
        // 0.5 switches the button on, 0.49 off.
        button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
    }

    void buttonClicked (juce::Button*) override
    {
        // A click has no drag start or end to bracket it, so the value is sent as a whole gesture.
        if (! ignoreCallbacks)
            follower.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
    }

    juce::Button& button;
    FiniteParameterFollower follower;
    bool ignoreCallbacks = false;
};
