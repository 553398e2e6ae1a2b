// A long chain of the default patch against a single take of it: the cost per hour of each, made
// through the render's one route into a WAV file, then the chain's file checked: every take of it,
// outside its head, the take of its own seed alone, sample for sample, and every join without a
// seam (the step across it and its bends within the largest of the second around it).
//
//   piece_bench [HOURS] [FOLDER]     (6 hours, /dev/shm)

#include "analysis/render_drone.h"
#include "prepare/prepared_take.h"
#include "prepare/take_plan.h"
#include "take_value/take.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quorvane;

// Runs the work once and gives its wall time in seconds. The clock is steady, so a change of the
// system time during a long render cannot bend the figure.
double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy, so the caller's runs keep their order. The list must not be empty, and an
// even count would give the upper of the two middle values; the seven runs here give index 3 and
// the three runs index 1.
double median(std::vector<double> x) {
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
}

// The rate is set here because main turns seconds into frames with a literal 44100 and takes 22050
// frames as half a second. Another rate must be changed in all of these places together.
ParamSet default_patch() {
    ParamSet p;
    p.set(PatchKey::sample_rate_switch, "44100");
    return p;
}

// The take of one seed made in memory, without the file route, as the reference for the chain's
// file. It is narrowed to float because the file is read back as float and the two are compared
// for exact equality.
std::vector<float> alone(std::uint64_t seed) {
    const PreparedTake take = prepare_take(Take{default_patch(), seed});
    std::vector<double> samples(static_cast<std::size_t>(take.total_samples()));
    take_samples(take, 0, samples);
    return {samples.begin(), samples.end()};
}

// Whether frame `at` of x joins its neighbours as they join each other.
bool seamless(const std::vector<float>& x, std::size_t at, std::size_t around) {
    // The loop reads from x[at - around - 1] to x[at + around], so `around` must be less than `at`
    // and at + around must be a valid index.
    double largest_step = 0, largest_bend = 0;
    for (std::size_t n = at - around; n < at + around; ++n) {
        // Leaves out n from at - 2 to at + 1, so that a jump at the join cannot raise the very
        // limits it is measured against.
        if (n + 1 >= at - 1 && n <= at + 1) continue;
        largest_step = std::max(largest_step, std::fabs(double(x[n + 1]) - x[n]));
        largest_bend = std::max(largest_bend, std::fabs(double(x[n + 1]) - 2.0 * x[n] + x[n - 1]));
    }
    // One step crosses from at - 1 to at, and two bends contain that step, centred on at and on at
    // - 1. Equality passes, so silence on both sides counts as joined.
    return std::fabs(double(x[at]) - x[at - 1]) <= largest_step &&
           std::fabs(double(x[at + 1]) - 2.0 * x[at] + x[at - 1]) <= largest_bend &&
           std::fabs(double(x[at]) - 2.0 * x[at - 1] + x[at - 2]) <= largest_bend;
}

}  // namespace

int main(int argc, char** argv) {
    const double hours = argc > 1 ? std::stod(argv[1]) : 6.0;
    const std::filesystem::path folder = argc > 2 ? argv[2] : "/dev/shm";
    const std::string single_path = folder / "piece-bench-single.wav";
    const std::string piece_path = folder / "piece-bench-piece.wav";
    const std::uint64_t seed = 1;

    // The plan gives the take's length before anything is rendered: its seconds scale the costs to
    // an hour, and its sample count cuts the chain's file into takes.
    const TakePlan one = plan_take(Take{default_patch(), seed});
    const double take_seconds = one.render.duration_seconds;
    // Rounded to whole takes, so the piece may differ a little from the hours asked for. With
    // takes of 600 s, 6 hours would be 36 takes.
    const auto takes = static_cast<std::int64_t>(std::llround(hours * 3600 / take_seconds));

    std::vector<double> single;
    for (int run = 0; run < 7; ++run)
        single.push_back(seconds_of([&] {
            render_drone(Take{default_patch(), seed}, single_path, {}, FileRoute{"{}"});
        }));
    ParamSet longest = default_patch();
    longest.set(PatchKey::duration_minutes, 20);
    std::vector<double> single_longest;
    for (int run = 0; run < 3; ++run)
        single_longest.push_back(seconds_of(
            [&] { render_drone(Take{longest, seed}, single_path, {}, FileRoute{"{}"}); }));
    Take piece{default_patch(), seed};
    piece.piece.chain = takes;
    const double chain = seconds_of([&] { render_drone(piece, piece_path, {}, FileRoute{"{}"}); });
    const double single_per_hour = median(single) * 3600 / take_seconds;
    const double chain_per_hour = chain * 3600 / (take_seconds * static_cast<double>(takes));
    std::printf("single take (%.0f s): %.4f s, %.3f s per hour (median of %zu)\n", take_seconds,
                median(single), single_per_hour, single.size());
    std::printf("chain of %lld takes (%.2f h): %.3f s, %.3f s per hour\n",
                static_cast<long long>(takes), static_cast<double>(takes) * take_seconds / 3600,
                chain, chain_per_hour);
    // Three takes of 20 minutes make an hour.
    const double longest_per_hour = median(single_longest) * 3;
    std::printf("single take of 20 minutes: %.3f s, %.3f s per hour (median of %zu)\n",
                median(single_longest), longest_per_hour, single_longest.size());
    std::printf("chain per hour / single per hour: %.3f (against the 20-minute take: %.3f)\n",
                chain_per_hour / single_per_hour, chain_per_hour / longest_per_hour);

    // The chain's file, take by take.
    SF_INFO info{};
    SNDFILE* file = sf_open(piece_path.c_str(), SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", piece_path.c_str());
        return 1;
    }
    // Each take fills exactly this many frames of the file, since a join lies inside the head of
    // the take that follows and adds no length. The buffer of n floats holds n frames only while
    // the piece is mono.
    const auto n = static_cast<std::size_t>(one.render.total_samples);
    const auto join = static_cast<std::size_t>(std::llround(piece.piece.join_seconds * 44100));
    const std::size_t around = 22050;
    std::vector<float> previous_tail;
    std::int64_t unequal = 0, seams = 0;
    for (std::int64_t i = 0; i < takes; ++i) {
        std::vector<float> got(n);
        if (sf_readf_float(file, got.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
            std::fprintf(stderr, "the file ends in take %lld\n", static_cast<long long>(i));
            return 1;
        }
        const std::vector<float> own = alone(piece_take_seed(seed, i));
        // The first take has nothing before it to fade from, so it is compared whole; later ones
        // are compared from the end of their crossfade.
        const std::size_t from = i == 0 ? 0 : join;
        if (!std::equal(own.begin() + static_cast<std::ptrdiff_t>(from), own.end(),
                        got.begin() + static_cast<std::ptrdiff_t>(from)))
            ++unequal;
        if (i > 0) {
            // Half a second on each side of the boundary, so index `around` is the new take's
            // first frame. Passing around - 2 to seamless keeps its reads inside the 44100 frames.
            std::vector<float> joint(previous_tail);
            joint.insert(joint.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(around));
            // The crossfade's end is a second place where a seam could show; here index `around`
            // is the first frame after the fade. The join must last at least half a second for
            // this window to start inside the take.
            std::vector<float> head_end(got.begin() + static_cast<std::ptrdiff_t>(join - around),
                                        got.begin() + static_cast<std::ptrdiff_t>(join + around));
            if (!seamless(joint, around, around - 2) || !seamless(head_end, around, around - 2))
                ++seams;
        }
        // Only this tail is carried to the next round, so memory use does not grow with the length
        // of the piece.
        previous_tail.assign(got.end() - static_cast<std::ptrdiff_t>(around), got.end());
    }
    sf_close(file);
    std::printf("takes unlike their seed's take outside the head: %lld of %lld; joins with a seam: %lld of %lld\n",
                static_cast<long long>(unequal), static_cast<long long>(takes),
                static_cast<long long>(seams), static_cast<long long>(takes - 1));
    std::filesystem::remove(single_path);
    std::filesystem::remove(piece_path);
    return unequal == 0 && seams == 0 ? 0 : 1;
}
