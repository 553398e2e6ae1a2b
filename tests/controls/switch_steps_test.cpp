#include "controls/switch_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

using namespace quorvane;

constexpr std::array<std::string_view, 4> rates = {"22050", "44100", "48000", "96000"};

struct Step {
    std::string_view from;
    int steps;
    std::optional<std::size_t> to;
};

// Up (-1) and Down (+1) move through the list as shown, held at its ends; a text the list does
// not offer steps into it from the end the key points away from.
TEST(SwitchSteps, UpAndDownMoveThroughTheListAndStopAtItsEnds) {
    const Step steps[] = {
        {"44100", -1, 0}, {"44100", 1, 2},   {"22050", -1, 0}, {"96000", 1, 3},
        {"48000", -10, 0}, {"22050", 10, 3}, {"44100", 0, 1},  {"12345", 1, 0},
        {"12345", -1, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.from) + " by " + std::to_string(s.steps));
        EXPECT_EQ(controls::stepped_option(rates, s.from, s.steps), s.to);
    }
    EXPECT_EQ(controls::stepped_option({}, "MED", 1), std::nullopt);
}

// Presses within the gap of each other are one burst, however long it lasts; a longer pause, a
// clock that goes back or something else done to the switch begins the next.
TEST(SwitchSteps, KeyBurstsGroupPressesCloseInTime) {
    controls::KeyBurst burst;
    std::vector<std::uint64_t> serials;
    for (const std::uint64_t at : {1000, 1030, 1500, 2200, 4000, 4100, 3000})
        serials.push_back(burst.press(at));
    EXPECT_EQ(serials, (std::vector<std::uint64_t>{1, 1, 1, 1, 2, 2, 3}));
    burst.interrupt();
    EXPECT_EQ(burst.press(3010), 4u);
    EXPECT_EQ(burst.press(3020), 4u);
}

}  // namespace
