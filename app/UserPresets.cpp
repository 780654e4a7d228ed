/*
 * Works out preset paths and reads the folder without writing to disk, so a proposed name is not
 * reserved.
 */
#include "app/UserPresets.h"

#include <algorithm>

namespace orvex::userPresets
{
juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".Orvex")
        .getChildFile ("Presets");
}

juce::Array<juce::File> list (const juce::File& in)
{
    auto files = in.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension);
    // Runs of digits compare as numbers, putting "Orvex state 2" before "Orvex state 10".
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    return files;
}

juce::File proposedFile (const juce::File& in)
{
    // Counting restarts at 1, so gaps are reused: with 1 and 3 taken, this returns 2.
    for (int n = 1;; ++n)
        if (const auto file = in.getChildFile ("Orvex state " + juce::String (n) + extension); ! file.exists())
            return file;
}

juce::File withExtension (const juce::File& chosen)
{
    // Appends rather than replaces: "Dub.wav" becomes "Dub.wav.orvexstate".
    return chosen.hasFileExtension (extension) ? chosen : chosen.getSiblingFile (chosen.getFileName() + extension);
}
} // namespace orvex::userPresets
