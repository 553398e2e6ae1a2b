#pragma once

#include "controls/control_table.h"
#include "params/param_set.h"
#include "params/value.h"
#include "patchcard/patch_source.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::patchcard {

// The outcome of applying a card: the new parameter set and the texts the five switch variables
// take, in controls::SWITCH_KEYS order.
struct AppliedCard {
    ParamSet params;
    std::array<std::string, controls::switch_count> switch_texts;
    std::optional<std::uint64_t> seed{};  // a rendered take's, which the next renders take
    std::optional<TakeEnds> ends{};       // a rendered take's, which the next renders repeat
    std::optional<double> stereo_width{};  // a rendered take's (0: mono), repeated as well
    // A rendered take's piece (one take for a take alone), repeated as well; each later part's
    // card applied to the default patch as this card is applied to `current`.
    std::optional<TakePiece> piece{};
    // What to tell the user though the load went through, one line each (apart by line feeds),
    // each beginning with the file's name: a take whose players' comment disagrees with its
    // recipe (the recipe is what was applied), a take whose sound is cut short.
    std::optional<std::string> warning{};
};

// Checks that every patch key the card holds can be taken by its control: a rotary-knob member
// must be a number, true or false. Throws Error naming the member ("base_frequency: expected a
// number, got text") otherwise. Unknown keys and the marker are not looked at.
void check_card(const ValueMembers& card);

// A card applied to `current` as the load does it: every patch key the card holds copied in as it
// stands; then each knob, in registry order, sets itself from its key (rotary keys normalised,
// bit_depth becoming the label its text form names or keeping the card's value); then the switch
// texts from the switch keys. Calls check_card first, so a bad card changes nothing.
//
// The panel adopts the result by replacing its parameter set, then calling each registered knob's
// set_value with its key's new value (which reproduces the same values) and setting the switch
// variables from switch_texts.
AppliedCard apply_card(const ParamSet& current, const ValueMembers& card);

// The card (or rendered take, with its seed) in the file at `path` read and applied to `current`:
// every error it throws names the file. Throws Cancelled when `cancel` is raised during the load.
AppliedCard apply_card_file(const ParamSet& current, const std::string& path,
                            const std::atomic<bool>* cancel = nullptr);

// A card or take already read, applied as apply_card does; its errors and its warning begin
// with `name`.
AppliedCard apply_patch_source(const ParamSet& current, const PatchSource& source,
                               const std::string& name);

// The texts the switch variables take from a parameter set (what a load sets them to).
std::array<std::string, controls::switch_count> switch_texts_of(const ParamSet& params);

// sync_switches: the switch keys set to the given variable texts, in SWITCH_KEYS order.
ParamSet with_switch_texts(ParamSet params,
                           const std::array<std::string, controls::switch_count>& texts);

}  // namespace quorvane::patchcard
