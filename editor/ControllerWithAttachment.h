#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// A control bound to one parameter of the processor's parameter tree for its whole life.
// It is named after the parameter's display name, which the look and feel draws as its caption.
template <typename Control, typename Attachment>
class ControllerWithAttachment : public Control
{
public:
    ControllerWithAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    {
        attachment = std::make_unique<Attachment> (state, parameterID, *this);
        // The ID always names a parameter of the tree: the editor passes only known IDs.
        this->setName (state.getParameter (parameterID)->name);
    }

    // The binding goes first, while the control it talks to still exists.
    ~ControllerWithAttachment() override { attachment.reset(); }

private:
    std::unique_ptr<Attachment> attachment;
};
