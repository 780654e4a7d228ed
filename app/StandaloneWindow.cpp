#include "app/StandaloneWindow.h"

#if JucePlugin_Build_Standalone

#include "processor/DelaysAudioProcessor.h"

namespace orvex
{
namespace
{
// Larger than any state Orvex writes by orders of magnitude.
constexpr juce::int64 largestStateFile = juce::int64 { 16 } * 1024 * 1024;

enum MenuItem
{
    audioSettings = 1,
    saveState,
    loadState,
    resetState
};
} // namespace

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title, background, settings, false, juce::String(), nullptr,
                                    juce::Array<juce::StandalonePluginHolder::PluginInOuts>())
{
}

void StandaloneWindow::reportMissingAudioDevice()
{
    if (getDeviceManager().getCurrentAudioDevice() != nullptr)
        return;
    juce::AlertWindow::showMessageBoxAsync (
        juce::MessageBoxIconType::InfoIcon, "No audio device",
        "Orvex could not open an audio device: no JACK server is running and no sound card answered.\n\n"
        "Start JACK or connect a sound card, then choose it in Options > Audio/MIDI Settings...");
}

// Only JUCE's own resizing passes the constrainer: the window manager can give the window any
// size, down to 1 x 1. Laid out at a size smaller than its frame, the content gets no room at
// all (JUCE asserts), and the window then shrinks to fit that empty content and stays so. A size
// the constrainer refuses is replaced by the nearest one it allows before anything is laid out.
void StandaloneWindow::resized()
{
    if (auto* limits = getConstrainer();
        limits != nullptr && getContentComponent() != nullptr && ! isFullScreen() && ! isMinimised())
    {
        const auto given = getBounds();
        limits->setBoundsForComponent (this, given, false, false, false, false);
        if (getBounds() != given)
            return; // laid out by the resized() of the allowed size
    }
    juce::StandaloneFilterWindow::resized();
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer (this)] (int result) {
        if (safe == nullptr)
            return;
        switch (result)
        {
        case audioSettings:
            safe->pluginHolder->showAudioSettingsDialog();
            break;
        case saveState:
            safe->pluginHolder->askUserToSaveState();
            break;
        case loadState:
            safe->askUserToLoadState();
            break;
        case resetState:
            safe->resetToDefaultState();
            break;
        default:
            break;
        }
    });
}

void StandaloneWindow::askUserToLoadState()
{
    stateChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), pluginHolder->getLastFile());
    stateChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                               [this] (const juce::FileChooser& chooser) {
                                   const auto file = chooser.getResult();
                                   if (file == juce::File())
                                       return;
                                   pluginHolder->setLastFile (chooser);
                                   if (const auto refused = loadStateFile (file); refused.isNotEmpty())
                                       juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                               TRANS ("Error whilst loading"), refused);
                               });
}

juce::String StandaloneWindow::loadStateFile (const juce::File& file)
{
    if (file.getSize() > largestStateFile)
        return file.getFullPathName() + " is not an Orvex state (it is larger than any state)";
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return "Couldn't read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage();
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) largestStateFile);

    auto* processor = dynamic_cast<DelaysAudioProcessor*> (getAudioProcessor());
    if (processor == nullptr)
        return {};
    if (const auto result = processor->loadState (data.getData(), (int) data.getSize()); result.failed())
        return file.getFullPathName() + " is not an Orvex state (" + result.getErrorMessage() + ")";
    return {};
}
} // namespace orvex

#endif
