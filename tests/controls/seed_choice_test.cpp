/*
 * Checks that a seed source supplies the next render's seed, advancing after a render unless the
 * current seed is kept, and that text converts to a seed only when it is a plain decimal in the
 * 64-bit unsigned range. The counting source makes each draw visible as the next number.
 */
#include "controls/seed_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
using controls::SeedChoice;

// Seeds 100, 101, 102, ... in the order they are drawn.
SeedChoice counting_choice() {
    // The counter lives in the closure, so each SeedChoice built here starts again at 100.
    return SeedChoice([n = std::uint64_t{100}]() mutable { return n++; });
}

TEST(SeedChoice, EveryRenderDrawsAFreshSeedUnlessKept) {
    SeedChoice seed = counting_choice();
    EXPECT_EQ(seed.next(), 100u);
    EXPECT_FALSE(seed.kept());
    seed.rendered();
    EXPECT_EQ(seed.next(), 101u);

    seed.set_kept(true);
    seed.rendered();
    seed.rendered();
    EXPECT_EQ(seed.next(), 101u);

    seed.set_kept(false);
    seed.rendered();
    EXPECT_EQ(seed.next(), 102u);
}

TEST(SeedChoice, AChosenSeedStaysUntilANewOneIsAskedFor) {
    SeedChoice seed = counting_choice();
    seed.choose(7);
    EXPECT_TRUE(seed.kept());
    seed.rendered();
    EXPECT_EQ(seed.next(), 7u);

    // The answer is 101, not 100: the first draw was already spent before 7 replaced it.
    seed.renew();
    EXPECT_FALSE(seed.kept());
    EXPECT_EQ(seed.next(), 101u);
    seed.rendered();
    EXPECT_EQ(seed.next(), 102u);
}

TEST(SeedChoice, SeedFromText) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> seed;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"", std::nullopt},
        {"seed", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(controls::seed_from_text(c.text), c.seed) << c.text;
}

}  // namespace
