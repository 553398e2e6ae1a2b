/*
 * Turns the URIs of LV2's atom, time and patch vocabularies, and the plugin's own, into integer
 * ids by asking the host's map feature once for each, so that messages and state can be matched by
 * number. The ids hold only for the host that gave them.
 */
#pragma once

#include "plugin_uris.h"

#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <string>

namespace quorvane::lv2 {

// The URIDs the plugin reads and writes, mapped once when it is made.
struct Uris {
    LV2_URID atom_object, atom_blank, atom_long, atom_int, atom_float, atom_double, atom_path,
        atom_string, atom_urid, atom_sequence;
    LV2_URID time_position, time_frame, time_speed;
    LV2_URID patch_set, patch_get, patch_property, patch_value;
    LV2_URID patch_file;
    LV2_URID state_card, state_seed, state_fade_in, state_fade_out, state_loop, state_width;
};

inline Uris map_uris(LV2_URID_Map& map) {
    const auto m = [&](std::string_view uri) {
        // A string_view need not end in a null, which the C callback needs; the temporary copy
        // lives until the call returns.
        return map.map(map.handle, std::string(uri).c_str());
    };
    // Filled by position: the order here must match the fields of Uris, as every field has the
    // same type and a swap would still compile.
    return Uris{
        m(LV2_ATOM__Object),     m(LV2_ATOM__Blank),     m(LV2_ATOM__Long),
        m(LV2_ATOM__Int),        m(LV2_ATOM__Float),     m(LV2_ATOM__Double),
        m(LV2_ATOM__Path),       m(LV2_ATOM__String),    m(LV2_ATOM__URID),
        m(LV2_ATOM__Sequence),   m(LV2_TIME__Position),  m(LV2_TIME__frame),
        m(LV2_TIME__speed),      m(LV2_PATCH__Set),      m(LV2_PATCH__Get),
        m(LV2_PATCH__property),  m(LV2_PATCH__value),    m(patch_file_uri),
        m(state_card_uri),       m(state_seed_uri),      m(state_fade_in_uri),
        m(state_fade_out_uri),   m(state_loop_uri),      m(state_width_uri),
    };
}

}  // namespace quorvane::lv2
