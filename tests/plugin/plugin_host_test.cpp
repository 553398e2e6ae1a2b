// The plugin hosted through lilv as a DAW hosts it (plugin_host.h): the transport rule, the rate
// rule, changes crossfaded on the worker's take, a session's state, cards and takes loaded from
// files, and a cycle that allocates nothing while the host is live.
#include "plugin_host.h"
#include "support/allocation_count.h"

#include "base/error.h"
#include "params/param_set.h"
#include "patchcard/apply_card.h"
#include "patchcard/card_writer.h"
#include "prepare/prepared_take.h"
#include "render/end_shaping.h"
#include "take_value/take.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using test::PluginHost;

constexpr std::int64_t test_rate = 22050;

// A short take: a minute of tape at double speed.
Take short_take(std::uint64_t seed = 1) {
    Take take;
    take.params.set(PatchKey::duration_minutes, Value(std::int64_t{1}));
    take.params.set(PatchKey::tape_speed_switch, Value("DOUBLE"));
    take.seed = seed;
    return take;
}

// The ports that set short_take's patch.
void set_short_ports(PluginHost& host, double seed = 1) {
    host.control("duration_minutes") = 1;
    host.control("tape_speed_switch") = 2;  // DOUBLE, third in the menu
    host.control("seed") = static_cast<float>(seed);
}

// The take the plugin must play for `take` at a host's `rate`: quorvane-render's take of the
// same card with the rate set to the host's, made by the engine.
PreparedTake expected_take(Take take, std::int64_t rate) {
    take.params.set(PatchKey::sample_rate_switch, Value(std::to_string(rate)));
    return prepare_take(take);
}

// Take frames [first, first + n) on two sides as doubles (a mono take on both).
void take_frames(const PreparedTake& take, std::int64_t first, std::size_t n,
                 std::vector<double>& left, std::vector<double>& right) {
    const auto channels = static_cast<std::size_t>(take.channels());
    std::vector<double> frames(n * channels);
    take_samples(take, first, frames);
    left.resize(n);
    right.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = frames[i * channels];
        right[i] = frames[i * channels + channels - 1];
    }
}

// The sample the host must hear at host frame f: the take's frame f, silence before 0 and past
// the end, or there the loop again when it repeats.
struct Heard {
    const PreparedTake& take;
    bool repeat = false;
    std::optional<std::int64_t> take_frame(std::int64_t f) const {
        const std::int64_t total = take.total_samples();
        if (f < 0) return std::nullopt;
        if (f >= total && repeat && take.ends().loop_seconds > 0) return f % total;
        if (f >= total) return std::nullopt;
        return f;
    }
};

struct Output {
    std::vector<float> left, right;
};

// Compares the output with what the host frames say: -1 for silence (stopped).
void expect_heard(const Output& out, const std::vector<std::int64_t>& host_frames,
                  const Heard& heard) {
    ASSERT_EQ(out.left.size(), host_frames.size());
    std::vector<double> l, r;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < host_frames.size(); ++i) {
        const std::optional<std::int64_t> f =
            host_frames[i] < 0 ? std::nullopt : heard.take_frame(host_frames[i]);
        float want_l = 0, want_r = 0;
        if (f) {
            take_frames(heard.take, *f, 1, l, r);
            want_l = static_cast<float>(l[0]);
            want_r = static_cast<float>(r[0]);
        }
        if (out.left[i] != want_l || out.right[i] != want_r) {
            if (wrong++ == 0)
                ADD_FAILURE() << "output frame " << i << " (host frame " << host_frames[i]
                              << "): " << out.left[i] << ", " << out.right[i] << " instead of "
                              << want_l << ", " << want_r;
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << host_frames.size() << " frames";
}

// Block sizes a host may use, 1 to 8192 frames, the same every run.
std::vector<std::uint32_t> blocks_of(std::size_t total, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> size(1, 8192);
    std::vector<std::uint32_t> blocks;
    for (std::size_t done = 0; done < total;) {
        const std::uint32_t n = std::min<std::uint32_t>(size(random),
                                                        static_cast<std::uint32_t>(total - done));
        blocks.push_back(n);
        done += n;
    }
    return blocks;
}

// One host cycle: its length and, at a frame of it, where the transport stands.
struct Step {
    std::uint32_t frames;
    std::optional<std::int64_t> frame{};
    double speed = 1;
    std::uint32_t at = 0;
};

struct TransportCase {
    const char* name;
    double loop_seconds;
    bool repeat;
    // Given the take's length, the cycles the host runs.
    std::vector<Step> (*steps)(std::int64_t total);
};

std::vector<Step> random_blocks(std::size_t total, unsigned seed) {
    std::vector<Step> steps;
    for (const std::uint32_t n : blocks_of(total, seed)) steps.push_back({n});
    return steps;
}

const TransportCase transport_cases[] = {
    {"rolls from frame 0 without a transport", 0, false,
     [](std::int64_t) { return random_blocks(120000, 1); }},
    {"stopped is silent; rolling again plays the frame the host names", 0, false,
     [](std::int64_t) {
         return std::vector<Step>{{700, 0, 0.0}, {3000, std::nullopt, 1, 0}, {900, 50000, 1.0},
                                  {4096}, {512, 20000, 1.0, 100}, {64, 0, 0.0, 10}, {2000}};
     }},
    {"frames follow the host's cycles, whatever their lengths", 0, false,
     [](std::int64_t) {
         std::vector<Step> steps{{1, 30000, 1.0}};
         for (const Step& s : random_blocks(60000, 2)) steps.push_back(s);
         return steps;
     }},
    {"past the take's end it is silent", 0, false,
     [](std::int64_t total) {
         return std::vector<Step>{{4000, total - 3000, 1.0}, {8192}};
     }},
    {"past the end, a repeated loop plays on seamlessly", 2, true,
     [](std::int64_t total) {
         std::vector<Step> steps{{1, total - 3000, 1.0}};
         for (const Step& s : random_blocks(2 * static_cast<std::size_t>(total) / 3, 3))
             steps.push_back(s);
         return steps;
     }},
    {"repeat without a loop ends at the end", 0, true,
     [](std::int64_t total) {
         return std::vector<Step>{{4000, total - 3000, 1.0}, {4000}};
     }},
};

class PluginTransport : public ::testing::TestWithParam<TransportCase> {};

TEST_P(PluginTransport, PlaysTheTakesFrameAtTheHostsFrame) {
    const TransportCase& c = GetParam();
    Take take = short_take(11);
    take.ends.loop_seconds = c.loop_seconds;
    const PreparedTake expected = expected_take(take, test_rate);
    // An export's rule: the take is made in the cycle that asks for it.
    PluginHost host(test_rate);
    set_short_ports(host, 11);
    host.control("loop") = static_cast<float>(c.loop_seconds);
    host.control("repeat_loop") = c.repeat ? 1 : 0;
    host.control("freewheel") = 1;

    Output out;
    std::vector<std::int64_t> host_frames;
    std::int64_t frame = 0;
    bool rolling = true;
    for (const Step& s : c.steps(expected.total_samples())) {
        if (s.frame) host.position(*s.frame, s.speed, s.at);
        host.cycle(s.frames, out.left, out.right);
        for (std::uint32_t i = 0; i < s.frames; ++i) {
            if (s.frame && i == s.at) {
                frame = *s.frame;
                rolling = s.speed != 0;
            }
            host_frames.push_back(rolling ? frame++ : -1);
        }
    }
    expect_heard(out, host_frames, Heard{expected, c.repeat});
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginTransport, ::testing::ValuesIn(transport_cases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// At every host rate the take is the renderer's at that rate: the same length in seconds and
// the same pitches; the patch's own sample-rate switch changes nothing.
class PluginRate : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(PluginRate, TheTakeFollowsTheHostsRate) {
    const std::int64_t rate = GetParam();
    const PreparedTake expected = expected_take(short_take(5), rate);
    EXPECT_EQ(expected.total_samples(), rate * 30);
    PluginHost host(static_cast<double>(rate), false);
    set_short_ports(host, 5);
    host.control("sample_rate_switch") = 22050;  // no effect in a host
    Output out;
    std::vector<std::int64_t> host_frames;
    const std::int64_t from = expected.total_samples() - 20000;
    host.position(from, 1);
    for (std::int64_t f = from; f < from + 30000; f += 4096) {
        host.cycle(4096, out.left, out.right);
        for (std::int64_t i = 0; i < 4096; ++i) host_frames.push_back(f + i);
    }
    expect_heard(out, host_frames, Heard{expected});
}

INSTANTIATE_TEST_SUITE_P(Rates, PluginRate,
                         ::testing::Values(22050, 44100, 48000, 96000, 32000, 88200, 192000));

// Plays `cycles` cycles of `frames`, letting the worker answer after each.
void play_settled(PluginHost& host, Output& out, int cycles, std::uint32_t frames = 256) {
    for (int i = 0; i < cycles; ++i) {
        host.cycle(frames, out.left, out.right);
        host.settle();
    }
}

// Renders a take with quorvane-render into `path`.
void render(const std::string& options, const std::filesystem::path& path) {
    const std::string command = std::string(QUORVANE_RENDER) + " --quiet " + options + " '" +
                                path.string() + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Plays `frames` frames from frame 0 in freewheel.
Output play_from_start(PluginHost& host, std::int64_t frames) {
    Output out;
    host.control("freewheel") = 1;
    host.position(0, 1);
    for (std::int64_t f = 0; f < frames; f += 4096) host.cycle(4096, out.left, out.right);
    return out;
}

std::vector<std::int64_t> frames_from(std::int64_t first, std::size_t n) {
    std::vector<std::int64_t> frames(n);
    for (std::size_t i = 0; i < n; ++i) frames[i] = first + static_cast<std::int64_t>(i);
    return frames;
}

// A control moved while the take plays, and what it changes in the take.
struct ChangeCase {
    const char* name;
    double width_before;
    const char* symbol;
    float value;
    void (*change)(Take& take);
};

const ChangeCase change_cases[] = {
    {"a knob of a mono take", 0, "base_frequency", 110,
     [](Take& t) { t.params.set(PatchKey::base_frequency, Value(std::int64_t{110})); }},
    {"a switch of a stereo take", 80, "harmonics_switch", 2,
     [](Take& t) { t.params.set(PatchKey::harmonics_switch, Value("HIGH")); }},
    {"mono to stereo", 0, "stereo_width", 60, [](Take& t) { t.stereo_width = 60; }},
    {"stereo to mono", 60, "stereo_width", 0, [](Take& t) { t.stereo_width = 0; }},
};

class PluginChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PluginChanges, AControlMovedWhilePlayingCrossfadesIntoTheNewTake) {
    const ChangeCase& c = GetParam();
    Take before = short_take(3);
    before.stereo_width = c.width_before;
    Take after = before;
    c.change(after);
    const PreparedTake old_take = expected_take(before, test_rate);
    const PreparedTake new_take = expected_take(after, test_rate);

    PluginHost host(test_rate);
    set_short_ports(host, 3);
    host.control("stereo_width") = static_cast<float>(c.width_before);
    // The first take made in the first cycle, then the host is live.
    host.control("freewheel") = 1;
    Output out;
    host.cycle(256, out.left, out.right);
    host.control("freewheel") = 0;
    play_settled(host, out, 20);
    const std::size_t moved = out.left.size();
    host.control(c.symbol) = c.value;
    play_settled(host, out, 20);

    // Until the worker's take arrives the old take plays; then a crossfade of 10 ms from the
    // old to the new at the same frames, then the new take alone.
    std::vector<double> ol, orr, nl, nr;
    take_frames(old_take, 0, out.left.size(), ol, orr);
    take_frames(new_take, 0, out.left.size(), nl, nr);
    std::size_t start = moved;
    while (start < out.left.size() && out.left[start] == static_cast<float>(ol[start]) &&
           out.right[start] == static_cast<float>(orr[start]))
        ++start;
    ASSERT_LT(start, out.left.size()) << "the change was never heard";
    EXPECT_EQ(start % 256, 0u) << "the crossfade starts with a cycle";
    const std::int64_t fade = std::llround(0.010 * test_rate);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double want_l = i < start ? ol[i] : nl[i];
        double want_r = i < start ? orr[i] : nr[i];
        if (i >= start && i < start + static_cast<std::size_t>(fade)) {
            const double g = raised_cosine((static_cast<double>(i - start) + 0.5) /
                                           static_cast<double>(fade));
            want_l = ol[i] * (1.0 - g) + nl[i] * g;
            want_r = orr[i] * (1.0 - g) + nr[i] * g;
        }
        ASSERT_EQ(out.left[i], static_cast<float>(want_l)) << "frame " << i << " from " << start;
        ASSERT_EQ(out.right[i], static_cast<float>(want_r)) << "frame " << i << " from " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginChanges, ::testing::ValuesIn(change_cases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(PluginStopped, AChangeWhileStoppedTakesOverAtOnce) {
    Take after = short_take(8);
    after.params.set(PatchKey::num_layers, Value(std::int64_t{4}));
    after.stereo_width = 30;
    PluginHost host(test_rate);
    set_short_ports(host, 8);
    host.control("freewheel") = 1;
    Output out;
    host.cycle(256, out.left, out.right);
    host.control("freewheel") = 0;
    play_settled(host, out, 10);
    host.position(5000, 0);
    play_settled(host, out, 2);
    host.control("num_layers") = 4;
    host.control("stereo_width") = 30;
    play_settled(host, out, 4);
    Output rolled;
    host.position(5000, 1);
    for (int i = 0; i < 8; ++i) host.cycle(256, rolled.left, rolled.right);
    expect_heard(rolled, frames_from(5000, rolled.left.size()),
                 Heard{expected_take(after, test_rate)});
}

TEST(PluginRealTime, ACycleAllocatesNothingWhileTheHostIsLive) {
    const std::filesystem::path folder = ::testing::TempDir() + "quorvane-plugin-alloc";
    std::filesystem::create_directories(folder);
    ParamSet card = short_take().params;
    card.set(PatchKey::num_layers, Value(std::int64_t{4}));
    patchcard::save_patch_card(card, (folder / "four.patchcard.json").string());

    PluginHost host(test_rate);
    set_short_ports(host, 9);
    host.control("freewheel") = 1;
    Output out;
    host.cycle(256, out.left, out.right);
    host.control("freewheel") = 0;
    host.control("repeat_loop") = 1;
    host.count_allocations = true;
    const test::Allocations before = test::counted_allocations();
    // Controls moved and automated while it plays, a card loaded, the transport moved.
    const struct {
        const char* symbol;
        float value;
    } moves[] = {{"base_frequency", 220}, {"stereo_width", 50}, {"loop", 1.5f},
                 {"seed", 123},           {"bit_depth", 16},   {"harmonics_switch", 0},
                 {"fade_in", 0.25f},      {"stereo_width", 0}, {"num_layers", 5}};
    for (const auto& move : moves) {
        host.control(move.symbol) = move.value;
        play_settled(host, out, 12);
    }
    host.load((folder / "four.patchcard.json").string());
    play_settled(host, out, 12);
    host.position(29 * test_rate, 1);
    play_settled(host, out, 40, 1024);  // across the end, the loop again
    host.position(1000, 0);
    play_settled(host, out, 4);
    host.position(1000, 1);
    const std::size_t last = out.left.size();
    play_settled(host, out, 4, 8192);
    host.count_allocations = false;
    EXPECT_EQ((test::counted_allocations() - before).total(), 0u);

    // Every change reached the take: the card loaded last, with the seed and ends moved before.
    Take heard{card, 123, {0.25, 0, 1.5}, 0};
    Output tail;
    tail.left.assign(out.left.begin() + static_cast<std::ptrdiff_t>(last), out.left.end());
    tail.right.assign(out.right.begin() + static_cast<std::ptrdiff_t>(last), out.right.end());
    expect_heard(tail, frames_from(1000, tail.left.size()),
                 Heard{expected_take(heard, test_rate), true});
    std::filesystem::remove_all(folder);
}

TEST(PluginFiles, ACardOrATakeLoadsAsLoadPatchCardLoadsIt) {
    const std::filesystem::path folder = ::testing::TempDir() + "quorvane-plugin-files";
    std::filesystem::create_directories(folder);
    // A take's recipe: its card, a seed beyond what a control holds, its ends and width.
    const std::uint64_t big_seed = 98765432109876543ull;
    render("--seed " + std::to_string(big_seed) +
               " --set duration_minutes=1 --set tape_speed_switch=DOUBLE --set num_layers=3"
               " --set base_frequency=330 --stereo 40 --loop 2 --fade-in 1",
           folder / "take.wav");
    ParamSet card = short_take().params;
    card.set(PatchKey::base_frequency, Value(std::int64_t{82}));
    card.set(PatchKey::harmonics_switch, Value("HIGH"));
    patchcard::save_patch_card(card, (folder / "card.patchcard.json").string());

    Take from_take = short_take(big_seed);
    from_take.params.set(PatchKey::num_layers, Value(std::int64_t{3}));
    from_take.params.set(PatchKey::base_frequency, Value(std::int64_t{330}));
    from_take.stereo_width = 40;
    from_take.ends.loop_seconds = 2;
    from_take.ends.fade_in_seconds = 1;
    // A card brings its patch; the seed, ends and width stay the ports'.
    Take from_card{card, 4, {}, 0};

    const struct {
        const char* file;
        Take take;
    } cases[] = {{"take.wav", from_take}, {"card.patchcard.json", from_card}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PluginHost host(test_rate);
        set_short_ports(host, 4);
        host.control("freewheel") = 1;
        // Loaded while stopped: the take takes over at once, with no crossfade.
        Output ignored;
        host.position(0, 0);
        host.cycle(64, ignored.left, ignored.right);
        host.load((folder / c.file).string());
        host.cycle(64, ignored.left, ignored.right);
        const Output out = play_from_start(host, 40960);
        expect_heard(out, frames_from(0, out.left.size()),
                     Heard{expected_take(c.take, test_rate)});
    }
}

TEST(PluginFiles, ADamagedTakeIsRefusedAndTheTakeStays) {
    const std::filesystem::path folder = ::testing::TempDir() + "quorvane-plugin-damaged";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "damaged.wav";
    render("--seed 7 --set duration_minutes=1 --set tape_speed_switch=DOUBLE", path);
    // The recorded card altered after the take was written: every copy of its layer count.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const std::string from = "\"num_layers\": 2", to = "\"num_layers\": 4";
    std::size_t at = bytes.find(from), altered = 0;
    for (; at != std::string::npos; at = bytes.find(from, at + 1), ++altered)
        bytes.replace(at, from.size(), to);
    ASSERT_GT(altered, 0u);
    std::ofstream(path, std::ios::binary) << bytes;
    // The panel's refusal, word for word.
    std::string refusal;
    try {
        patchcard::apply_card_file(ParamSet(), path.string());
    } catch (const Error& e) {
        refusal = e.what();
    }
    ASSERT_FALSE(refusal.empty()) << "the damaged take loads in the panel";

    PluginHost host(test_rate);
    set_short_ports(host, 6);
    host.control("freewheel") = 1;
    Output ignored;
    host.position(0, 0);
    host.cycle(64, ignored.left, ignored.right);
    host.load(path.string());
    host.cycle(64, ignored.left, ignored.right);
    const Output out = play_from_start(host, 8192);
    expect_heard(out, frames_from(0, out.left.size()),
                 Heard{expected_take(short_take(6), test_rate)});
    const std::vector<std::string> lines = host.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), refusal), lines.end())
        << "the log does not say: " << refusal;
}

TEST(PluginState, AReopenedSessionPlaysTheSameTake) {
    const std::filesystem::path folder = ::testing::TempDir() + "quorvane-plugin-state";
    std::filesystem::create_directories(folder);
    const std::uint64_t big_seed = 18446744073709551557ull;
    render("--seed " + std::to_string(big_seed) +
               " --set duration_minutes=1 --set tape_speed_switch=DOUBLE --set dropouts=5"
               " --stereo 70 --fade-out 2",
           folder / "take.wav");
    Take take = short_take(big_seed);
    take.params.set(PatchKey::dropouts, Value(std::int64_t{5}));
    take.stereo_width = 70;
    take.ends.fade_out_seconds = 2;
    const PreparedTake expected = expected_take(take, test_rate);

    std::string saved;
    {
        PluginHost host(test_rate);
        set_short_ports(host, 2);
        host.control("freewheel") = 1;
        Output ignored;
        host.cycle(64, ignored.left, ignored.right);
        host.load((folder / "take.wav").string());
        host.cycle(64, ignored.left, ignored.right);
        saved = host.save_state();
    }
    // A new instance, as a reopened session makes it: the ports and the state restored.
    PluginHost host(test_rate);
    host.restore_state(saved);
    const std::int64_t from = expected.total_samples() - 30000;
    Output out;
    host.control("freewheel") = 1;
    host.position(from, 1);
    for (int i = 0; i < 8; ++i) host.cycle(4096, out.left, out.right);
    expect_heard(out, frames_from(from, out.left.size()), Heard{expected});
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvane
