#pragma once

#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/StandaloneTempo.h"
#include "app/TapTempo.h"

namespace orvex
{
// JUCE's standalone window with Orvex's own options menu: the factory presets and the user's
// own, state files saved in the user's preset folder with a proposed name, a tempo of its own
// for `sync` (typed or tapped, kept in the settings, shown in the title bar), a state file that
// Orvex refuses reported instead of ignored, a reset that asks first, and a start without any
// audio device that says where to choose one.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings);
    // Keeps the window's size in the settings (JUCE keeps its place).
    ~StandaloneWindow() override;

    // Tells the user, in a message box, when no audio device could be opened.
    void reportMissingAudioDevice();

    // Loads a state file into the processor; returns why it was refused, or an empty string.
    juce::String loadStateFile (const juce::File& file);

    // Sets the tempo the processor follows in `sync`, keeps it in the settings and shows it.
    void setTempo (double beatsPerMinute);
    double getTempo() const noexcept { return tempo.getBpm(); }

private:
    void resized() override;
    void buttonClicked (juce::Button*) override;
    juce::PopupMenu presetsMenu() const;
    void showAudioSettings();
    void applyFactoryPreset (int index);
    void askUserToSaveState();
    void askUserToLoadState();
    void askUserForTempo();
    void askUserToReset();
    // Gives the (new) processor the standalone's tempo.
    void attachTempo();

    StandaloneTempo tempo;
    TapTempo taps;
    juce::Label tempoLabel;
    juce::Array<juce::File> listedUserPresets;
    std::unique_ptr<juce::FileChooser> stateChooser;
};
} // namespace orvex

#endif
