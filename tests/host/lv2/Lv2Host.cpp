/*
 * Hosts an LV2 plug-in in process through lilv: World loads the bundle, hands out URIDs and reads
 * the bundle's data, and Instance runs one activated plug-in against buffers it owns. Each run
 * writes patch:Set messages into the control buffer, processes one block and reads the notify
 * buffer back; what was sent and what came back both end up in the learned values. Restoring a
 * state leaves those values alone, so a restored value shows only after a later run reports it. An
 * Instance refers to its World throughout, so the World must outlive it.
 */
#include "Lv2Host.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

namespace orvex::lv2test
{
namespace
{
constexpr const char* orvexUri = "urn:kestrune:orvex";
constexpr size_t sequenceBytes = 65536;

// lilv's nodes, freed when they go.
struct Node
{
    // Null is fine here: lilv_node_free ignores it, and callers test node to learn that a lookup
    // found nothing.
    LilvNode* node;
    ~Node() { lilv_node_free (node); }
    operator const LilvNode*() const noexcept { return node; }
};

// Hosts hand a plug-in's input control ports their values through these; Orvex's are the
// host's own (enabled, free-wheeling), so the state keeps none and a restore sets none.
const void* noPortValue (const char*, void*, uint32_t* size, uint32_t* type)
{
    *size = 0;
    *type = 0;
    return nullptr;
}

void ignorePortValue (const char*, void*, const void*, uint32_t, uint32_t) {}

// Has static storage because the static options array holds its address. It equals the length run
// passes, so the limit told to the plug-in holds.
int32_t maxBlockLength = Instance::blockSize;
} // namespace

World::World (const std::string& bundleFolder) : world (lilv_world_new())
{
    // Both handles are this object's address, so a World has to stay where it was built; its mutex
    // member already rules out copying and moving.
    mapFeature = { this,
                   [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<World*> (self)->urid (uri); } };
    unmapFeature = { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) -> const char* {
                        auto* w = static_cast<World*> (self);
                        const std::lock_guard<std::mutex> lock (w->uridLock);
                        // URID 0 means no URI in LV2, so numbering starts at 1 and ID 1 is
                        // uris[0]. Zero or an ID not handed out yet gives null.
                        return urid >= 1 && urid <= w->uris.size() ? w->uris[urid - 1].c_str() : nullptr;
                    } };

    auto folder = bundleFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const Node bundle { lilv_new_file_uri (world, nullptr, folder.c_str()) };
    lilv_world_load_bundle (world, bundle);
    const Node uri { lilv_new_uri (world, orvexUri) };
    orvex = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (orvex == nullptr)
        throw std::runtime_error ("no " + std::string (orvexUri) + " in " + folder);
}

World::~World() { lilv_world_free (world); }

LV2_URID World::urid (const std::string& uri)
{
    // The plug-in gets here through the map feature too, so lookup and insertion share one lock.
    // Entries are only appended, which keeps IDs stable: the first URI stays 1, the next new one
    // 2.
    const std::lock_guard<std::mutex> lock (uridLock);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) (i + 1);
    uris.push_back (uri);
    return (LV2_URID) uris.size();
}

std::string World::uri (LV2_URID urid)
{
    // The unmap callback takes uridLock itself; holding the lock here as well would deadlock, as
    // std::mutex is not recursive.
    const auto* text = unmapFeature.unmap (unmapFeature.handle, urid);
    return text != nullptr ? text : "";
}

double World::describedDefault (const std::string& propertyUri) const
{
    const Node property { lilv_new_uri (world, propertyUri.c_str()) };
    const Node lv2Default { lilv_new_uri (world, LILV_NS_LV2 "default") };
    const Node value { lilv_world_get (world, property, lv2Default, nullptr) };
    if (value.node == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    // A default may be written as an integer (4) or a decimal (0.8); a decimal comes back with
    // float precision, so compare it with a tolerance.
    return lilv_node_is_int (value) ? (double) lilv_node_as_int (value) : (double) lilv_node_as_float (value);
}

std::map<std::string, std::string> World::presetsByLabel() const
{
    std::map<std::string, std::string> result;
    const Node presetClass { lilv_new_uri (world, LV2_PRESETS__Preset) };
    const Node label { lilv_new_uri (world, LILV_NS_RDFS "label") };
    LilvNodes* presets = lilv_plugin_get_related (orvex, presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        // A preset's label may sit in a file the manifest only points to, so that is loaded before
        // the lookup. Presets without a label are left out; of two with the same label the later
        // one stays.
        lilv_world_load_resource (world, preset);
        const Node name { lilv_world_get (world, preset, label, nullptr) };
        if (name.node != nullptr)
            result[lilv_node_as_string (name)] = lilv_node_as_uri (preset);
    }
    lilv_nodes_free (presets);
    return result;
}

Instance::Instance (World& w)
    : world (w), audio (4, std::vector<float> (blockSize, 0.0f)), controlIn (sequenceBytes / 8),
      notifyOut (sequenceBytes / 8)
{
    static LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, 0, sizeof (int32_t), 0, &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // A World numbers URIs in order of first use, so another World can give the same URI another
    // ID; the shared array is filled in again for each Instance.
    options[0].key = world.urid (LV2_BUF_SIZE__maxBlockLength);
    options[0].type = world.urid (LV2_ATOM__Int);

    static LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    static LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature map { LV2_URID__map, world.map() }, unmap { LV2_URID__unmap, world.unmap() };
    const LV2_Feature* features[] = { &map, &unmap, &optionsFeature, &bounded, nullptr };

    instance = lilv_plugin_instantiate (world.plugin(), 48000.0, features);
    if (instance == nullptr)
        throw std::runtime_error ("Orvex did not instantiate");

    const auto connect = [this] (const char* symbol, void* data) {
        // Ports are found by symbol, so their order in the bundle does not matter. The plug-in is
        // given raw pointers, so the buffers must not be resized afterwards.
        const Node node { lilv_new_string (world.get(), symbol) };
        const auto* port = lilv_plugin_get_port_by_symbol (world.plugin(), node);
        if (port == nullptr)
            throw std::runtime_error (std::string ("no port ") + symbol);
        lilv_instance_connect_port (instance, lilv_port_get_index (world.plugin(), port), data);
    };
    const char* audioPorts[] = { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" };
    for (size_t i = 0; i < 4; ++i)
        connect (audioPorts[i], audio[i].data());
    connect ("in", controlIn.data());
    connect ("out", notifyOut.data());
    connect ("latency", &latency);
    connect ("freeWheeling", &freeWheeling);
    connect ("enabled", &enabled);
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

std::map<std::string, float> Instance::run (const std::map<std::string, float>& set)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, world.map());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()), sequenceBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [property, value] : set)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, world.urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, world.urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, world.urid (property));
        lv2_atom_forge_key (&forge, world.urid (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
        learned[property] = value; // the host shows what it set
    }
    lv2_atom_forge_pop (&forge, &sequence);

    // The notify port's buffer: a chunk as large as the host offers, which the plug-in fills.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notifyOut.data());
    // Set before each run, because the plug-in overwrites this header with its output. The size
    // leaves out the 8-byte atom header: 65536 − 8 = 65528.
    out->atom.type = world.urid (LV2_ATOM__Chunk);
    out->atom.size = (uint32_t) (sequenceBytes - sizeof (LV2_Atom));

    lilv_instance_run (instance, blockSize);

    std::map<std::string, float> reported;
    // Still a Chunk means the plug-in wrote no sequence; the result is empty, but values sent in
    // this block stay learned.
    if (out->atom.type != world.urid (LV2_ATOM__Sequence))
        return reported;
    const auto floatType = world.urid (LV2_ATOM__Float), urid = world.urid (LV2_ATOM__URID);
    LV2_ATOM_SEQUENCE_FOREACH (out, event)
    {
        if (event->body.type != world.urid (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != world.urid (LV2_PATCH__Set))
            continue;
        const LV2_Atom *property = nullptr, *value = nullptr;
        // Keys missing from the object leave their pointers null, hence the initialisation above
        // and the test below; the final 0 ends the key list.
        lv2_atom_object_get (object, world.urid (LV2_PATCH__property), &property, world.urid (LV2_PATCH__value), &value,
                             0);
        if (property == nullptr || value == nullptr || property->type != urid || value->type != floatType)
            continue;
        const auto name = world.uri (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        reported[name] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        // Stored after the values sent, so the plug-in has the last word: 0.9 sent and 0.5
        // reported in one block shows 0.5.
        learned[name] = reported[name];
    }
    return reported;
}

std::string Instance::saveState()
{
    LV2_Feature map { LV2_URID__map, world.map() }, unmap { LV2_URID__unmap, world.unmap() };
    const LV2_Feature* features[] = { &map, &unmap, nullptr };
    LilvState* state =
        lilv_state_new_from_instance (world.plugin(), instance, world.map(), nullptr, nullptr, nullptr, nullptr,
                                      noPortValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    char* text = lilv_state_to_string (world.get(), world.map(), world.unmap(), state, "urn:orvex-test:state", nullptr);
    std::string result (text != nullptr ? text : "");
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

void Instance::restore (LilvState* state)
{
    // This method owns the state and frees it after the restore, so callers must not use it again;
    // a null from either way of reading one ends here.
    if (state == nullptr)
        throw std::runtime_error ("lilv could not read the state");
    LV2_Feature map { LV2_URID__map, world.map() }, unmap { LV2_URID__unmap, world.unmap() };
    const LV2_Feature* features[] = { &map, &unmap, nullptr };
    lilv_state_restore (state, instance, ignorePortValue, nullptr, 0, features);
    lilv_state_free (state);
}

void Instance::restoreState (const std::string& stateText)
{
    restore (lilv_state_new_from_string (world.get(), world.map(), stateText.c_str()));
}

void Instance::applyPreset (const std::string& presetUri)
{
    const Node preset { lilv_new_uri (world.get(), presetUri.c_str()) };
    lilv_world_load_resource (world.get(), preset);
    restore (lilv_state_new_from_world (world.get(), world.map(), preset));
}
} // namespace orvex::lv2test
