// orvex-make-presets: writes the factory presets (processor/FactoryPresetTable.h) as the files
// each plug-in format's hosts look for. Run by the build.
//   orvex-make-presets lv2 BUNDLE   presets.ttl in the LV2 bundle, listed in its manifest.ttl
//   orvex-make-presets vst3 FOLDER  one NAME.vstpreset per preset in FOLDER

#include <iostream>

#include "processor/FactoryPresets.h"
#include "tools/presets/VstPresetFile.h"

namespace
{
// Written as lv2:appliesTo of each preset, so it must equal the URI under which the bundle
// declares the plug-in.
constexpr const char* pluginUri = "urn:kestrune:orvex";
// Where JUCE's LV2 wrapper keeps a whole state, as base64 text of the state block.
constexpr const char* stateStringUri = "urn:kestrune:orvex:StateString";
// Marks the part of manifest.ttl written here, so that a second run replaces it.
constexpr const char* manifestMark = "# Orvex's factory presets (orvex-make-presets)";

// Lower-casing means that two file names differing only in case would share one URI, so preset
// names must differ by more than that.
juce::String presetUri (const orvex::factory::Preset& preset)
{
    return juce::String (pluginUri) + ":preset:" + orvex::factory::fileName (preset).toLowerCase();
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled first; in the other order, the backslash put before each quote would
    // itself be doubled and the quote would end the string early.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// Builds both texts in memory and checks the manifest before it writes anything, so a wrong folder
// is left as it was.
bool writeLv2 (const juce::File& bundle)
{
    juce::String presetsTtl = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    // This part declares no prefixes of its own: it relies on the manifest above it for lv2, pset
    // and rdfs.
    juce::String manifest = juce::String ("\n") + manifestMark + "\n";
    for (const auto& preset : orvex::factory::presets)
    {
        const auto uri = presetUri (preset);
        const auto state = orvex::factory::stateBlock (preset).toBase64Encoding();
        presetsTtl << "\n<" << uri << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << pluginUri << "> ;\n"
                   << "\trdfs:label " << quoted (preset.name) << " ;\n"
                   << "\trdfs:comment " << quoted (preset.purpose) << " ;\n"
                   << "\tstate:state [ <" << stateStringUri << "> " << quoted (state) << " ] .\n";
        manifest << "\n<" << uri << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << pluginUri << "> ;\n"
                 << "\trdfs:seeAlso <presets.ttl> .\n";
    }

    const auto manifestFile = bundle.getChildFile ("manifest.ttl");
    const auto existing = manifestFile.loadFileAsString();
    // A missing manifest loads as an empty string, so it is turned down here too.
    if (! existing.contains ("a lv2:Plugin"))
    {
        std::cerr << "orvex-make-presets: " << manifestFile.getFullPathName() << " describes no plug-in\n";
        return false;
    }
    // Everything from the mark to the end is replaced. A first run turns "X" into "X", a newline,
    // then the marked part; a second run cuts just before the newline in front of the mark and so
    // arrives at the same text. Nothing else may be added below the mark, since it would be lost.
    const auto before = existing.contains (manifestMark)
                            ? existing.upToFirstOccurrenceOf ("\n" + juce::String (manifestMark), false, false)
                            : existing.trimEnd() + "\n";
    // The manifest points to presets.ttl, so it is only changed once that file has been written.
    return bundle.getChildFile ("presets.ttl").replaceWithText (presetsTtl, false, false, "\n")
           && manifestFile.replaceWithText (before + manifest, false, false, "\n");
}

bool writeVst3 (const juce::File& folder)
{
    // A folder that already exists counts as success.
    if (! folder.createDirectory())
        return false;
    for (const auto& preset : orvex::factory::presets)
    {
        const auto file = folder.getChildFile (orvex::factory::fileName (preset) + ".vstpreset");
        const auto bytes = orvex::vstPresetFile::write (orvex::factory::stateBlock (preset));
        // Stops at the first failure; the presets already written stay in the folder.
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::String kind = argc == 3 ? argv[1] : "";
    // A wrong number of arguments leaves the kind empty, so it ends in the usage message as well.
    if (kind != "lv2" && kind != "vst3")
    {
        std::cerr << "usage: orvex-make-presets lv2 BUNDLE | vst3 FOLDER\n";
        return 2;
    }
    // An absolute path is taken as it is; a relative one starts from the working directory.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    if (! (kind == "lv2" ? writeLv2 (target) : writeVst3 (target)))
    {
        std::cerr << "orvex-make-presets: cannot write the " << kind << " presets in " << target.getFullPathName()
                  << '\n';
        return 1;
    }
    return 0;
}
