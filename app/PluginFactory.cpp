#include "processor/DelaysAudioProcessor.h"

// The plug-in factory that every format wrapper and the standalone application call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new DelaysAudioProcessor(); }
