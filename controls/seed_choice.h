#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quorvane::controls {

// The seed the next render takes. Without "keep" every render draws a fresh one afterwards, so
// each take differs, as the panel always did; a seed chosen by hand or taken from a loaded take
// stays until a new one is asked for, so the same patch makes the same take again. Audition and
// render both read next(), so a render right after an audition writes what was heard.
class SeedChoice {
public:
    using Source = std::function<std::uint64_t()>;

    // Draws the first seed from `source` (the operating system's entropy pool by default).
    explicit SeedChoice(Source source = {});

    std::uint64_t next() const { return next_; }
    bool kept() const { return kept_; }

    // "Keep Seed": the next seed stays after a render while kept.
    void set_kept(bool kept) { kept_ = kept; }
    // "Set Seed..." and a loaded take: this seed, kept.
    void choose(std::uint64_t seed);
    // "New Seed": a fresh seed, no longer kept.
    void renew();
    // After a render with next(): a fresh seed unless kept.
    void rendered();

private:
    Source source_;
    std::uint64_t next_ = 0;
    bool kept_ = false;
};

// A seed as typed: decimal digits only, 0 to 2^64 - 1; nothing for any other text.
std::optional<std::uint64_t> seed_from_text(std::string_view text);

}  // namespace quorvane::controls
