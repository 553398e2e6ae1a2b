#pragma once

#include "prepare/prepared_take.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace quorvane::panel {

// How loud what is heard of a take is: the sample peak of its last peak_seconds (dBFS, minus
// infinity for silence) and its short-term loudness after EBU R128, over the last 3 s (LUFS,
// minus infinity for silence, not a number where the rate is too low to measure).
struct HeardLoudness {
    double peak_dbfs = 0;
    double short_term_lufs = 0;
};

// What the window's margin shows while a take plays: where it is heard, the take's length (both
// in seconds) and how loud it is there.
struct HeardNow {
    double seconds = 0;
    double length_seconds = 0;
    HeardLoudness loudness;
};

// Measures a playing take from its own frames, up to the moment being heard: the frames heard
// since the last reading are read (take_samples, as the speakers got them) and added to the
// meter, so that a reading costs what was heard meanwhile. A jump (a click on the picture, a loop
// played again, another take) starts afresh from the 3 s before the new moment. Plain work on the
// caller's thread; no widgets.
class HeardLevel {
public:
    // The peak is the largest sample of the blocks of peak_block frames that the last
    // peak_seconds reach into, so that it does not depend on how often it is read.
    static constexpr double peak_seconds = 0.4;
    static constexpr std::int64_t peak_block = 1024;
    static constexpr double short_term_seconds = 3.0;

    HeardLevel();
    ~HeardLevel();
    HeardLevel(const HeardLevel&) = delete;
    HeardLevel& operator=(const HeardLevel&) = delete;

    // The loudness of `take` heard up to `seconds` into it.
    HeardLoudness at(const std::shared_ptr<const PreparedTake>& take, double seconds);
    // Forgets the take: the next reading starts afresh.
    void reset();

private:
    struct Meter;  // libebur128's state, whose type cannot be declared ahead
    void start(const std::shared_ptr<const PreparedTake>& take, std::int64_t frame);
    void add(std::int64_t end);

    std::shared_ptr<const PreparedTake> take_;
    std::unique_ptr<Meter> meter_;
    std::int64_t next_ = 0;  // the first frame not yet added
    std::map<std::int64_t, double> block_peaks_;  // by block index: the largest magnitude
    std::vector<double> frames_;
    std::vector<double> tail_;
};

}  // namespace quorvane::panel
