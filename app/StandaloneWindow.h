#pragma once

#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace orvex
{
// JUCE's standalone window with Orvex's own options menu: the same entries, but a state file
// that Orvex refuses is reported instead of ignored, and a start without any audio device says
// where to choose one.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings);

    // Tells the user, in a message box, when no audio device could be opened.
    void reportMissingAudioDevice();

    // Loads a state file into the processor; returns why it was refused, or an empty string.
    juce::String loadStateFile (const juce::File& file);

private:
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void askUserToLoadState();

    std::unique_ptr<juce::FileChooser> stateChooser;
};
} // namespace orvex

#endif
