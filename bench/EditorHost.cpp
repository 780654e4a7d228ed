// The built VST3 plug-in's editor in a JUCE host, for the live measurement of
// editor_cpu_live.sh: the editor at the given width in a window of the host's titled
// "Orvex host", and noise processed at the pace of 48 kHz stereo audio in 512-sample blocks on a
// thread of the host's ("Host audio"), until SIGTERM. The host's timer thread is named "Host timer";
// the plug-in's keeps JUCE's name. SIGUSR1 closes the editor (the window stays,
// empty), SIGUSR2 opens it again.
//   orvex-editor-host [WIDTH]

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/HostedPlugin.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// JUCE names the timer threads of the host and of the plug-in alike, "JUCE Timer": this names the
// host's "Host timer", so that a measurement tells them apart. It is started here, before the
// plug-in is loaded, by a timer that runs once.
void nameHostTimerThread()
{
    struct Once : juce::Timer
    {
        void timerCallback() override { stopTimer(); }
    } once;
    once.startTimer (1);
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false, "*"))
        {
            const auto name = task.getChildFile ("comm");
            if (name.loadFileAsString().trim() == "JUCE Timer")
            {
                // Written in place: a file of /proc cannot be replaced the way juce::File writes.
                std::ofstream (name.getFullPathName().toStdString()) << "Host timer";
                return;
            }
        }
        juce::Thread::sleep (10);
    }
}

// Processes noise through the plug-in one block per block's worth of time, as an audio device would.
class PacedAudio : public juce::Thread
{
public:
    explicit PacedAudio (juce::AudioPluginInstance& instance) : juce::Thread ("Host audio"), plugin (instance)
    {
        juce::Random random (7);
        for (int ch = 0; ch < noise.getNumChannels(); ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, 0.6f * random.nextFloat() - 0.3f);
    }

    ~PacedAudio() override { stopThread (2000); }

    void run() override
    {
        using namespace orvex_host;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto blocksInNoise = noise.getNumSamples() / blockSize;
        for (juce::int64 n = 0; ! threadShouldExit(); ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, (int) (n % blocksInNoise) * blockSize, blockSize);
            plugin.processBlock (block, midi);
            const auto due = start + (double) (n + 1) * blockSize * 1000.0 / sampleRate;
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::sleep ((int) wait);
        }
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> noise { 2, orvex_host::blockSize * 400 };
};

// The host's window; closing it quits.
struct HostWindow : juce::DocumentWindow
{
    HostWindow() : juce::DocumentWindow ("Orvex host", juce::Colours::darkgrey, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
    }

    // Quits the way SIGTERM does, through the thread that waits for signals.
    void closeButtonPressed() override { kill (getpid(), SIGTERM); }
};

struct Session
{
    juce::AudioPluginInstance& plugin;
    HostWindow& window;
    int width;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void open()
    {
        if (editor != nullptr)
            return;
        editor.reset (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->setSize (width, width / 2);
        window.setContentNonOwned (editor.get(), true);
    }

    void close()
    {
        if (editor == nullptr)
            return;
        window.clearContentComponent();
        plugin.editorBeingDeleted (editor.get());
        editor.reset();
    }
};
} // namespace

int main (int argc, char** argv)
{
    const auto width = argc > 1 ? std::atoi (argv[1]) : 1500;

    // The signals are taken by a thread of their own; every other thread, JUCE's included, blocks them.
    sigset_t signals;
    sigemptyset (&signals);
    for (auto s : { SIGTERM, SIGINT, SIGUSR1, SIGUSR2 })
        sigaddset (&signals, s);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    juce::ScopedJuceInitialiser_GUI gui;
    nameHostTimerThread();
    orvex_host::PluginHost host;
    juce::String error;
    auto plugin = host.load (orvex_host::builtPlugins().front(), error);
    if (plugin == nullptr)
    {
        std::cerr << "orvex-editor-host: " << error << '\n';
        return 1;
    }
    plugin->enableAllBuses();
    plugin->prepareToPlay (orvex_host::sampleRate, orvex_host::blockSize);

    HostWindow window;
    Session session { *plugin, window, width, {} };
    session.open();
    window.setVisible (true);

    PacedAudio audio (*plugin);
    audio.startThread (juce::Thread::Priority::high);

    std::thread signalThread ([&signals, &session] {
        for (;;)
        {
            int received = 0;
            sigwait (&signals, &received);
            if (received == SIGUSR1 || received == SIGUSR2)
            {
                juce::MessageManager::callAsync ([received, &session] {
                    if (received == SIGUSR1)
                        session.close();
                    else
                        session.open();
                });
                continue;
            }
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    signalThread.join();

    audio.stopThread (2000);
    session.close();
    plugin->releaseResources();
    return 0;
}
