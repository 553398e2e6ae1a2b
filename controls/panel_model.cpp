/*
 * Holds the panel's state and reports the take it describes. Setters pass their edit to change(),
 * which compares the take before and after and calls the listener only when they differ. Switch
 * texts live beside the parameter set and are laid over a copy of it whenever a take is built, so
 * the stored set may lag behind until sync_switches.
 */
#include "panel_model.h"

#include <cstddef>
#include <utility>

namespace quorvane::controls {

namespace {

ParamSet with_switches(ParamSet params, const std::array<std::string, switch_count>& texts) {
    for (std::size_t i = 0; i < SWITCH_KEYS.size(); ++i)
        params.set(SWITCH_KEYS[i], Value(texts[i]));
    return params;
}

}  // namespace

PanelState::PanelState() {
    // Every switch key's default is text.
    for (std::size_t i = 0; i < SWITCH_KEYS.size(); ++i)
        switch_texts[i] = params[SWITCH_KEYS[i]].as_text();
}

// Uses the switch texts rather than the switch values in params, which may be stale.
Take PanelState::take() const {
    return Take{with_switches(params, switch_texts), seed.next(), ends, stereo_width, piece};
}

bool operator==(const PanelState& a, const PanelState& b) {
    return a.params == b.params && a.switch_texts == b.switch_texts &&
           a.seed.next() == b.seed.next() && a.seed.kept() == b.seed.kept() && a.ends == b.ends &&
           a.stereo_width == b.stereo_width && a.piece == b.piece &&
           a.piece_names == b.piece_names;
}

PanelModel::PanelModel(PanelState state) : state_(std::move(state)) {}

void PanelModel::tell_take_to(TakeListener listener) {
    listener_ = std::move(listener);
    if (listener_) listener_(take());
}

template <typename Change>
void PanelModel::change(Change change) {
    // Without a listener the edit is applied directly, sparing the two takes built for the
    // comparison.
    if (!listener_) {
        change(state_);
        return;
    }
    const Take before = take();
    change(state_);
    Take after = take();
    // The state is already updated when the listener runs. Piece names are not part of a take, so
    // changing them alone tells it nothing.
    if (after != before) listener_(after);
}

void PanelModel::set_knob(PatchKey key, Value value) {
    change([&](PanelState& s) { s.params.set(key, std::move(value)); });
}

void PanelModel::set_switch(PatchKey key, std::string text) {
    for (std::size_t i = 0; i < SWITCH_KEYS.size(); ++i) {
        // A key that is no switch matches nothing and leaves the state as it was.
        if (SWITCH_KEYS[i] != key) continue;
        change([&](PanelState& s) { s.switch_texts[i] = std::move(text); });
    }
}

// Bypasses change() because take() already applies these same texts, so copying them into params
// does not alter the take.
void PanelModel::sync_switches() {
    state_.params = with_switches(std::move(state_.params), state_.switch_texts);
}

void PanelModel::set_seed(SeedChoice seed) {
    change([&](PanelState& s) { s.seed = std::move(seed); });
}

void PanelModel::set_ends(const TakeEnds& ends) {
    change([&](PanelState& s) { s.ends = ends; });
}

void PanelModel::set_stereo_width(double width) {
    change([&](PanelState& s) { s.stereo_width = width; });
}

void PanelModel::set_piece(const TakePiece& piece, std::vector<std::string> names) {
    change([&](PanelState& s) {
        s.piece = piece;
        s.piece_names = std::move(names);
    });
}

void PanelModel::set_state(PanelState state) {
    change([&](PanelState& s) { s = std::move(state); });
}

}  // namespace quorvane::controls
