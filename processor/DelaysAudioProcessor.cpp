#include "processor/DelaysAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "editor/DelaysEditor.h"
#include "processor/NumberGate.h"
#include "processor/StateBlock.h"

namespace
{
// The level, relative to the input, below which an echo no longer counts: -90 dB.
constexpr double inaudible = 3.1622776601683795e-5;

// Beyond an hour a tail is as good as endless to a host, and a longer one would no longer fit
// the 32-bit sample count the VST3 interface reports it in.
constexpr double longestFiniteTailSeconds = 3600.0;

// How many passes round a loop that keeps `loopGain` of the signal on each pass stay at or
// above `level` (relative to the first pass); the first always counts.
double passesAbove (double loopGain, double level)
{
    if (loopGain <= 0.0 || level >= 1.0)
        return 1.0;
    return 1.0 + std::floor (std::log (level) / std::log (loopGain));
}

} // namespace

DelaysAudioProcessor::DelaysAudioProcessor() : DelaysAudioProcessor (orvex::createParameters()) {}

DelaysAudioProcessor::DelaysAudioProcessor (orvex::ParameterSet set)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, orvex::stateBlock::rootType, std::move (set.layout)), params (set.parameters),
      actions { &DelaysAudioProcessor::applyWet,         &DelaysAudioProcessor::applyDry,
                &DelaysAudioProcessor::applyRepeat,      &DelaysAudioProcessor::updateDelayTime,
                &DelaysAudioProcessor::updateDelayTime,  &DelaysAudioProcessor::updateDelayTime,
                &DelaysAudioProcessor::updateFunction,   &DelaysAudioProcessor::applyHighPass,
                &DelaysAudioProcessor::updateDistortion, nullptr,
                &DelaysAudioProcessor::applyLowPass,     &DelaysAudioProcessor::updateModel,
                &DelaysAudioProcessor::updateMod }
{
    for (auto* p : juce::AudioProcessor::getParameters())
        if (actions[(size_t) p->getParameterIndex()] != nullptr)
            p->addListener (this);
}

DelaysAudioProcessor::~DelaysAudioProcessor()
{
    for (auto* p : juce::AudioProcessor::getParameters())
        p->removeListener (this);
}

const juce::String DelaysAudioProcessor::getName() const { return "Orvex"; }
bool DelaysAudioProcessor::acceptsMidi() const { return false; }
bool DelaysAudioProcessor::producesMidi() const { return false; }
bool DelaysAudioProcessor::isMidiEffect() const { return false; }
int DelaysAudioProcessor::getNumPrograms() { return 1; }
int DelaysAudioProcessor::getCurrentProgram() { return 0; }
void DelaysAudioProcessor::setCurrentProgram (int) {}
// Hosts list the one program by this name; a nameless one fails VST3 conformance checks.
const juce::String DelaysAudioProcessor::getProgramName (int) { return "Default"; }
void DelaysAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* DelaysAudioProcessor::createEditor()
{
    auto* editor = new DelaysEditor (*this, parameters);
    // The displays watch the delay line: the analyser its output tap, the scope its tape.
    auto& delay = processorChain.get<delayStage>();
    editor->getAnalyser().spyOn (&delay);
    editor->getScope().setSource (&delay.getTape());
    return editor;
}

bool DelaysAudioProcessor::hasEditor() const { return true; }

bool DelaysAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void DelaysAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Prepared already: only a new sample rate needs a new preparation (delay lengths and
    // filter designs depend on it); a larger block is handled in processBlock.
    if (isPrepared.load())
    {
        if (sampleRate == preparedSampleRate.load())
            return;
        releaseResources();
    }

    const auto channels = getTotalNumOutputChannels();
    if (dryBuffer.getNumChannels() != channels || dryBuffer.getNumSamples() != samplesPerBlock)
        dryBuffer.setSize (channels, samplesPerBlock);

    preparedSampleRate.store (sampleRate);
    processorChain.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) channels });

    // Announce readiness before catching up with the parameters: a change that lands while
    // they are applied is then either read here or applied by the listener, never lost.
    isPrepared.store (true);
    applyAllParameters();

    // JUCE's LV2 wrapper prepares as it instantiates the plug-in, the first moment its
    // parameter mirror listens. Only the first preparation: a later one may run on the audio
    // thread, where telling listeners would take their lock.
    if (! firstPreparationDone.exchange (true))
        announceValuesToLv2Host();
}

void DelaysAudioProcessor::releaseResources()
{
    isPrepared.store (false);
    processorChain.reset();
}

void DelaysAudioProcessor::reset()
{
    // A host clears the tails with this: start again exactly as a fresh preparation does.
    if (! isPrepared.load())
        return;
    const auto rate = preparedSampleRate.load();
    const auto preparedBlockSize = dryBuffer.getNumSamples();
    releaseResources();
    prepareToPlay (rate, preparedBlockSize);
}

void DelaysAudioProcessor::applyAllParameters()
{
    for (const auto action :
         { &DelaysAudioProcessor::applyWet, &DelaysAudioProcessor::applyDry, &DelaysAudioProcessor::applyRepeat,
           &DelaysAudioProcessor::updateDelayTime, &DelaysAudioProcessor::updateMod, &DelaysAudioProcessor::updateModel,
           &DelaysAudioProcessor::updateFunction, &DelaysAudioProcessor::applyHighPass,
           &DelaysAudioProcessor::applyLowPass, &DelaysAudioProcessor::updateDistortion })
        (this->*action)();
}

void DelaysAudioProcessor::parameterValueChanged (int parameterIndex, float)
{
    if (isPrepared.load() && parameterIndex >= 0 && parameterIndex < (int) actions.size())
        if (const auto action = actions[(size_t) parameterIndex])
            (this->*action)();
}

void DelaysAudioProcessor::announceValuesToLv2Host()
{
    // An LV2 host learns a parameter's value only from the patch:Set messages on the notify
    // port, and JUCE's wrapper writes one only for a parameter that this side changed: nothing
    // after instantiation, and after a restored state only the values that differ from the
    // previous ones. Telling the listeners every current value makes the wrapper report all
    // thirteen at its next run. The processor's own listener re-applies the same settings,
    // which changes nothing. (Other formats ask the host for what they show; there the same
    // calls would be edits the host records.)
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : juce::AudioProcessor::getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void DelaysAudioProcessor::applyWet() { wetLevel.store (params.wet.get()); }
void DelaysAudioProcessor::applyDry() { dryLevel.store (params.dry.get()); }
void DelaysAudioProcessor::applyRepeat() { processorChain.get<delayStage>().setFeedback (params.repeat.get()); }

// The cut-offs reach the filters in whole hertz.
void DelaysAudioProcessor::applyHighPass()
{
    processorChain.get<delayStage>().getHighPass().setCutOff ((float) (int) params.hpfCutOff.get());
}

void DelaysAudioProcessor::applyLowPass()
{
    processorChain.get<delayStage>().getLowPass().setCutOff ((float) (int) params.lpfCutOff.get());
}

void DelaysAudioProcessor::updateDistortion()
{
    auto& distortion = processorChain.get<delayStage>().getClip();
    const auto g = params.fbDistortionPreGain.get();
    distortion.setPreGain (g);
    distortion.setPostGain (1.0f / g);
}

void DelaysAudioProcessor::updateMod()
{
    const auto m = params.mod.get();
    const auto v = m >= 0.5f ? 1.0f : 2.0f * m;
    processorChain.get<chorusStage>().setDepth (m);
    processorChain.get<vibratoStage>().setDepth (v);
    processorChain.get<vibratoStage>().setInputLevel (1.0f - v);
}

void DelaysAudioProcessor::updateModel() { modelIndex.store (params.model.getIndex()); }

void DelaysAudioProcessor::updateFunction()
{
    processorChain.get<delayStage>().setReverse (params.function.getIndex() == 1);
}

std::optional<float> DelaysAudioProcessor::computeDelaySamples() const
{
    const auto rate = (float) preparedSampleRate.load();

    if (! params.sync.get())
        return rate * (float) params.time.get() / 1000.0f;

    const auto bpm = lastBpm.load();
    if (bpm == -1.0)
        return std::nullopt;

    // One step of "beats" is an eighth of a beat; a slow tempo may ask for more than the tape holds.
    const auto ms = (float) (params.beats.get() * 0.125 * (60000.0 / bpm));
    // Nor can the tape run faster than one lap per sample.
    return std::max (std::min (ms, longestDelayMs) * rate / 1000.0f, 1.0f);
}

bool DelaysAudioProcessor::isTapeUpToSpeed() const noexcept
{
    const auto& tape = processorChain.get<delayStage>().getTape();
    return tape.getCurrentSpeed() == tape.getTargetSpeed();
}

double DelaysAudioProcessor::currentDelaySeconds() const
{
    const auto rate = preparedSampleRate.load();
    if (rate > 0.0)
        if (const auto samples = computeDelaySamples())
            return *samples / rate;
    // Not prepared yet: `time` is what the tape will be set to. Synchronised with no tempo seen
    // yet: the tape keeps whatever length it had, at most all of it.
    if (! params.sync.get())
        return params.time.get() / 1000.0;
    return longestDelayMs / 1000.0;
}

double DelaysAudioProcessor::getTailLengthSeconds() const
{
    // Nothing in the feedback path amplifies (filters of gain 1 at most, tanh (g x) / g), so the
    // n-th echo is at most repeat^(n-1) of the input, times the after-effect's largest gain.
    const auto repeat = (double) params.repeat.get();
    if (repeat >= 1.0)
        return std::numeric_limits<double>::infinity();

    // The chorus (and the vibrato, a chorus without feedback) adds its input to what its line
    // holds, at most 1 / (1 - feedback) of the input, and repeats its line, at most as long as
    // the line, until its feedback has brought it below -90 dB. Its settings besides depth and
    // input level never change after construction, so reading them here races with nothing.
    auto gain = 1.0, afterEffectSeconds = 0.0;
    const auto model = params.model.getIndex();
    if (model == 0 || model == 1)
    {
        const auto& chorus = model == 0 ? processorChain.get<chorusStage>() : processorChain.get<vibratoStage>().chorus;
        const auto feedback = (double) chorus.getFeedback();
        gain = chorus.getInputLevel() + chorus.getDepth() / (1.0 - feedback);
        afterEffectSeconds = (kestrune::dsp::Chorus::maxDelayMs + kestrune::dsp::Chorus::maxSweepWidthMs) / 1000.0
                             * passesAbove (feedback, inaudible);
    }

    // After the last echo the feedback filters ring on: a second-order Butterworth response to a
    // step falls from at most sqrt(2) of it as exp (-2 pi f t / sqrt(2)); the lower cut-off rings
    // longest.
    const auto lowestCutOff =
        std::max (1.0, (double) std::min ((int) params.hpfCutOff.get(), (int) params.lpfCutOff.get()));
    const auto ringSeconds = std::log (std::sqrt (2.0) / inaudible) * std::sqrt (2.0)
                             / (2.0 * juce::MathConstants<double>::pi * lowestCutOff);

    const auto seconds =
        passesAbove (repeat, inaudible / gain) * currentDelaySeconds() + ringSeconds + afterEffectSeconds;
    return seconds > longestFiniteTailSeconds ? std::numeric_limits<double>::infinity() : seconds;
}

void DelaysAudioProcessor::updateDelayTime()
{
    if (const auto samples = computeDelaySamples())
        processorChain.get<delayStage>().setDelaySamples (*samples);
}

void DelaysAudioProcessor::applyBlockSettings()
{
    const auto model = modelIndex.load (std::memory_order_relaxed);
    processorChain.setBypassed<chorusStage> (model != 0);
    processorChain.setBypassed<vibratoStage> (model != 1);
    processorChain.get<wetStage>().setGainLinear (wetLevel.load (std::memory_order_relaxed));
}

void DelaysAudioProcessor::silenceNonFiniteInput (juce::AudioBuffer<float>& buffer) noexcept
{
    // One NaN on the tape would come back on every repeat, and through the filters' memory
    // forever: what is not a finite number enters as silence.
    const auto channels = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            x[i] = std::isfinite (x[i]) ? x[i] : 0.0f;
    }
}

void DelaysAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    if (numSamples > dryBuffer.getNumSamples())
    {
        // Without any known rate (a host that never prepared) there is nothing to prepare for.
        const auto rate = preparedSampleRate.load() > 0.0 ? preparedSampleRate.load() : getSampleRate();
        if (rate > 0.0)
        {
            releaseResources();
            prepareToPlay (rate, numSamples);
        }
    }

    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (! isPrepared.load())
        return;

    silenceNonFiniteInput (buffer);

    if (params.sync.get())
        if (auto* hostPlayHead = getPlayHead())
            if (const auto position = hostPlayHead->getPosition())
                if (const auto bpm = position->getBpm())
                    if (const auto tempo = orvex::numberGate::tempo (*bpm); tempo && *tempo != lastBpm.load())
                    {
                        lastBpm.store (*tempo);
                        updateDelayTime();
                    }

    // Read once for the block: a dry level of zero adds nothing, so the input need not be kept.
    const auto d = dryLevel.load (std::memory_order_relaxed);
    const auto channels = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    if (d != 0.0f)
        for (int ch = 0; ch < channels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    applyBlockSettings();
    juce::dsp::AudioBlock<float> block (buffer);
    const juce::dsp::ProcessContextReplacing<float> context (block);
    if (numSamples > 0)
        processorChain.process (context);
    else
        processorChain.get<delayStage>().process (context); // the tap still sees the empty block

    if (d != 0.0f)
        for (int ch = 0; ch < channels; ++ch)
            buffer.addFrom (ch, 0, dryBuffer, ch, 0, numSamples, d);
}

void DelaysAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        orvex::stateBlock::write (*xml, destData);
}

void DelaysAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host has nowhere to show why it could not restore a state or a preset; its terminal
    // or log at least says so.
    if (const auto loaded = loadState (data, sizeInBytes); loaded.failed())
        std::fprintf (stderr, "Orvex: a state or preset was refused and nothing changed: %s\n",
                      loaded.getErrorMessage().toRawUTF8());
    else
        announceValuesToLv2Host();
}

juce::Result DelaysAudioProcessor::loadState (const void* data, int sizeInBytes)
{
    juce::StringArray ids;
    for (const juce::RangedAudioParameter& parameter : params.all())
        ids.add (parameter.getParameterID());

    orvex::stateBlock::Contents contents;
    if (const auto read = orvex::stateBlock::read (data, sizeInBytes, ids, contents); read.failed())
        return read;

    if (const auto root = orvex::stateBlock::checkRoot (contents); root.failed())
        return root;

    // Built from the parameters' own names only, so nothing from the block enters JUCE's
    // identifier pool. Each value is a finite number (the block reader refuses any other) and
    // is clamped into its range here. A parameter the block gives no value returns to its
    // default, written into the tree so that the state saved next is complete.
    juce::ValueTree state (parameters.state.getType());
    for (const juce::RangedAudioParameter& parameter : params.all())
    {
        const auto id = parameter.getParameterID();
        const auto entry = contents.values.find (id);
        const auto& range = parameter.getNormalisableRange();
        const auto value = entry != contents.values.end() && entry->second
                               ? juce::jlimit ((double) range.start, (double) range.end, *entry->second)
                               : (double) parameter.convertFrom0to1 (parameter.getDefaultValue());
        state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    }
    parameters.replaceState (state);
    return juce::Result::ok();
}
