/*
 * Runs the standalone window around JUCE's plug-in holder: the frame, the Options menu and the
 * dialogs it opens. Each click on Options lists the user's presets afresh, and the chosen id comes
 * back later to a callback that calls the matching method. Saved files, listed presets and files
 * picked by hand load through loadStateFile(), whose text is empty unless there is something to
 * tell the user. The tempo lives in this window as a play head; the processor holds only a pointer
 * to it, so a new processor has to be attached again. Tempo and window size are carried between
 * runs by the settings.
 */
#include "app/StandaloneWindow.h"

#if JucePlugin_Build_Standalone

#include "app/UserPresets.h"
#include "processor/DelaysAudioProcessor.h"
#include "processor/FactoryPresets.h"
#include "processor/NumberGate.h"

namespace orvex
{
namespace
{
// Larger than any state Orvex writes by orders of magnitude.
constexpr juce::int64 largestStateFile = juce::int64 { 16 } * 1024 * 1024;

// Menu results are an id base plus an index: 103 is the factory preset at index 3, 1002 the user
// preset at index 2. The factory presets must stay below 900 in number, or their ids run into
// those of the user's. Zero is left free, because JUCE returns it for a menu closed without a
// choice.
enum MenuItem
{
    audioSettings = 1,
    saveState,
    loadState,
    resetState,
    setTempoItem,
    firstFactoryPreset = 100,
    firstUserPreset = 1000
};

// Where the settings file keeps the tempo and the window's size.
constexpr const char* tempoKey = "tempo";
constexpr const char* widthKey = "windowWidth";
constexpr const char* heightKey = "windowHeight";

juce::String tempoText (double bpm) { return juce::String (bpm, bpm == std::round (bpm) ? 0 : 1) + " BPM"; }
} // namespace

// The `false` after the settings leaves their ownership with the caller, so they outlive this
// window and can still be saved after it is gone.
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title, background, settings, false, juce::String(), nullptr,
                                    juce::Array<juce::StandalonePluginHolder::PluginInOuts>())
{
    // The kept tempo passes the gate every number from outside takes; anything else is the default.
    const auto kept =
        settings != nullptr ? numberGate::parse (settings->getValue (tempoKey).toStdString()) : std::nullopt;
    // setBpm() clamps as well, so a kept 1500 starts as 999, while missing or unreadable text
    // starts as 120. The label below therefore reads the tempo back instead of using the kept
    // number.
    tempo.setBpm (kept ? *kept : StandaloneTempo::defaultBpm);
    tempoLabel.setText (tempoText (tempo.getBpm()), juce::dontSendNotification);
    tempoLabel.setTooltip ("The tempo sync follows (Options > Tempo...)");
    tempoLabel.setColour (juce::Label::textColourId, findColour (juce::DocumentWindow::textColourId));
    // Named through Component because ResizableWindow hides this method with one that warns
    // against adding children beside the content; the label belongs to the title bar, not to the
    // content.
    juce::Component::addAndMakeVisible (tempoLabel);
    attachTempo();

    // The size it had, through the same gate; the constrainer then fits the editor to it.
    if (settings != nullptr)
    {
        const auto width = numberGate::parse (settings->getValue (widthKey).toStdString());
        const auto height = numberGate::parse (settings->getValue (heightKey).toStdString());
        // Both numbers must pass or the size set by the base class stays. The upper bound also
        // keeps the casts to int within range; a fraction is cut off, so 800.7 becomes 800.
        if (width && height && *width >= 1.0 && *height >= 1.0 && *width <= 16384.0 && *height <= 16384.0)
            setSize ((int) *width, (int) *height);
    }
}

StandaloneWindow::~StandaloneWindow()
{
    // Done here, while the window still has its size and the base class still has its holder. The
    // application destroys the window before it saves the settings, so these values reach the
    // file.
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue (widthKey, getWidth());
        settings->setValue (heightKey, getHeight());
    }
}

// Must be called for every processor the holder creates: once from the constructor and again after
// a reset.
void StandaloneWindow::attachTempo()
{
    // JUCE's player gives the processor a play head of its own, without a tempo, only while it
    // has none; set under the lock the player holds while it calls the processor.
    if (auto* processor = getAudioProcessor())
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (&tempo);
    }
}

void StandaloneWindow::setTempo (double beatsPerMinute)
{
    tempo.setBpm (beatsPerMinute);
    // The clamped tempo is read back, so that the play head, the settings and the label agree: a
    // call with 5 leaves 20 in all three. The audio thread picks the new value up from the atomic,
    // without a lock.
    if (auto* settings = pluginHolder->settings.get())
        settings->setValue (tempoKey, tempo.getBpm());
    tempoLabel.setText (tempoText (tempo.getBpm()), juce::dontSendNotification);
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
    // There may be no content yet while the window is being built or its editor replaced, and a
    // full-screen or minimised window has a size that is not the constrainer's to correct.
    if (auto* limits = getConstrainer();
        limits != nullptr && getContentComponent() != nullptr && ! isFullScreen() && ! isMinimised())
    {
        const auto given = getBounds();
        // The four flags say that no edge is being dragged. A corrected size enters resized()
        // again from inside this call; that inner call finds its bounds accepted and does the
        // layout, which ends the recursion.
        limits->setBoundsForComponent (this, given, false, false, false, false);
        if (getBounds() != given)
            return; // laid out by the resized() of the allowed size
    }
    juce::StandaloneFilterWindow::resized();
    // Placed after the base class has laid out the title bar: JUCE's Options button ends at x =
    // 68, and the label starts 4 pixels further on.
    tempoLabel.setBounds (72, 6, 90, getTitleBarHeight() - 8);
}

// Reads listedUserPresets as it stands, so the list must be refreshed before this is called; the
// indices built into the ids refer to that same list.
juce::PopupMenu StandaloneWindow::presetsMenu() const
{
    juce::PopupMenu menu;
    for (int i = 0; i < (int) factory::presets.size(); ++i)
        menu.addItem (firstFactoryPreset + i, factory::presets[(size_t) i].name);
    if (! listedUserPresets.isEmpty())
    {
        menu.addSectionHeader ("Your presets (~/.Orvex/Presets)");
        for (int i = 0; i < listedUserPresets.size(); ++i)
            menu.addItem (firstUserPreset + i, listedUserPresets[i].getFileNameWithoutExtension());
    }
    return menu;
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    // Kept in a member because the menu's callback runs after this method has returned and looks
    // the chosen file up by its index.
    listedUserPresets = userPresets::list();
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSubMenu ("Factory presets", presetsMenu());
    menu.addSeparator();
    menu.addItem (setTempoItem, "Tempo: " + tempoText (tempo.getBpm()) + "...");
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));

    // The menu is asynchronous and the window may be closed before it answers, hence the
    // SafePointer.
    menu.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer (this)] (int result) {
        if (safe == nullptr)
            return;
        // The highest range is tested first: 1002 is also above firstFactoryPreset and would
        // otherwise be taken for factory preset 902.
        if (result >= firstUserPreset)
        {
            const auto file = safe->listedUserPresets[result - firstUserPreset];
            if (const auto refused = safe->loadStateFile (file); refused.isNotEmpty())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                        TRANS ("Error whilst loading"), refused);
            return;
        }
        if (result >= firstFactoryPreset)
        {
            safe->applyFactoryPreset (result - firstFactoryPreset);
            return;
        }
        switch (result)
        {
        case audioSettings:
            safe->showAudioSettings();
            break;
        case saveState:
            safe->askUserToSaveState();
            break;
        case loadState:
            safe->askUserToLoadState();
            break;
        case setTempoItem:
            safe->askUserForTempo();
            break;
        case resetState:
            safe->askUserToReset();
            break;
        default:
            break;
        }
    });
}

void StandaloneWindow::showAudioSettings()
{
    pluginHolder->showAudioSettingsDialog();
    // Closed by its X button, the dialog leaves its pixels on the window until something else
    // repaints it: the window is painted again as soon as the dialog is gone, and once more when
    // the window manager has caught up.
    if (auto* dialog = juce::Component::getCurrentlyModalComponent())
        juce::ModalComponentManager::getInstance()->attachCallback (
            dialog, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer (this)] (int) {
                // Holds its own copy of the safe pointer, since the delayed call comes after the
                // modal callback has ended and the window may have gone in between.
                const auto repaintAll = [safe] {
                    if (safe != nullptr)
                        for (auto* c : { (juce::Component*) safe.getComponent(), safe->getContentComponent() })
                            if (c != nullptr)
                                c->repaint();
                };
                repaintAll();
                juce::Timer::callAfterDelay (150, repaintAll);
            }));
}

// An index outside the table does nothing, so an id between the last factory preset and
// firstUserPreset is harmless here.
void StandaloneWindow::applyFactoryPreset (int index)
{
    // Through the state loading, as any state: the audio runs on, the tape glides to the new
    // delay.
    if (auto* processor = dynamic_cast<DelaysAudioProcessor*> (getAudioProcessor());
        processor != nullptr && juce::isPositiveAndBelow (index, (int) factory::presets.size()))
        factory::apply (*processor, factory::presets[(size_t) index]);
}

void StandaloneWindow::askUserToSaveState()
{
    const auto folder = userPresets::folder();
    // A folder that already exists counts as success, so this fails only when there is no folder
    // to save into.
    if (const auto made = folder.createDirectory(); made.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst saving"),
                                                "Couldn't make " + folder.getFullPathName() + ": "
                                                    + made.getErrorMessage());
        return;
    }
    // launchAsync() returns at once, so the chooser is held by the window to outlive its dialog.
    // The callback's plain `this` relies on that: the chooser goes when the window goes.
    stateChooser = std::make_unique<juce::FileChooser> (
        TRANS ("Save current state"), userPresets::proposedFile (folder), juce::String ("*") + userPresets::extension);
    const auto modes = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    stateChooser->launchAsync (modes, [this] (const juce::FileChooser& chooser) {
        // An empty File means that the user cancelled.
        if (chooser.getResult() == juce::File())
            return;
        const auto file = userPresets::withExtension (chooser.getResult());
        juce::MemoryBlock data;
        // The state is taken when the file has been chosen, not when the dialog opened, so changes
        // made in the meantime are saved too.
        getAudioProcessor()->getStateInformation (data);
        // JUCE writes a temporary file and then puts it in place of the target, so a failed write
        // leaves an earlier preset as it was.
        if (! file.replaceWithData (data.getData(), data.getSize()))
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    TRANS ("Error whilst saving"),
                                                    "Couldn't write " + file.getFullPathName());
    });
}

void StandaloneWindow::askUserToLoadState()
{
    const auto folder = userPresets::folder();
    // Loading does not create the presets folder; without one the dialog opens at the last file
    // the holder remembers. The ";*" lets files with other extensions be chosen too.
    stateChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"),
                                                        folder.isDirectory() ? folder : pluginHolder->getLastFile(),
                                                        juce::String ("*") + userPresets::extension + ";*");
    stateChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                               [this] (const juce::FileChooser& chooser) {
                                   const auto file = chooser.getResult();
                                   if (file == juce::File())
                                       return;
                                   if (const auto refused = loadStateFile (file); refused.isNotEmpty())
                                       juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                               TRANS ("Error whilst loading"), refused);
                               });
}

// Returns the reason to show the user when the file is refused, or an empty string when its state
// was loaded. The messages are left to the callers.
juce::String StandaloneWindow::loadStateFile (const juce::File& file)
{
    // Checked before anything is read, so an enormous file is never pulled into memory. The limit
    // of 16777216 bytes also keeps the size within the int that loadState() takes. A missing file
    // has size 0 and is reported by the open below.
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

void StandaloneWindow::askUserForTempo()
{
    auto* dialog = new juce::AlertWindow ("Tempo",
                                          "The tempo that sync follows, from 20 to 999 BPM: type it, or click Tap on "
                                          "each beat.",
                                          juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor ("bpm", juce::String (tempo.getBpm(), 1), "BPM");
    // The dialog does not own its custom components. The modal callback shares ownership of the
    // button, which keeps it alive until the dialog has closed.
    auto tap = std::make_shared<juce::TextButton> ("Tap");
    tap->setSize (120, 28);
    // A tap only fills in the text field, and only once there is a tempo to show; nothing changes
    // until OK, which reads the field as if it had been typed.
    tap->onClick = [this, dialog] {
        if (const auto bpm = taps.tap (juce::Time::getMillisecondCounterHiRes() / 1000.0))
            dialog->getTextEditor ("bpm")->setText (juce::String (*bpm, 1));
    };
    dialog->addCustomComponent (tap.get());
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer (this), dialog, tap] (int result) {
            const auto text = dialog->getTextEditorContents ("bpm");
            // Taken out of the dialog before the callback lets go of the button. JUCE deletes the
            // dialog only after this callback, so its text can still be read here.
            dialog->removeCustomComponent (0);
            if (result != 1 || safe == nullptr)
                return;
            const auto bpm = numberGate::parse (text.toStdString());
            // Checked here although setBpm() would clamp: a typed 1500 is answered with a message
            // instead of quietly becoming 999.
            if (! bpm || *bpm < StandaloneTempo::slowestBpm || *bpm > StandaloneTempo::fastestBpm)
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Tempo",
                                                        "\"" + text
                                                            + "\" is not a tempo from 20 to 999 BPM; the tempo stays "
                                                            + tempoText (safe->tempo.getBpm()) + ".");
                return;
            }
            safe->setTempo (*bpm);
        }),
        true);
}

void StandaloneWindow::askUserToReset()
{
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, TRANS ("Reset to default state"),
        "Every setting of Orvex returns to its default, and the current ones are lost (unless saved with "
        "\"Save current state...\").",
        "Reset", "Cancel", this,
        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer (this)] (int result) {
            if (result == 1 && safe != nullptr)
            {
                safe->resetToDefaultState();
                // The reset deletes the processor and makes a new one, which knows nothing of the
                // play head; without this call sync would lose the user's tempo.
                safe->attachTempo();
            }
        }));
}
} // namespace orvex

#endif
