#pragma once

#include "params/param_set.h"

#include <string>
#include <vector>

namespace quorvane::lv2 {

// A shipped preset as the bundle describes it: its name ("deep-and-still") and its patch.
struct PresetPorts {
    std::string name;
    ParamSet params;
};

// The bundle's description, written from the port table (and so from the parameter table):
// manifest.ttl names the plugin, its binary and its presets; quorvane.ttl its ports and
// properties; presets.ttl each preset's patch-key ports. Throws Error, naming the preset and key,
// for a preset value no port holds.
std::string manifest_ttl(const std::vector<PresetPorts>& presets);
std::string plugin_ttl(std::string_view version);
std::string presets_ttl(const std::vector<PresetPorts>& presets);

}  // namespace quorvane::lv2
