/*
 * Holds the seed for the next render and, unless it is kept, replaces it from the source
 * afterwards.
 */
#include "controls/seed_choice.h"

#include "take_value/entropy_seed.h"

#include <charconv>
#include <utility>

namespace quorvane::controls {

// source_ is declared before next_, so it is already set when the first seed is drawn.
SeedChoice::SeedChoice(Source source)
    : source_(source ? std::move(source) : Source(entropy_seed)), next_(source_()) {}

void SeedChoice::choose(std::uint64_t seed) {
    next_ = seed;
    kept_ = true;
}

void SeedChoice::renew() {
    next_ = source_();
    kept_ = false;
}

void SeedChoice::rendered() {
    if (!kept_) next_ = source_();
}

std::optional<std::uint64_t> seed_from_text(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t seed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
    // "12a" stops before the end and 2^64 is out of range; both give nothing.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return seed;
}

}  // namespace quorvane::controls
