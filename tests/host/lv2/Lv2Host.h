#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

// A small LV2 host built on lilv, as jalv and Ardour are: it loads the built Orvex.lv2 bundle,
// instantiates the plug-in with the features JUCE's wrapper requires, runs it in blocks, sends
// it patch:Set messages on its control port and, like those hosts, learns parameter values only
// from the patch:Set messages the plug-in writes on its notify port. It saves and restores the
// plug-in's state the way hosts keep it in a session: as lilv state text.
namespace orvex::lv2test
{
class World
{
public:
    explicit World (const std::string& bundleFolder);
    ~World();

    LilvWorld* get() const noexcept { return world; }
    const LilvPlugin* plugin() const noexcept { return orvex; }
    LV2_URID_Map* map() noexcept { return &mapFeature; }
    LV2_URID_Unmap* unmap() noexcept { return &unmapFeature; }
    LV2_URID urid (const std::string& uri);
    std::string uri (LV2_URID urid);

    // What the bundle's description gives a property as its lv2:default; NaN without one.
    double describedDefault (const std::string& propertyUri) const;
    // The bundle's presets by their labels.
    std::map<std::string, std::string> presetsByLabel() const;

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* orvex = nullptr;
    std::mutex uridLock;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};
};

class Instance
{
public:
    static constexpr int blockSize = 512;

    explicit Instance (World&);
    ~Instance();

    // Runs one block of silence; `set` holds patch:Set messages for the plug-in (property URI,
    // value). Returns what the plug-in reported on its notify port in that block.
    std::map<std::string, float> run (const std::map<std::string, float>& set = {});

    // The plug-in's state as a host keeps it in a session, and its restoration.
    std::string saveState();
    void restoreState (const std::string& stateText);
    void applyPreset (const std::string& presetUri);

    // Every value the host has learned so far, by property URI.
    const std::map<std::string, float>& shown() const noexcept { return learned; }

private:
    void restore (LilvState*);

    World& world;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<uint64_t> controlIn, notifyOut; // atom sequences, 64-bit aligned
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::map<std::string, float> learned;
};
} // namespace orvex::lv2test
