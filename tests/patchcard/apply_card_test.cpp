/*
 * Checks how a patch card read from JSON is laid over a ParamSet. The parser turns card text into
 * an ordered list of members, and apply_card combines that list with a current set into a new set
 * and the texts the switches show. Most tests go through applied(), which keeps the set alone;
 * those about switch texts or errors call apply_card themselves. The cases pin down a different
 * treatment for each kind of control: rotary knobs round and limit numbers, while the bit-crush
 * knob and the switches accept a value of another type too.
 */
#include "patchcard/apply_card.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"

#include "base/error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quorvane;

// Binary mode keeps line ends as they are, so cards are compared byte for byte. A file that cannot
// be opened reads as empty text and shows up as a failed comparison, not as an exception.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ParamSet applied(const std::string& card_text, const ParamSet& current = ParamSet{}) {
    return patchcard::apply_card(current, patchcard::parse_patch_card(card_text)).params;
}

TEST(ApplyCard, LoadThenSaveGivesTheNormalisedCard) {
    const patchcard::AppliedCard loaded = patchcard::apply_card(
        ParamSet{}, patchcard::read_patch_card(TEST_DATA_DIR "/hand_edited.patchcard.json"));
    // Saving copies the switch variables in first, as a render does.
    const ParamSet saved = patchcard::with_switch_texts(loaded.params, loaded.switch_texts);
    EXPECT_EQ(patchcard::patch_card_text(saved),
              read_file(TEST_DATA_DIR "/hand_edited.expected.patchcard.json"));
}

TEST(ApplyCard, ACardWithSomeKeysChangesOnlyThose) {
    ParamSet current;
    // The card names neither of these two keys. 440 differs from the default of 55, so a load that
    // began from the defaults instead of the current set would fail here.
    current.set(PatchKey::base_frequency, Value(440));
    current.set(PatchKey::tape_speed_switch, Value("HALF"));
    const ParamSet after =
        applied(R"({"layer_amp": 7, "fm_rate_switch": "LOW", "unknown": [1]})", current);
    // Comparing whole sets also shows that "unknown" is passed over without an error and without
    // touching another key.
    ParamSet expected = current;
    expected.set(PatchKey::layer_amp, Value(7));
    expected.set(PatchKey::fm_rate_switch, Value("LOW"));
    EXPECT_EQ(after, expected);
}

TEST(ApplyCard, TheMarkerIsNeverReadAndNeverEntersTheSet) {
    const std::string body = R"("osc_amount": 9)";
    const ParamSet without = applied("{" + body + "}");
    // The marker is tried with its usual text, with a value of another type, and after the other
    // member: neither its value nor its place may matter.
    EXPECT_EQ(applied(R"({"__quorvane__": "patchcard_v1", )" + body + "}"), without);
    EXPECT_EQ(applied(R"({"__quorvane__": [], )" + body + "}"), without);
    EXPECT_EQ(applied(R"({)" + body + R"(, "__quorvane__": 5})"), without);
}

TEST(ApplyCard, RotaryMembersAreNormalisedByTheirKnob) {
    struct Case {
        std::string json;
        std::int64_t base_frequency;
    };
    // Results lie between 20 and 20000, and whole numbers too long for 64 bits go to the limit on
    // their side. Halves round to the even neighbour: 440.5 gives 440, 441.5 gives 442. NaN ends
    // at the upper limit, and true is taken as a number, not refused.
    const std::vector<Case> cases = {
        {"1e9", 20000},
        {"123456789012345678901234567890", 20000},
        {"-123456789012345678901234567890", 20},
        {"440.5", 440},
        {"441.5", 442},
        {"NaN", 20000},
        {"Infinity", 20000},
        {"-Infinity", 20},
        {"true", 20},
        {"0", 20},
    };
    for (const Case& c : cases) {
        const ParamSet after = applied(R"({"base_frequency": )" + c.json + "}");
        EXPECT_EQ(after[PatchKey::base_frequency], Value(c.base_frequency)) << c.json;
    }    // The layers knob goes down to 1: a card's 0 (or less) is one layer, as the knob shows it.
    for (const std::string json : {"0", "-3", "0.4"})
        EXPECT_EQ(applied(R"({"num_layers": )" + json + "}")[PatchKey::num_layers], Value(1))
            << json;
}

TEST(ApplyCard, BitCrushTakesALabelOrKeepsTheCardsValue) {
    struct Case {
        std::string json;
        Value bit_depth;
    };
    // The whole number 16 becomes the text "16", but the real 16.0 stays a real, and "16 " keeps
    // its space.
    const std::vector<Case> cases = {
        {"16", Value("16")},    {R"("16")", Value("16")},
        {R"("4")", Value("4")}, {R"("20")", Value("20")},
        {"16.0", Value(16.0)},  {R"("16 ")", Value("16 ")},
        {"null", Value{}},      {"[16]", Value(ValueList{Value(16)})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applied(R"({"bit_depth": )" + c.json + "}")[PatchKey::bit_depth], c.bit_depth)
            << c.json;
    }
}

TEST(ApplyCard, SwitchesShowTheCardsValueAsText) {
    const patchcard::AppliedCard loaded = patchcard::apply_card(
        ParamSet{},
        patchcard::parse_patch_card(
            R"({"osc_rate_switch": "FAST", "fm_rate_switch": 2, "harmonics_switch": null,
                            "sample_rate_switch": 48000.0})"));
    // The card leaves out one of the five switches, so the fourth text comes from the current set.
    // The real keeps its ".0" when shown as text.
    const std::array<std::string, 5> expected = {"FAST", "2", "null", "NORMAL", "48000.0"};
    EXPECT_EQ(loaded.switch_texts, expected);
    // Until the next render or save the set keeps the card's own value.
    EXPECT_EQ(loaded.params[PatchKey::fm_rate_switch], Value(2));
}

TEST(ApplyCard, ACardARotaryKnobCannotTakeChangesNothingAndSaysWhy) {
    struct Case {
        std::string card;
        std::string says;
    };
    // In the first card layer_amp is good and stands before the bad member, yet the call throws,
    // so the caller never gets a half-applied set. The message names the key and the type found.
    const std::vector<Case> cases = {
        {R"({"layer_amp": 3, "base_frequency": "440"})",
         "base_frequency: expected a number, got text"},
        {R"({"dropouts": null})", "dropouts: expected a number, got null"},
        {R"({"num_layers": [2]})", "num_layers: expected a number, got a list"},
        {R"({"saturation": {}})", "saturation: expected a number, got an object"},
    };
    for (const Case& c : cases) {
        const ValueMembers card = patchcard::parse_patch_card(c.card);
        try {
            patchcard::apply_card(ParamSet{}, card);
            ADD_FAILURE() << "applied " << c.card;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.says);
        }
    }
    // Switches and the bit-crush knob take any value, as do keys that are no patch key.
    EXPECT_NO_THROW(patchcard::check_card(patchcard::parse_patch_card(
        R"({"bit_depth": {}, "osc_rate_switch": [], "whatever": "x", "__quorvane__": null})")));
}

}  // namespace
