/*
 * Turns changes of the panel's knobs, switches, seed and whole state into steps on a QUndoStack.
 * Signals from the controls reach knob_changed and switch_changed, which swap the new value for
 * the last one shown and push a command holding both; seed changes and loads come in through
 * seed_changed and record_load. Undo and redo run the other way, from a command through a put_
 * method to the control or the panel. The controls may signal again then, so puts and loads run
 * with quiet_ set, which stops recording while the shown values keep following.
 */
#include "panel_history.h"

#include "controls/change_grouping.h"
#include "knobs/knob_base.h"
#include "knobs/switch_variable.h"

#include <QUndoCommand>

#include <utility>

namespace quorvane::panel {

namespace {

// Commands are pushed after the change has happened, so their first redo has nothing to do.
class AfterTheFact : public QUndoCommand {
public:
    using QUndoCommand::QUndoCommand;
    // QUndoStack::push calls redo at once, and done_ lets that first call pass without applying
    // anything; a later redo, after an undo, does apply.
    void redo() final {
        if (done_) apply_after();
        done_ = true;
    }
    void undo() final { apply_before(); }

protected:
    virtual void apply_before() = 0;
    virtual void apply_after() = 0;

private:
    bool done_ = false;
};

QString caption_of(PatchKey key) {
    const std::string_view caption = controls::control_for(key).caption;
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

// Commands of one kind may merge; the others never do.
constexpr int knob_change_id = 1;
// QUndoStack tries mergeWith only between neighbours whose ids are equal and not -1, the default
// that SeedCommand and LoadCommand keep.
constexpr int switch_change_id = 2;

class KnobCommand final : public AfterTheFact {
public:
    KnobCommand(PanelHistory& history, controls::KnobChange change)
        : AfterTheFact(caption_of(change.key)), history_(history), change_(std::move(change)) {}

    int id() const override { return knob_change_id; }
    bool mergeWith(const QUndoCommand* other) override {
        if (other->id() != id()) return false;
        if (!controls::merge_knob_change(change_, static_cast<const KnobCommand*>(other)->change_))
            return false;
        // When the merged change ends where it began, the step is marked obsolete and the stack
        // drops it, so no undo is spent on it.
        setObsolete(controls::changes_nothing(change_));
        return true;
    }

private:
    void apply_before() override { history_.put_knob(change_.key, change_.before); }
    void apply_after() override { history_.put_knob(change_.key, change_.after); }

    PanelHistory& history_;
    controls::KnobChange change_;
};

// A switch's change; the changes of one burst of key steps (burst > 0) merge into one.
class SwitchCommand final : public AfterTheFact {
public:
    SwitchCommand(PanelHistory& history, PatchKey key, QString before, QString after,
                  std::uint64_t burst)
        : AfterTheFact(caption_of(key)),
          history_(history),
          key_(key),
          before_(std::move(before)),
          after_(std::move(after)),
          burst_(burst) {}

    int id() const override { return switch_change_id; }
    bool mergeWith(const QUndoCommand* other) override {
        if (other->id() != id()) return false;
        const auto& next = *static_cast<const SwitchCommand*>(other);
        if (burst_ == 0 || next.key_ != key_ || next.burst_ != burst_) return false;
        // before_ stays that of the first change. Within one burst, A to B and then B to C become
        // A to C, while A to B and back to A leaves an obsolete step that the stack removes.
        after_ = next.after_;
        setObsolete(after_ == before_);
        return true;
    }

private:
    void apply_before() override { history_.put_switch(key_, before_); }
    void apply_after() override { history_.put_switch(key_, after_); }

    PanelHistory& history_;
    PatchKey key_;
    QString before_;
    QString after_;
    std::uint64_t burst_;
};

class SeedCommand final : public AfterTheFact {
public:
    SeedCommand(PanelHistory& history, controls::SeedChoice before, controls::SeedChoice after)
        : AfterTheFact(QStringLiteral("seed")),
          history_(history),
          before_(std::move(before)),
          after_(std::move(after)) {}

private:
    void apply_before() override { history_.put_seed(before_); }
    void apply_after() override { history_.put_seed(after_); }

    PanelHistory& history_;
    controls::SeedChoice before_;
    controls::SeedChoice after_;
};

class LoadCommand final : public AfterTheFact {
public:
    LoadCommand(PanelHistory& history, const QString& what, controls::PanelState before,
                controls::PanelState after)
        : AfterTheFact(what), history_(history), before_(std::move(before)), after_(std::move(after)) {}

private:
    void apply_before() override { history_.put_state(before_); }
    void apply_after() override { history_.put_state(after_); }

    PanelHistory& history_;
    controls::PanelState before_;
    controls::PanelState after_;
};

}  // namespace

PanelHistory::PanelHistory(HistoryPanel panel, QObject* parent)
    : QObject(parent), panel_(std::move(panel)) {}

// Call this once: a second call would connect the signals again, and one switch change would then
// be recorded twice.
void PanelHistory::follow_controls(const KnobRegistry& knobs, const SwitchVariables& switches) {
    knobs_ = knobs;
    switches_ = switches;
    for (const RegisteredKnob& entry : knobs_) {
        KnobBase* knob = entry.knob;
        // The starting value is noted here, so that the first change already has a value to go
        // back to.
        knob_shown_[static_cast<std::size_t>(entry.key)] = knob->value();
        connect(knob, &KnobBase::value_shown, this, [this, knob](PatchKey key, const Value& now) {
            knob_changed(key, now, knob->gesture());
        });
    }
    for (std::size_t slot = 0; slot < switches_.size(); ++slot) {
        switch_shown_[slot] = switches_[slot]->text();
        connect(switches_[slot], &SwitchVariable::valueChanged, this,
                [this, slot](const QString& text) { switch_changed(slot, text); });
    }
}

void PanelHistory::knob_changed(PatchKey key, const Value& now, std::uint64_t gesture) {
    Value& shown = knob_shown_[static_cast<std::size_t>(key)];
    if (now == shown) return;  // shown again, unchanged
    // The shown value is updated even when quiet. After a quiet put from 0.5 to 0.2, a change to
    // 0.7 is recorded as 0.2 to 0.7, not 0.5 to 0.7.
    Value before = std::exchange(shown, now);
    if (quiet_) return;
    stack_.push(new KnobCommand(*this, {key, std::move(before), now, gesture}));
}

void PanelHistory::switch_changed(std::size_t slot, const QString& now) {
    QString before = std::exchange(switch_shown_[slot], now);
    if (quiet_) return;
    stack_.push(new SwitchCommand(*this, controls::SWITCH_KEYS[slot], std::move(before), now,
                                  switches_[slot]->burst()));
}

void PanelHistory::seed_changed(const controls::SeedChoice& before,
                                const controls::SeedChoice& after) {
    if (quiet_ || (before.next() == after.next() && before.kept() == after.kept())) return;
    stack_.push(new SeedCommand(*this, before, after));
}

void PanelHistory::record_load(const QString& what, const std::function<void()>& load) {
    controls::PanelState before = panel_.state();
    // Quiet, because a load can move many controls and each would otherwise push a step of its
    // own. If it throws, the exception leaves here before anything is pushed.
    quietly(load);
    controls::PanelState after = panel_.state();
    if (before == after) return;
    stack_.push(new LoadCommand(*this, what, std::move(before), std::move(after)));
}

template <typename Put>
void PanelHistory::quietly(Put put) {
    // The earlier value is put back, not plain false, so that a quiet call inside another leaves
    // the outer one quiet. The flag covers the controls' signals because they are delivered
    // directly, before put returns.
    const bool was = std::exchange(quiet_, true);
    try {
        put();
    } catch (...) {
        quiet_ = was;
        throw;
    }
    quiet_ = was;
}

void PanelHistory::put_knob(PatchKey key, const Value& value) {
    // set_value can make the knob report back to knob_changed, which then updates knob_shown_
    // without pushing a step. A key with no registered knob changes nothing.
    quietly([&] {
        for (const RegisteredKnob& entry : knobs_)
            if (entry.key == key) entry.knob->set_value(value);
    });
}

void PanelHistory::put_switch(PatchKey key, const QString& text) {
    quietly([&] {
        for (std::size_t slot = 0; slot < switches_.size(); ++slot)
            if (controls::SWITCH_KEYS[slot] == key) switches_[slot]->set_text(text);
    });
}

void PanelHistory::put_seed(const controls::SeedChoice& seed) {
    quietly([&] { panel_.set_seed(seed); });
}

void PanelHistory::put_state(const controls::PanelState& state) {
    quietly([&] { panel_.set_state(state); });
}

}  // namespace quorvane::panel
