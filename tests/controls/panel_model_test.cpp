/*
 * Exercises the model behind the panel, which holds a PanelState and makes from it the Take that
 * would be rendered. Changes go in through the setters or as a whole state through set_state, and
 * a listener is told the new take only if it differs from the last. Switch texts are kept apart
 * from the parameter set until sync_switches copies them over, while take() includes them at once.
 * Seeds come from a counter starting at 100, so that expected takes can be written out.
 */
#include "controls/panel_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
using controls::PanelModel;
using controls::PanelState;
using controls::SeedChoice;

// Seeds 100, 101, 102, ... in the order they are drawn.
SeedChoice counting_seed() {
    // The lambda keeps its own counter, which is why it must be mutable. n++ returns the value
    // before the increase, so the first draw is 100, and each call of counting_seed starts over.
    return SeedChoice([n = std::uint64_t{100}]() mutable { return n++; });
}

PanelState start_state() {
    PanelState state;
    state.seed = counting_seed();
    return state;
}

// A model with a listener that keeps every take it is told.
struct Followed {
    PanelModel model{start_state()};
    std::vector<Take> told;

    Followed() {
        // The listener holds a pointer to this object, so a Followed must stay where it was built:
        // a copy's model would go on adding to the first one's list.
        model.tell_take_to([this](const Take& take) { told.push_back(take); });
        // Registering tells the current take at once. It is dropped here so that tests see only
        // what their own changes cause.
        told.clear();
    }
};

// Two takes of the panel's patch, then three of a patch an octave up.
TakePiece a_piece() {
    TakePiece piece;
    piece.chain = 2;
    ParamSet higher;
    // The default is 55, so 110 is the octave above.
    higher.set(PatchKey::base_frequency, Value(110));
    piece.then.push_back({higher, 3});
    piece.join_seconds = 4;
    return piece;
}

TEST(PanelModel, TheTakeIsThePanelAsShownWithItsNextSeed) {
    const PanelModel model(start_state());
    // The seed in the take is the first one drawn, 100, and the piece is left at its default, a
    // single take.
    EXPECT_EQ(model.take(), (Take{ParamSet(), 100, TakeEnds{}, 0}));

    PanelModel turned(start_state());
    turned.set_knob(PatchKey::base_frequency, Value(110));
    turned.set_switch(PatchKey::tape_speed_switch, "DOUBLE");
    turned.set_ends(TakeEnds{2, 3, 0});
    turned.set_stereo_width(40);
    ParamSet patch;
    patch.set(PatchKey::base_frequency, Value(110));
    patch.set(PatchKey::tape_speed_switch, Value("DOUBLE"));
    EXPECT_EQ(turned.take(), (Take{patch, 100, TakeEnds{2, 3, 0}, 40}));
    turned.set_piece(a_piece(), {"Higher"});
    EXPECT_EQ(turned.take(), (Take{patch, 100, TakeEnds{2, 3, 0}, 40, a_piece()}));
    // The names belong to the state only; the take compared above has no place for them.
    EXPECT_EQ(turned.state().piece_names, std::vector<std::string>{"Higher"});
}

// What undo does: the whole state put back, the piece and its names with it, and put forward
// again; the listener hears each take as it comes back.
TEST(PanelModel, AStatePutBackBringsThePieceBack) {
    Followed f;
    // Kept as a copy, so that later changes to the model do not reach it.
    const PanelState alone = f.model.state();
    f.model.set_piece(a_piece(), {"Higher"});
    const PanelState joined = f.model.state();
    // Drops the take told by set_piece, so that the two counted below come from the set_state
    // calls alone.
    f.told.clear();

    f.model.set_state(alone);
    EXPECT_TRUE(f.model.take().piece.single());
    EXPECT_TRUE(f.model.state().piece_names.empty());
    f.model.set_state(joined);
    EXPECT_EQ(f.model.take().piece, a_piece());
    EXPECT_EQ(f.model.state().piece_names, std::vector<std::string>{"Higher"});
    ASSERT_EQ(f.told.size(), 2u);
    EXPECT_TRUE(f.told[0].piece.single());
    EXPECT_EQ(f.told[1].piece, a_piece());
}

TEST(PanelModel, SwitchesReachTheParameterSetOnlyWhenSynced) {
    PanelModel model(start_state());
    model.set_switch(PatchKey::harmonics_switch, "HIGH");
    // The parameter set still shows the old text while take() already gives the new one. Code that
    // reads params() directly has to call sync_switches first.
    EXPECT_EQ(model.params()[PatchKey::harmonics_switch], Value("MED"));
    EXPECT_EQ(model.take().params[PatchKey::harmonics_switch], Value("HIGH"));

    const Take before = model.take();
    model.sync_switches();
    EXPECT_EQ(model.params()[PatchKey::harmonics_switch], Value("HIGH"));
    // Syncing copies every switch, and one that was not turned keeps its value.
    EXPECT_EQ(model.params()[PatchKey::fm_rate_switch], Value("MED"));
    // Syncing only moves text that the take already included, so the take must stay the same.
    EXPECT_EQ(model.take(), before);
}

TEST(PanelModel, TheListenerIsToldEachNewTakeAndNothingElse) {
    struct Case {
        std::string name;
        std::function<void(PanelModel&)> change;
        // What the take told shows changed; nothing: nothing is told.
        std::function<void(Take&)> expect;
    };
    // Wraps a change to the seed: it is made on a copy taken from the state, then handed back
    // through set_seed, so the model can compare and tell its listener.
    const auto seed_changed = [](auto change) {
        return [change](PanelModel& m) {
            SeedChoice seed = m.state().seed;
            change(seed);
            m.set_seed(seed);
        };
    };
    // The cases without an expectation matter as much as the others: setting a value already held,
    // keeping the current seed or changing only the names must not tell anyone, or the listener
    // would do its work again for the same take.
    const std::vector<Case> cases = {
        {"a knob turned", [](PanelModel& m) { m.set_knob(PatchKey::osc_amount, Value(9)); },
         [](Take& t) { t.params.set(PatchKey::osc_amount, Value(9)); }},
        {"a switch turned", [](PanelModel& m) { m.set_switch(PatchKey::fm_rate_switch, "LOW"); },
         [](Take& t) { t.params.set(PatchKey::fm_rate_switch, Value("LOW")); }},
        {"a new seed", seed_changed([](SeedChoice& s) { s.renew(); }),
         [](Take& t) { t.seed = 101; }},
        {"a seed typed", seed_changed([](SeedChoice& s) { s.choose(7); }),
         [](Take& t) { t.seed = 7; }},
        {"ends", [](PanelModel& m) { m.set_ends(TakeEnds{0, 0, 4}); },
         [](Take& t) { t.ends = TakeEnds{0, 0, 4}; }},
        {"a width", [](PanelModel& m) { m.set_stereo_width(100); },
         [](Take& t) { t.stereo_width = 100; }},
        {"a piece", [](PanelModel& m) { m.set_piece(a_piece(), {"Crushed"}); },
         [](Take& t) { t.piece = a_piece(); }},
        {"names alone, the take as it was",
         [](PanelModel& m) { m.set_piece(TakePiece{}, {"drone.wav"}); }, nullptr},
        {"a card's whole state",
         [](PanelModel& m) {
             PanelState card = m.state();
             // Several fields change in one set_state call, and the listener must hear of them as
             // one take, not one for each field.
             card.params.set(PatchKey::num_layers, Value(3));
             card.switch_texts[0] = "HIGH";  // osc rate
             card.stereo_width = 50;
             m.set_state(card);
         },
         [](Take& t) {
             t.params.set(PatchKey::num_layers, Value(3));
             t.params.set(PatchKey::osc_rate_switch, Value("HIGH"));
             t.stereo_width = 50;
         }},
        {"a knob shown again at its value",
         [](PanelModel& m) { m.set_knob(PatchKey::base_frequency, Value(55)); }, nullptr},
        {"a switch set to its text",
         [](PanelModel& m) { m.set_switch(PatchKey::sample_rate_switch, "44100"); }, nullptr},
        {"a key of no switch",
         [](PanelModel& m) { m.set_switch(PatchKey::base_frequency, "LOW"); }, nullptr},
        {"the seed kept", seed_changed([](SeedChoice& s) { s.set_kept(true); }), nullptr},
        {"a kept seed after a render",
         seed_changed([](SeedChoice& s) {
             // Once kept, the seed is not replaced by rendered(), so the next take is the same as
             // the last.
             s.set_kept(true);
             s.rendered();
         }),
         nullptr},
        {"switches synced", [](PanelModel& m) { m.sync_switches(); }, nullptr},
        {"the same state again", [](PanelModel& m) { m.set_state(m.state()); }, nullptr},
    };
    for (const Case& c : cases) {
        Followed f;
        // A copy of the take before the change. The case's expect function then edits it, so any
        // field it does not touch must come through unchanged.
        Take expected = f.model.take();
        c.change(f.model);
        // A nullptr in the table becomes an empty std::function, which tests as false.
        if (!c.expect) {
            EXPECT_TRUE(f.told.empty()) << c.name;
            EXPECT_EQ(f.model.take(), expected) << c.name;
            continue;
        }
        c.expect(expected);
        // Compares the whole list, so telling the right take twice fails as well.
        EXPECT_EQ(f.told, std::vector<Take>{expected}) << c.name;
        EXPECT_EQ(f.model.take(), expected) << c.name;
    }
}

TEST(PanelModel, AListenerIsToldTheTakeAtOnce) {
    PanelModel model(start_state());
    // Turned before anyone listens: the listener must get the state as it is now, not the one the
    // model was built with.
    model.set_knob(PatchKey::dropouts, Value(4));
    std::vector<Take> told;
    model.tell_take_to([&](const Take& take) { told.push_back(take); });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].params[PatchKey::dropouts], Value(4));
    EXPECT_EQ(told[0].seed, std::optional<std::uint64_t>{100});
}

TEST(PanelState, StatesDifferByWhatUndoPutsBackNotBySeedSource) {
    const PanelState start = start_state();
    PanelState other_source = start;
    // A different source that gives the same seed, 100. A callable cannot be compared, so equality
    // rests on the seed and on whether it is kept.
    other_source.seed = SeedChoice([] { return std::uint64_t{100}; });
    EXPECT_EQ(other_source, start);

    // Each entry changes one thing that undo has to restore. Some would not show in the take, such
    // as piece_names, so states must be compared as a whole and not by their takes.
    const std::vector<std::function<void(PanelState&)>> changes = {
        [](PanelState& s) { s.params.set(PatchKey::saturation, Value(1)); },
        [](PanelState& s) { s.params.set(PatchKey::tape_speed_switch, Value("HALF")); },
        [](PanelState& s) { s.switch_texts[3] = "HALF"; },
        [](PanelState& s) { s.seed.choose(100); },  // the same seed, now kept
        [](PanelState& s) { s.seed.renew(); },
        [](PanelState& s) { s.ends.fade_out_seconds = 1; },
        [](PanelState& s) { s.stereo_width = 1; },
        [](PanelState& s) { s.piece.chain = 2; },
        [](PanelState& s) { s.piece.join_seconds = 3; },
        [](PanelState& s) { s.piece_names = {"drone.wav"}; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Starts from a new copy each time, so that an earlier difference cannot hide a change
        // that equality misses.
        PanelState changed = start;
        changes[i](changed);
        EXPECT_FALSE(changed == start) << "change " << i;
    }
}

}  // namespace
