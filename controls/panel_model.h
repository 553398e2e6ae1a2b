#pragma once

#include "control_table.h"
#include "seed_choice.h"
#include "params/param_set.h"
#include "take_value/take.h"
#include "take_value/take_ends.h"
#include "take_value/take_piece.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace quorvane::controls {

// All the panel holds beside its widgets, and all that undo puts back: the knobs' values in
// `params` (whose switch keys hold the switches as last synced), the switches' texts as shown,
// the seed choice, the ends, the stereo width and the piece.
struct PanelState {
    // The defaults, the switches showing theirs, and a seed drawn from the entropy pool.
    PanelState();

    ParamSet params;
    std::array<std::string, switch_count> switch_texts;  // in SWITCH_KEYS order
    SeedChoice seed;
    TakeEnds ends;
    double stereo_width = 0;
    // The takes joined after the first; its first part is the panel's own patch.
    TakePiece piece;
    // The name each of the piece's later parts was chosen by ("Crushed", "drone.wav"), in the
    // order of piece.then, so that the piece is shown as it was made.
    std::vector<std::string> piece_names;

    // The take a render would make now: `params` with the switches as shown, the next seed, the
    // ends, the width and the piece.
    Take take() const;

    // Seeds are alike when they give the same next seed and are kept alike, wherever they draw.
    friend bool operator==(const PanelState& a, const PanelState& b);
};

// The window's model: the panel's state, changed only through it, and one listener that is told
// the take as soon as a change (of a knob, a switch, the seed, the ends, the width, the piece, or
// the whole state at once) makes another; a change that leaves the take as it was tells nothing.
class PanelModel {
public:
    using TakeListener = std::function<void(const Take&)>;

    explicit PanelModel(PanelState state = {});

    // The listener is told the take now, and every new take from then on.
    void tell_take_to(TakeListener listener);

    const PanelState& state() const { return state_; }
    // The window's parameter set.
    const ParamSet& params() const { return state_.params; }
    Take take() const { return state_.take(); }

    // A knob's value, as it shows it.
    void set_knob(PatchKey key, Value value);
    // A switch's text, as shown; `params` learns it at the next sync_switches. A key of no
    // switch changes nothing.
    void set_switch(PatchKey key, std::string text);
    // sync_switches: the switches' texts into their keys of `params` (a render starts, a card is
    // saved). The take is the same before and after.
    void sync_switches();
    void set_seed(SeedChoice seed);
    void set_ends(const TakeEnds& ends);
    void set_stereo_width(double width);
    // The piece with the names of its later parts, one for each of piece.then.
    void set_piece(const TakePiece& piece, std::vector<std::string> names);
    // A card loaded or a step undone: the whole state at once, however many controls it turns.
    void set_state(PanelState state);

private:
    template <typename Change>
    void change(Change change);

    PanelState state_;
    TakeListener listener_;
};

}  // namespace quorvane::controls
