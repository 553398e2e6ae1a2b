#pragma once

#include "controls/control_table.h"
#include "controls/panel_model.h"
#include "controls/seed_choice.h"
#include "knobs/knob_registry.h"
#include "params/param_set.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <array>
#include <cstdint>
#include <functional>

namespace quorvane::panel {

class SwitchVariable;

// What undo needs of the panel beyond its controls: the whole panel's state (its model's), to
// read and to put back, and the seed alone, to put back.
struct HistoryPanel {
    std::function<controls::PanelState()> state;
    std::function<void(const controls::PanelState&)> set_state;
    std::function<void(const controls::SeedChoice&)> set_seed;
};

// The switch variables in the order of SWITCH_KEYS.
using SwitchVariables = std::array<SwitchVariable*, controls::switch_count>;

// The panel's undo history. It follows the knobs' values as they show them and the switches'
// valueChanged signals, so that every change the user makes becomes a step: the changes of one
// drag, of one burst of wheel notches or of a double-click are merged into one. Seed changes and
// card or take loads are recorded by the window. Changes that undo and redo make themselves are
// not recorded again.
class PanelHistory : public QObject {
    Q_OBJECT
public:
    explicit PanelHistory(HistoryPanel panel, QObject* parent = nullptr);

    QUndoStack& stack() { return stack_; }

    // Starts following the knobs and switches, once they are built; undo puts values back into
    // them.
    void follow_controls(const KnobRegistry& knobs, const SwitchVariables& switches);
    // The user changed the seed ("Keep Seed", "Set Seed...", "New Seed").
    void seed_changed(const controls::SeedChoice& before, const controls::SeedChoice& after);
    // Runs `load` (a card or take load that changes the whole panel) as one step named `what`;
    // nothing is recorded when it changes nothing.
    void record_load(const QString& what, const std::function<void()>& load);

    // What undo and redo call: each puts something back without being recorded itself.
    void put_knob(PatchKey key, const Value& value);
    void put_switch(PatchKey key, const QString& text);
    void put_seed(const controls::SeedChoice& seed);
    void put_state(const controls::PanelState& state);

private:
    void knob_changed(PatchKey key, const Value& now, std::uint64_t gesture);
    void switch_changed(std::size_t slot, const QString& now);
    template <typename Put>
    void quietly(Put put);

    HistoryPanel panel_;
    KnobRegistry knobs_;
    SwitchVariables switches_{};
    QUndoStack stack_;
    std::array<Value, patch_key_count> knob_shown_;  // each knob's value before its next change
    std::array<QString, controls::switch_count> switch_shown_;
    bool quiet_ = false;  // a change being put back, or a load, is under way
};

}  // namespace quorvane::panel
