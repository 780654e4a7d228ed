// The standalone application: JUCE's standalone plug-in holder and window around the
// processor, with Orvex's own settings file.

#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone

#include <iostream>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <dlfcn.h>

#include "app/SettingsFile.h"
#include "app/StandaloneWindow.h"

namespace
{
class OrvexStandaloneApp : public juce::JUCEApplication
{
public:
    OrvexStandaloneApp() { appProperties.setStorageParameters (settingsOptions()); }

    // The settings file is named after the product; with no folder name it lives in the
    // user's home as ~/.Orvex/Orvex.settings.
    static juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.folderName = "";
        options.osxLibrarySubFolder = "Application Support";
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Checked before JUCE opens it: JUCE's reader never returns from some damaged files.
        bool movedAside = false;
        const auto note = orvex::settingsFile::setAsideIfDamaged (settingsOptions().getDefaultFile(), movedAside);
        if (note.isNotEmpty())
            std::cerr << "Orvex: " << note << '\n';
        if (note.isNotEmpty() && ! movedAside)
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }

        window = std::make_unique<orvex::StandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings());
        window->setVisible (true);
        window->reportMissingAudioDevice();
    }

    void shutdown() override
    {
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<orvex::StandaloneWindow> window;
};

// Whether an X display can be opened. JUCE loads the X library itself when it starts; without
// a display it asserts and then crashes, so the application looks first.
bool canOpenDisplay()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using Open = void* (*) (const char*);
    using Close = int (*) (void*);
    auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
    auto close = reinterpret_cast<Close> (dlsym (x11, "XCloseDisplay"));
    auto* display = open != nullptr && close != nullptr ? open (nullptr) : nullptr;
    if (display != nullptr)
        close (display);
    dlclose (x11);
    return display != nullptr;
}
} // namespace

// JUCE's standalone wrapper declares this in its own source and calls it to make the application.
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    // Answered before anything of JUCE starts, with or without a display.
    const auto args = juce::JUCEApplicationBase::getCommandLineParameterArray();
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << "usage: orvex [--help | --version]\n"
                     "Opens the Orvex window: a stereo tape-delay effect played live between the audio input\n"
                     "and output (JACK or ALSA, chosen in Options > Audio/MIDI Settings...).\n"
                     "Options > Factory presets applies a preset; the user's own states are kept in\n"
                     "~/.Orvex/Presets (Save current state... / Load a saved state...). Options > Tempo...\n"
                     "sets the tempo sync follows (20 to 999 BPM, typed or tapped). The settings, the tempo\n"
                     "and the last state are kept in ~/.Orvex/Orvex.settings.\n"
                     "Files are rendered without a display by orvex-render; see orvex(1) and orvex-render(1).\n"
                  << std::flush;
        std::_Exit (0);
    }
    if (args.contains ("--version"))
    {
        std::cout << "Orvex " << JucePlugin_VersionString << '\n' << std::flush;
        std::_Exit (0);
    }
    if (! canOpenDisplay())
    {
        std::cerr << "Orvex needs a display; `orvex-render` processes files without one" << '\n';
        std::_Exit (1); // before any of JUCE has started: nothing to tidy up
    }
    return new OrvexStandaloneApp();
}

#endif
