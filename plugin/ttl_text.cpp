/*
 * Builds the Turtle texts from which an LV2 host learns of the plugin: a short manifest naming the
 * plugin and its presets, the full description with its ports, and the presets' port values. Each
 * text grows as one string from the shared prefixes on, with ports read from port_table and preset
 * values from port_value_of_key over PARAM_TABLE. The port writers end their statements with " ;",
 * which port_ttl relies on to close a port's block. No state is kept between calls.
 */
#include "ttl_text.h"

#include "plugin_uris.h"
#include "port_values.h"
#include "ports.h"

#include "base/error.h"
#include "base/number_text.h"
#include "params/param_table.h"
#include "patchcard/presets.h"

#include <cmath>
#include <string>
#include <string_view>

namespace quorvane::lv2 {
namespace {

// Turtle rejects a name whose prefix is undeclared, so a new vocabulary used in any text below
// needs its line here.
constexpr std::string_view prefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n\n";

std::string uri(std::string_view u) {
    std::string out(1, '<');
    out += u;
    return out += '>';
}

// Quotes and backslashes get a backslash, as either would end or alter the quoted string: 7" tape
// becomes "7\" tape". The text must be a single line, since a line break is copied as it is.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A number as Turtle reads it: whole numbers as integers, others as decimals.
std::string number(double x) {
    // The bound keeps llround well within long long and turns infinity away: 48000.0 gives 48000,
    // while 0.5 goes on to shortest_real_text.
    if (x == std::trunc(x) && std::fabs(x) < 1e15) return std::to_string(std::llround(x));
    return shortest_real_text(x);
}

// A port value as a decimal: hosts read a preset's integer literal as an atom:Int, which some
// (lv2file) do not set on a float port.
std::string decimal(double x) { return shortest_real_text(x); }

// Only a leading ASCII small letter changes, 32 being its distance from the capital: "fade in"
// gives "Fade in". An empty text stays empty.
std::string capitalised(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}

// Gives a prefixed name, to be written without the angle brackets of uri(). For a unit not listed
// the result is empty, and control_port_ttl then leaves the units statement out.
std::string_view unit_uri(std::string_view unit) {
    if (unit == "Hz") return "units:hz";
    if (unit == "min") return "units:min";
    if (unit == "s") return "units:s";
    if (unit == "%") return "units:pc";
    return "";
}

// manifest_ttl and presets_ttl both name a preset through here, so that a host can join the two
// descriptions. The name goes in unescaped and may hold only characters a Turtle IRI allows, so no
// spaces.
std::string preset_uri(const PresetPorts& preset) {
    return uri(std::string(preset_uri_base) + preset.name);
}

std::string control_port_ttl(std::size_t index, const PortInfo& port) {
    std::string t = "        a lv2:InputPort , lv2:ControlPort ;\n";
    t += "        lv2:index " + std::to_string(index) + " ;\n";
    t += "        lv2:symbol " + literal(port.symbol) + " ;\n";
    t += "        lv2:name " + literal(capitalised(port.name)) + " ;\n";
    t += "        lv2:default " + number(port.default_value) + " ;\n";
    t += "        lv2:minimum " + number(port.min) + " ;\n";
    t += "        lv2:maximum " + number(port.max) + " ;\n";
    switch (port.shape) {
        case PortShape::whole:
            t += "        lv2:portProperty lv2:integer ;\n";
            // Both ends count as steps: a range of 0 to 10 has 11.
            t += "        pprops:rangeSteps " + number(port.max - port.min + 1) + " ;\n";
            break;
        case PortShape::enumeration: {
            t += "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
            // An enumeration port must have its key set, as dereferencing an empty optional is
            // undefined.
            const ParamInfo& param = param_info(*port.key);
            for (std::size_t i = 0; i < param.options.size(); ++i) {
                t += std::string(i == 0 ? "        lv2:scalePoint " : " ,\n            ") +
                     "[ rdfs:label " + literal(param.options[i]) + " ; rdf:value " +
                     number(option_port_value(param, i)) + " ]";
            }
            t += " ;\n";
            break;
        }
        case PortShape::toggle:
            t += "        lv2:portProperty lv2:toggled ;\n";
            break;
        case PortShape::real:
        case PortShape::none:
            break;
    }
    if (port.role == PortRole::freewheel) {
        t += "        lv2:designation lv2:freeWheeling ;\n";
        // connectionOptional lets a host leave the port unconnected, so code reading it must allow
        // for a null pointer.
        t += "        lv2:portProperty pprops:notOnGUI , lv2:connectionOptional ;\n";
    }
    if (const std::string_view u = unit_uri(port.unit); !u.empty())
        t += "        units:unit " + std::string(u) + " ;\n";
    return t;
}

std::string port_ttl(std::size_t index, const PortInfo& port) {
    std::string t;
    switch (port.role) {
        case PortRole::audio_left:
        case PortRole::audio_right:
            t += "        a lv2:OutputPort , lv2:AudioPort ;\n";
            t += "        lv2:index " + std::to_string(index) + " ;\n";
            t += "        lv2:symbol " + literal(port.symbol) + " ;\n";
            t += "        lv2:name " + literal(capitalised(port.name)) + " ;\n";
            break;
        case PortRole::control_in:
            t += "        a lv2:InputPort , atom:AtomPort ;\n";
            t += "        atom:bufferType atom:Sequence ;\n";
            t += "        atom:supports time:Position , patch:Message ;\n";
            t += "        lv2:designation lv2:control ;\n";
            t += "        lv2:index " + std::to_string(index) + " ;\n";
            t += "        lv2:symbol " + literal(port.symbol) + " ;\n";
            t += "        lv2:name " + literal(capitalised(port.name)) + " ;\n";
            break;
        case PortRole::notify_out:
            t += "        a lv2:OutputPort , atom:AtomPort ;\n";
            t += "        atom:bufferType atom:Sequence ;\n";
            t += "        atom:supports patch:Message ;\n";
            t += "        lv2:designation lv2:control ;\n";
            t += "        lv2:index " + std::to_string(index) + " ;\n";
            t += "        lv2:symbol " + literal(port.symbol) + " ;\n";
            t += "        lv2:name " + literal(capitalised(port.name)) + " ;\n";
            break;
        // Roles not named above are written as controls with a range; a new audio or atom role
        // needs a case of its own.
        default:
            t += control_port_ttl(index, port);
            break;
    }
    // The last statement of a blank node ends without " ;".
    t.erase(t.size() - 3);
    return t + "\n";
}

}  // namespace

std::string manifest_ttl(const std::vector<PresetPorts>& presets) {
    std::string t(prefixes);
    // The relative file names resolve against the bundle's folder, so they must match the names
    // the build program writes.
    t += uri(plugin_uri) + "\n    a lv2:Plugin ;\n    lv2:binary <" + std::string(plugin_binary) +
         "> ;\n    rdfs:seeAlso <quorvane.ttl> .\n";
    for (const PresetPorts& preset : presets) {
        t += '\n';
        t += preset_uri(preset) + "\n    a pset:Preset ;\n    lv2:appliesTo " + uri(plugin_uri) +
             " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return t;
}

std::string plugin_ttl(std::string_view version) {
    int minor = 0, micro = 0;
    // The version needs two dots: in 1.4.2 they stand at 1 and 3, which gives minor 4 and micro 2.
    // The major number is not written. std::stoi throws on a part that does not start with a
    // number.
    const std::size_t dot = version.find('.');
    const std::size_t dot2 = version.find('.', dot + 1);
    minor = std::stoi(std::string(version.substr(dot + 1, dot2 - dot - 1)));
    micro = std::stoi(std::string(version.substr(dot2 + 1)));

    std::string t(prefixes);
    t += uri(patch_file_uri) +
         "\n    a lv2:Parameter ;\n"
         "    rdfs:label \"Patch card or take\" ;\n"
         "    rdfs:comment \"A patch card, or a rendered take whose recipe (card, seed, ends, "
         "width) the plugin plays, loaded as the panel's Load Patch Card loads it.\" ;\n"
         "    rdfs:range atom:Path .\n\n";
    t += uri(plugin_uri) + "\n    a lv2:Plugin , lv2:GeneratorPlugin ;\n";
    t += "    doap:name \"Quorvane\" ;\n";
    t += "    rdfs:comment \"Long, slowly evolving sine-wave drones: the take quorvane-render "
         "writes, played in time with the host's transport.\" ;\n";
    t += "    lv2:minorVersion " + std::to_string(minor) + " ;\n";
    t += "    lv2:microVersion " + std::to_string(micro) + " ;\n";
    t += "    lv2:requiredFeature <http://lv2plug.in/ns/ext/urid#map> ;\n";
    t += "    lv2:optionalFeature work:schedule , lv2:hardRTCapable , log:log ;\n";
    t += "    lv2:extensionData work:interface , state:interface ;\n";
    t += "    patch:writable " + uri(patch_file_uri) + " ;\n";
    const auto& ports = port_table();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Each port after the first closes the one before it, and the last is closed after the
        // loop. The place in the array becomes lv2:index, by which a host connects ports, so it
        // must agree with the constants in ports.h.
        t += std::string(i == 0 ? "    lv2:port [\n" : "    ] , [\n");
        t += port_ttl(i, ports[i]);
    }
    t += "    ] .\n";
    return t;
}

std::string presets_ttl(const std::vector<PresetPorts>& presets) {
    std::string t(prefixes);
    for (const PresetPorts& preset : presets) {
        t += preset_uri(preset) + "\n    a pset:Preset ;\n    lv2:appliesTo " + uri(plugin_uri) +
             " ;\n    rdfs:label " + literal(patchcard::preset_title(preset.name)) + " ;\n";
        for (const ParamInfo& param : PARAM_TABLE) {
            double value = 0;
            try {
                value = port_value_of_key(preset.params, param.key);
            } catch (const Error& e) {
                // The preset's name goes in front, so that a failed build shows which preset holds
                // the value.
                throw Error("preset " + preset.name + ": " + e.what());
            }
            // Key index 0 opens the list, so its entry has to come first in PARAM_TABLE.
            t += std::string(key_index(param.key) == 0 ? "    lv2:port [\n" : "    ] , [\n");
            // Hosts match a preset's value to a port by symbol, so param.name has to equal the
            // symbol port_table gives that key. Ports without a patch key, such as the seed and
            // the fades, get no value here.
            t += "        lv2:symbol " + literal(param.name) + " ;\n        pset:value " +
                 decimal(value) + "\n";
        }
        t += "    ] .\n\n";
    }
    return t;
}

}  // namespace quorvane::lv2
