// Test helper for the standalone application's settings file:
//   orvex-test-settings write FILE [ID=VALUE ...]   devices on JACK, input not muted, state with those values
//                                                   (@NAME=VALUE: a value of the settings file itself)
//   orvex-test-settings read FILE                   prints ID=VALUE for the state the file holds

#include <iostream>

#include "processor/DelaysAudioProcessor.h"

namespace
{
// File name and extension only fill in the options here: write and read hand PropertiesFile the
// exact path, so the storage format is what both sides must share.
juce::PropertiesFile::Options optionsFor (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = file.getFileNameWithoutExtension();
    options.filenameSuffix = file.getFileExtension();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// Sets parameters on a real processor and saves the state it produces, so a parameter not named
// keeps its default. Returns 0 when saved, 1 when saving fails, 2 for an unknown parameter.
int write (const juce::File& file, const juce::StringArray& settings)
{
    DelaysAudioProcessor processor;
    juce::StringPairArray values;
    for (const auto& setting : settings)
    {
        if (setting.startsWith ("@"))
        {
            // "@windowX=-100" is kept as windowX with "-100" until the file's own properties are
            // set.
            values.set (setting.substring (1).upToFirstOccurrenceOf ("=", false, false),
                        setting.fromFirstOccurrenceOf ("=", false, false));
            continue;
        }
        auto* p = processor.getValueTreeState().getParameter (setting.upToFirstOccurrenceOf ("=", false, false));
        if (p == nullptr)
        {
            std::cerr << "unknown parameter in " << setting << '\n';
            // Leaves before the settings file or its folder is touched.
            return 2;
        }
        // The text is in the parameter's own units, while the setter takes 0 to 1. A setting
        // without "=" has an empty value, which reads as 0.
        p->setValueNotifyingHost (p->convertTo0to1 (setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    file.getParentDirectory().createDirectory();
    // Opening loads an existing file, so properties not set below survive.
    juce::PropertiesFile properties (file, optionsFor (file));
    properties.setValue ("filterState", state.toBase64Encoding());
    properties.setValue ("shouldMuteInput", false);
    juce::XmlElement devices ("DEVICESETUP");
    devices.setAttribute ("deviceType", "JACK");
    devices.setAttribute ("audioOutputDeviceName", "system");
    devices.setAttribute ("audioInputDeviceName", "system");
    properties.setValue ("audioSetup", &devices);
    // Set last, so an @ value replaces a property of the same name written above.
    for (const auto& name : values.getAllKeys())
        properties.setValue (name, values[name]);
    // Saved explicitly, because the destructor could not report a failure.
    return properties.save() ? 0 : 1;
}

int read (const juce::File& file)
{
    juce::PropertiesFile properties (file, optionsFor (file));
    juce::MemoryBlock state;
    // A missing property gives an empty string, which does not decode; the size check catches text
    // that decodes to no bytes.
    if (! state.fromBase64Encoding (properties.getValue ("filterState")) || state.getSize() == 0)
    {
        std::cerr << "no state in " << file.getFullPathName() << '\n';
        return 1;
    }
    DelaysAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    for (auto* base : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        // Printed in the parameter's own units, the form that write accepts.
        std::cout << p->getParameterID() << "=" << p->convertFrom0to1 (p->getValue()) << "\n";
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that JUCE's message manager outlives the processor made in write or read.
    juce::ScopedJuceInitialiser_GUI juce;
    // No settings are needed: "write FILE" alone saves the default state.
    if (argc >= 3 && juce::String (argv[1]) == "write")
    {
        juce::StringArray settings;
        for (int i = 3; i < argc; ++i)
            settings.add (argv[i]);
        return write (juce::File (argv[2]), settings);
    }
    if (argc == 3 && juce::String (argv[1]) == "read")
        return read (juce::File (argv[2]));
    std::cerr << "usage: orvex-test-settings write FILE [ID=VALUE ...] | read FILE" << '\n';
    return 2;
}
