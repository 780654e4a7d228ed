// The validation suite against the built plug-ins, loaded through JUCE's hosting classes.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "HostedPlugin.h"
#include "validation/Validation.h"

namespace
{
using orvex_host::BuiltPlugin;

// While alive, JUCE assertions that the plug-in's own copy of JUCE reports from the named source
// file are counted instead of shown; everything else the process writes to the standard error
// is passed on when it ends. (The plug-in reports through its own logger, which writes there.)
class ToleratedPluginAssertions
{
public:
    explicit ToleratedPluginAssertions (juce::String sourceFile) : file (std::move (sourceFile))
    {
        std::cerr.flush();
        std::fflush (stderr);
        saved = ::dup (STDERR_FILENO);
        const auto fd = ::open (capture.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, STDERR_FILENO);
        ::close (fd);
    }

    ~ToleratedPluginAssertions()
    {
        std::cerr.flush();
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);

        juce::StringArray lines;
        capture.getFile().readLines (lines);
        int tolerated = 0;
        for (const auto& line : lines)
            if (line.startsWith ("JUCE Assertion failure in " + file + ":"))
                ++tolerated;
            else if (line.isNotEmpty())
                std::cerr << line << '\n';
        if (tolerated > 0)
            std::cout << "(" << tolerated << " assertions from " << file << " tolerated)" << '\n';
    }

private:
    juce::String file;
    juce::TemporaryFile capture;
    int saved = -1;
};

// A loaded plug-in together with the host that found it (which must outlive it).
struct Loaded
{
    orvex_host::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

validation::Target targetFor (const BuiltPlugin& built)
{
    const auto isVst3 = built.format == "VST3";
    validation::Target target;
    target.name = built.name;

    target.create = [built]() -> std::shared_ptr<juce::AudioProcessor> {
        auto loaded = std::make_shared<Loaded>();
        juce::String error;
        loaded->plugin = loaded->host.load (built, error);
        if (loaded->plugin == nullptr)
        {
            ADD_FAILURE() << error;
            return {};
        }
        return std::shared_ptr<juce::AudioProcessor> (loaded, loaded->plugin.get());
    };

    // VST3 keeps Orvex's order as the parameters' indices; LV2 lists them by address, so they
    // are found by ID there.
    target.parametersOf = [isVst3] (juce::AudioProcessor& plugin) {
        std::vector<juce::AudioProcessorParameter*> found;
        const auto& all = plugin.getParameters();
        if (isVst3)
        {
            for (int i = 0; i < std::min ((int) validation::numParams, all.size()); ++i)
                found.push_back (all[i]);
            return found;
        }
        for (const auto* id : validation::parameterIds)
            for (auto* candidate : all)
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (candidate);
                    hosted != nullptr && hosted->getParameterID() == juce::String ("des:urn:kestrune:orvex:") + id)
                    found.push_back (candidate);
        return found;
    };

    target.prepare = [] (juce::AudioProcessor& plugin, double rate, int blockSize) {
        plugin.prepareToPlay (rate, blockSize);
    };

    // Both formats make the prepared block size a hard limit, and JUCE's wrappers rely on it:
    // the VST3 wrapper's scratch buffers are sized to it (a larger block overruns them), the LV2
    // wrapper asserts on more. Hosts that vary the size stay below it.
    target.blocksLargerThanPrepared = false;
    if (isVst3)
    {
        // The host skips processing while the plug-in is inactive.
        target.processAfterRelease = true;
        target.monoLayout = true;
        target.hostSendsAnyNormalisedValue = true;
    }
    else
    {
        // LV2: run must not be called while deactivated, and the ports are the bundle's stereo ones.
        target.processAfterRelease = false;
        target.monoLayout = false;
        // JUCE's LV2 host turns a normalised value into the parameter's own units itself,
        // asserting on one that is not a number or outside 0…1, and sends Orvex only what its
        // range makes of it. (Orvex's side of that path, a value in its own units that is not a
        // number, is tested on the processor itself.)
        target.hostSendsAnyNormalisedValue = false;
        // JUCE's LV2 wrapper checks the input for NaN in its run() with an assertion.
        target.tolerateNotANumberInput = [] {
            return std::make_shared<ToleratedPluginAssertions> ("juce_LV2_Client.cpp");
        };
        target.resetLimitation =
            "JUCE's LV2 host has no reset (AudioPluginInstance::reset does nothing) and JUCE's LV2 wrapper ignores "
            "activate and deactivate, LV2's own way to reset an instance; an LV2 host starts afresh only by "
            "instantiating again, which JUCE's host does in prepareToPlay (tested with release and prepare)";
    }
    target.editorNeedsDisplay = true;
    return target;
}

std::vector<validation::Target> targets()
{
    std::vector<validation::Target> all;
    for (const auto& built : orvex_host::builtPlugins())
        all.push_back (targetFor (built));
    return all;
}
} // namespace

using validation::Validation;

INSTANTIATE_TEST_SUITE_P (BuiltFormats, Validation, ::testing::ValuesIn (targets()),
                          [] (const auto& testInfo) { return testInfo.param.name; });
