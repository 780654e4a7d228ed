/*
 * Finds, loads, sets up and runs the compared plug-ins so that a caller can treat each as a stereo
 * effect. The host object turns a contender into a plug-in description, from which loading makes
 * either one stereo instance or a pair of mono ones. Settings, preparation and audio then go to
 * all the instances held. The order is find, load, apply, and only then the check of the shown
 * settings and the audio to be measured.
 */
#include "HostedContender.h"

#include "SettingCheck.h"

namespace orvex_peers
{
PeerHost::PeerHost (const juce::File& orvexLv2BundleIn) : orvexLv2Bundle (orvexLv2BundleIn)
{
    formats.addFormat (new juce::VST3PluginFormat());
    auto* lv2 = new juce::LV2PluginFormat(); // searches ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 as it starts
    formats.addFormat (lv2);
    // An LV2 search path names directories that hold bundles, hence the parent and not the bundle
    // itself.
    lv2->searchPathsForPlugins (juce::FileSearchPath (orvexLv2Bundle.getParentDirectory().getFullPathName()), false,
                                false);
}

std::unique_ptr<juce::PluginDescription> PeerHost::find (const Contender& contender, juce::String& error)
{
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != contender.format)
            continue;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, contender.identifier);
        // Several matches are refused like none, since it would be unclear which plug-in gets
        // measured.
        if (found.size() != 1)
        {
            error = "not found: " + contender.identifier
                    + (contender.package.isEmpty() ? juce::String() : " (apt-get install " + contender.package + ")");
            return {};
        }
        // An Orvex installed elsewhere on the LV2 path would shadow the one just built.
        if (contender.isOrvex && contender.format == "LV2"
            && found[0]->lastFileModTime != orvexLv2Bundle.getLastModificationTime())
        {
            error = "the LV2 host found another Orvex than " + orvexLv2Bundle.getFullPathName();
            return {};
        }
        return std::make_unique<juce::PluginDescription> (*found[0]);
    }
    error = "no " + contender.format + " hosting format";
    return {};
}

// A plug-in with 2 inputs and 2 outputs is returned after the first pass. One with 1 and 1 goes
// round again, so that each channel has an instance of its own. Any other layout, such as 1 and 2,
// fails with its counts in the error; when creation fails, the result is null too.
std::unique_ptr<HostedContender> HostedContender::load (PeerHost& host, const juce::PluginDescription& description,
                                                        juce::String& error)
{
    auto hosted = std::make_unique<HostedContender>();
    for (int i = 0; i < 2; ++i)
    {
        auto instance = host.formats.createPluginInstance (description, sampleRate, blockSize, error);
        if (instance == nullptr)
            return {};
        // Read before the move below, which leaves the pointer empty.
        const auto ins = instance->getTotalNumInputChannels(), outs = instance->getTotalNumOutputChannels();
        hosted->instances.push_back (std::move (instance));
        if (ins == 2 && outs == 2)
            return hosted;
        if (ins != 1 || outs != 1)
        {
            error = juce::String (ins) + " inputs and " + juce::String (outs) + " outputs (wanted 2 and 2, or 1 and 1)";
            return {};
        }
    }
    return hosted;
}

// Takes the first parameter whose host ID or name equals the key, so LV2 port symbols and VST3
// names both work here. The comparison is exact, case included; null means no match.
juce::AudioProcessorParameter* HostedContender::parameter (juce::AudioPluginInstance& instance,
                                                           const juce::String& key) const
{
    for (auto* p : instance.getParameters())
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            hosted != nullptr && hosted->getParameterID() == key)
            return p;
        if (p->getName (100) == key)
            return p;
    }
    return nullptr;
}

// Stops at the first parameter that is not found, leaving the earlier ones set, so a caller should
// not measure after a false.
bool HostedContender::apply (const std::vector<Setting>& settings, juce::String& error)
{
    // Preparing an LV2 plug-in starts it afresh from the values its ports hold, and JUCE's LV2
    // host hands parameter values to the ports as it runs a block: so prepare, set, and run one
    // block, after which every later preparation keeps the settings.
    prepare();
    for (auto& instance : instances)
        for (const auto& setting : settings)
        {
            auto* p = parameter (*instance, setting.parameter);
            if (p == nullptr)
            {
                error = "no parameter " + setting.parameter;
                return false;
            }
            // The text is in the plug-in's own units; getValueForText turns it into the 0 to 1
            // value that the setter takes.
            p->setValueNotifyingHost (p->getValueForText (setting.value));
        }
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    process (silence, midi);
    return true;
}

// Reads each value back as the plug-in's text and lists those that do not agree with the wanted
// one. Parameters that do not exist are passed over, as apply already reports them. A mismatch
// shown alike by both mono instances is listed once.
juce::StringArray HostedContender::settingsNotShown (const std::vector<Setting>& settings) const
{
    juce::StringArray wrong;
    for (auto& instance : instances)
        for (const auto& setting : settings)
            if (auto* p = parameter (*instance, setting.parameter); p != nullptr)
                if (const auto shown = p->getText (p->getValue(), 100); ! showsSetting (setting.value, shown))
                    wrong.addIfNotAlreadyThere (setting.parameter + "=" + setting.value + " (shows " + shown + ")");
    return wrong;
}

void HostedContender::prepare()
{
    for (auto& instance : instances)
    {
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
    }
}

// Works in place on a block of at least two channels, no longer than the blockSize given in
// prepare.
void HostedContender::process (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    if (instances.size() == 1)
    {
        instances[0]->processBlock (block, midi);
        // A plug-in may leave events of its own in the buffer; cleared, they do not reach the next
        // call as input.
        midi.clear();
        return;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        float* channel[] = { block.getWritePointer (ch) };
        // Refers to the channel's samples without copying them, so the mono instance writes
        // straight into the caller's block.
        juce::AudioBuffer<float> mono (channel, 1, block.getNumSamples());
        instances[(size_t) ch]->processBlock (mono, midi);
        midi.clear();
    }
}
} // namespace orvex_peers
