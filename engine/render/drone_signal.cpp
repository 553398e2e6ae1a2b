#include "drone_signal.h"

#include "kernels/simd_path.h"
#include "kernels/vector_math.h"
#include "pitch_movement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quorvane {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
// Steps start at multiples of step_samples counted from the first sample, whatever the block, so
// that every step has one anchor: the sample its angle sums start from.
constexpr std::size_t step_samples = 1024;  // a working set that stays in the first-level caches
constexpr std::size_t fine_span = 32;       // a step's rotations: coarse[r / 32] * fine[r % 32]
static_assert(step_samples == fine_span * fine_span);

constexpr std::array<double, step_samples> offsets_table() {
    std::array<double, step_samples> a{};
    for (std::size_t i = 0; i < step_samples; ++i) a[i] = static_cast<double>(i);
    return a;
}
constexpr std::array<double, step_samples> step_offsets = offsets_table();

// A layer's angle (2 pi (f + PM[n])) t[n] + phase is the main tone's angle A[n] plus its own part
// B[n] = 2 pi det t[n] + phase, which grows by the same amount every sample. So the layer's sine
// is sin(A + B) = sin A cos B + cos A sin B: the main tone's sine and cosine, and per layer cos B
// and sin B, made from B at the step's anchor (taken directly) turned by r sample steps (a product
// of two tables). Every rotation comes from directly taken sines, so no error builds up along the
// signal. Summed over the layers that is sin A * sum(cos B) + cos A * sum(sin B). A and B are
// rounded apart where the plain formula rounds one angle: the two differ by the roundings of the
// long phase, a few units in its last place (below 1e-10 radians for a 55 Hz tone over the
// longest render the panel allows, 3e-8 for its highest tone), as much as the plain formula's
// own rounding of it. That holds while those
// roundings stay far below a radian: up to 2^32 radians within a few millionths of one. Beyond
// (only absurd settings from outside the panel reach it) a layer's sine is taken directly.
constexpr double max_summed_angle = 0x1p32;

struct LayerTone {
    double det = 0;
    double phase = 0;
    double angle_step = 0;  // 2 pi det per sample
    alignas(64) double fine_cos[fine_span];
    alignas(64) double fine_sin[fine_span];
    alignas(64) double coarse_cos[fine_span];
    alignas(64) double coarse_sin[fine_span];
};

// Layer l's detune in hertz and its phase, from its draws.
struct LayerDraw {
    double det, phase;
};

LayerDraw layer_draw(const DroneSignal& s, std::int64_t l) {
    const RenderPlan& p = s.plan;
    const DrawWords w = draw_words(s.seed, DrawStream::layers, static_cast<std::uint64_t>(l));
    return {-p.layer_detune_hz + (p.layer_detune_hz - -p.layer_detune_hz) * unit_real(w[0], w[1]),
            two_pi * unit_real(w[2], w[3])};
}

void make_layer_tone(const DroneSignal& s, std::int64_t l, double time_step, LayerTone& tone) {
    const LayerDraw draw = layer_draw(s, l);
    tone.det = draw.det;
    tone.phase = draw.phase;
    tone.angle_step = (two_pi * tone.det) * time_step;
    for (std::size_t r = 0; r < fine_span; ++r) {
        tone.fine_sin[r] = static_cast<double>(r) * tone.angle_step;
        tone.coarse_sin[r] = static_cast<double>(r * fine_span) * tone.angle_step;
    }
    sincos_in_place(tone.fine_sin, tone.fine_cos);
    sincos_in_place(tone.coarse_sin, tone.coarse_cos);
}

// The slow modulations turn so little within a step that sin(w t[n]) = sin(x_a + d) with x_a = w
// t[anchor], taken directly, and d = w t[n] - x_a, exact (both lie within a factor of two, or x_a
// is 0), for which short series give the sine and cosine to the last bit. Beyond max_slow_turn
// radians a step (very low sample rates) the sine is taken directly. Inlined into the step so that
// each instruction set's build of it vectorises it.
constexpr double max_slow_turn = 0.25;

bool slow_turn_fits(double w, double time_step) {
    return std::fabs(w * time_step) * static_cast<double>(step_samples) <= max_slow_turn;
}

// x[i] = w t[i] in, sin(x[i]) out; x_a is w t[anchor]. Series to d^13 and d^12: the first terms
// left out are below 1e-17 of the result for |d| <= max_slow_turn.
[[gnu::always_inline]] inline void slow_sine(double* x, std::size_t k, double x_a) {
    const SineCosine a = sine_cosine(x_a);
    const double sa = a.sin, ca = a.cos;
    for (std::size_t i = 0; i < k; ++i) {
        const double d = x[i] - x_a;
        const double d2 = d * d;
        const double sin_d =
            d + d * d2 *
                    (-1.0 / 6 +
                     d2 * (1.0 / 120 +
                           d2 * (-1.0 / 5040 +
                                 d2 * (1.0 / 362880 +
                                       d2 * (-1.0 / 39916800 + d2 * (1.0 / 6227020800.0))))));
        const double cos_d =
            1.0 +
            d2 * (-0.5 +
                  d2 * (1.0 / 24 +
                        d2 * (-1.0 / 720 +
                              d2 * (1.0 / 40320 +
                                    d2 * (-1.0 / 3628800 + d2 * (1.0 / 479001600.0))))));
        x[i] = sa * cos_d + ca * sin_d;
    }
}

std::span<const std::uint64_t> glitch_words(const DroneSignal& s) {
    return {s.glitch_bits.get(), static_cast<std::size_t>((s.plan.total_samples + 63) / 64)};
}

// What every step of a signal reads, worked out once a block.
struct StepPlan {
    std::int64_t total_samples = 0;
    double time_step = 0;   // seconds per sample
    double drift_step = 0;  // drift ramp per sample, hertz
    double osc_w = 0;       // the slow modulations, radians per second
    double fm_w = 0;
    double base_hz = 0;  // the main tone's frequency before the pitch movement
};

StepPlan step_plan(const RenderPlan& p) {
    StepPlan sp;
    sp.total_samples = p.total_samples;
    sp.time_step = p.duration_seconds / static_cast<double>(p.total_samples);
    sp.drift_step = p.total_samples > 1
                        ? p.drift_amount_hz / static_cast<double>(p.total_samples - 1)
                        : 0.0;
    sp.osc_w = two_pi * p.osc_rate_hz;
    sp.fm_w = two_pi * p.fm_rate_hz;
    sp.base_hz = static_cast<double>(p.base_frequency) * p.pitch_speed;
    return sp;
}

// A step's working arrays, on the stack of the thread that makes it.
struct StepArrays {
    alignas(64) double t[step_samples];      // each sample's time, seconds
    alignas(64) double pm[step_samples];     // the pitch movement, hertz
    alignas(64) double v[step_samples];      // scratch
    alignas(64) double m[step_samples];      // scratch
    alignas(64) double c[step_samples];      // the main tone's cosine
    alignas(64) double cos_part[step_samples];
    alignas(64) double sin_part[step_samples];
    alignas(64) double step[step_samples];  // the step's samples (a stereo take's left)
    // A stereo take's right side: its layers' sums and its samples.
    alignas(64) double cos_right[step_samples];
    alignas(64) double sin_right[step_samples];
    alignas(64) double direct_right[step_samples];
    alignas(64) double step_right[step_samples];
};

// The stages of a step. A step is at most step_samples samples [first, first + k) within one
// anchor span (and one wander segment); each stage reads what the earlier ones left in the
// arrays. They are inlined into make_step so that each instruction set's build vectorises them.

// Time and pitch. In: running_sum[i], the wander's running sum at sample first + i. Out: a.t[i]
// the time of sample first + i; a.pm[i] its pitch movement: the drift ramp (exactly the full
// amount on the last sample), both slow modulations and the wander, times the tape factor. Uses
// a.v and a.m.
[[gnu::always_inline]] inline void pitch_movement(const DroneSignal& s, const StepPlan& sp,
                                                  std::int64_t first, std::size_t k,
                                                  const float* running_sum, StepArrays& a) {
    const RenderPlan& p = s.plan;
    const double anchor_time =
        static_cast<double>(first - first % static_cast<std::int64_t>(step_samples)) *
        sp.time_step;
    // Sample indices as reals, exact below 2^53; a table of offsets keeps the loop free of
    // integer conversions, which older vector units cannot do.
    const double first_real = static_cast<double>(first);
    for (std::size_t i = 0; i < k; ++i) {
        a.t[i] = (first_real + step_offsets[i]) * sp.time_step;
        a.v[i] = sp.osc_w * a.t[i];
        a.m[i] = sp.fm_w * a.t[i];
    }
    if (slow_turn_fits(sp.osc_w, sp.time_step))
        slow_sine(a.v, k, sp.osc_w * anchor_time);
    else
        sin_in_place(std::span(a.v, k));
    // Both modulations at one rate (MED and MED by default) share their sine exactly.
    if (sp.fm_w == sp.osc_w)
        std::copy(a.v, a.v + k, a.m);
    else if (slow_turn_fits(sp.fm_w, sp.time_step))
        slow_sine(a.m, k, sp.fm_w * anchor_time);
    else
        sin_in_place(std::span(a.m, k));
    for (std::size_t i = 0; i < k; ++i) {
        const double drift = (first_real + step_offsets[i]) * sp.drift_step;
        a.pm[i] = pitch_movement_hz(p, drift, a.v[i], a.m[i], s.wander.value(running_sum[i]));
    }
    if (first + static_cast<std::int64_t>(k) == sp.total_samples && sp.total_samples > 1) {
        const std::size_t i = k - 1;
        a.pm[i] = pitch_movement_hz(p, p.drift_amount_hz, a.v[i], a.m[i],
                                    s.wander.value(running_sum[i]));
    }
}

// The main tone, and the layers on it. In: a.t, a.pm. Out: out[i] = sin A[i] + layer_amp * (the
// sum of the layers' sines), A = 2 pi (base + pm) t: the phase is the momentary frequency times the
// elapsed time, not a running sum. Uses every other array.
//
// Stereo: `out` is the left side and `right` the right, the main tone the same on both, each
// layer's sine weighted by its gains on each side (s.layer_gains) in sums of its own, so that a
// layer in the centre (gains of exactly 1) gives the mono take's sums on both sides.
template <bool Stereo>
[[gnu::always_inline]] inline void tones(const DroneSignal& s, const StepPlan& sp,
                                         std::int64_t first, std::span<const LayerTone> kept,
                                         std::span<double> out, std::span<double> right,
                                         StepArrays& a) {
    const RenderPlan& p = s.plan;
    const std::size_t k = out.size();
    const double b = sp.base_hz;
    for (std::size_t i = 0; i < k; ++i) out[i] = (two_pi * (b + a.pm[i])) * a.t[i];
    const std::int64_t layer_count = p.layer_count();
    if (layer_count == 0) {
        sin_in_place(out);
        if constexpr (Stereo) std::copy(out.begin(), out.end(), right.begin());
        return;
    }
    const std::int64_t anchor = first - first % static_cast<std::int64_t>(step_samples);
    const auto r0 = static_cast<std::size_t>(first - anchor);
    const double anchor_time = static_cast<double>(anchor) * sp.time_step;
    std::size_t misfits = 0;  // counted rather than and-ed, which vectorises
    for (std::size_t i = 0; i < k; ++i) {
        a.cos_part[i] = 0.0;
        a.sin_part[i] = 0.0;
        misfits += !(std::fabs(out[i]) < max_summed_angle);
    }
    if constexpr (Stereo) {
        for (std::size_t i = 0; i < k; ++i) {
            a.cos_right[i] = 0.0;
            a.sin_right[i] = 0.0;
        }
    }
    sincos_in_place(out, std::span(a.c, k));
    const bool angles_fit = misfits == 0;
    bool direct_used = false;  // then a.m sums the sines of the layers taken directly
    LayerTone own;
    for (std::int64_t l = 0; l < layer_count; ++l) {
        const std::size_t li = static_cast<std::size_t>(l);
        if (li >= kept.size()) make_layer_tone(s, l, sp.time_step, own);
        const LayerTone& tone = li < kept.size() ? kept[li] : own;
        const double anchor_angle = (two_pi * tone.det) * anchor_time + tone.phase;
        if (!angles_fit || !(std::fabs(anchor_angle) +
                                 static_cast<double>(step_samples) * std::fabs(tone.angle_step) <
                             max_summed_angle)) {
            const double fl = b + tone.det;
            for (std::size_t i = 0; i < k; ++i)
                a.v[i] = (two_pi * (fl + a.pm[i])) * a.t[i] + tone.phase;
            sin_in_place(std::span(a.v, k));
            if constexpr (Stereo) {
                const LayerGains g = s.layer_gains[li];
                for (std::size_t i = 0; i < k; ++i) {
                    a.m[i] = (direct_used ? a.m[i] : 0.0) + g.left * a.v[i];
                    a.direct_right[i] = (direct_used ? a.direct_right[i] : 0.0) + g.right * a.v[i];
                }
            } else {
                for (std::size_t i = 0; i < k; ++i)
                    a.m[i] = (direct_used ? a.m[i] : 0.0) + a.v[i];
            }
            direct_used = true;
            continue;
        }
        const SineCosine at_anchor = sine_cosine(anchor_angle);
        const double anchor_cos = at_anchor.cos, anchor_sin = at_anchor.sin;
        [[maybe_unused]] const LayerGains g = Stereo ? s.layer_gains[li] : LayerGains{};
        for (std::size_t r = r0, i = 0; i < k;) {
            const std::size_t q = r / fine_span, f0 = r % fine_span;
            const std::size_t f1 = std::min(fine_span, f0 + (k - i));
            const double cc = anchor_cos * tone.coarse_cos[q] - anchor_sin * tone.coarse_sin[q];
            const double cs = anchor_sin * tone.coarse_cos[q] + anchor_cos * tone.coarse_sin[q];
            const std::size_t from = i - f0;
            for (std::size_t f = f0; f < f1; ++f) {
                const std::size_t j = from + f;
                const double cos_b = cc * tone.fine_cos[f] - cs * tone.fine_sin[f];
                const double sin_b = cs * tone.fine_cos[f] + cc * tone.fine_sin[f];
                if constexpr (Stereo) {
                    a.cos_part[j] += g.left * cos_b;
                    a.sin_part[j] += g.left * sin_b;
                    a.cos_right[j] += g.right * cos_b;
                    a.sin_right[j] += g.right * sin_b;
                } else {
                    a.cos_part[j] += cos_b;
                    a.sin_part[j] += sin_b;
                }
            }
            i += f1 - f0;
            r += f1 - f0;
        }
    }
    // The right side first: it reads the main tone's sine, which the left then replaces.
    if constexpr (Stereo) {
        if (direct_used) {
            for (std::size_t i = 0; i < k; ++i)
                right[i] = out[i] + p.layer_amp * ((out[i] * a.cos_right[i] +
                                                    a.c[i] * a.sin_right[i]) +
                                                   a.direct_right[i]);
        } else {
            for (std::size_t i = 0; i < k; ++i)
                right[i] =
                    out[i] + p.layer_amp * (out[i] * a.cos_right[i] + a.c[i] * a.sin_right[i]);
        }
    }
    if (direct_used) {
        for (std::size_t i = 0; i < k; ++i)
            out[i] = out[i] +
                     p.layer_amp * ((out[i] * a.cos_part[i] + a.c[i] * a.sin_part[i]) + a.m[i]);
    } else {
        for (std::size_t i = 0; i < k; ++i)
            out[i] = out[i] + p.layer_amp * (out[i] * a.cos_part[i] + a.c[i] * a.sin_part[i]);
    }
}

// The damage stages in their order, then the fixed gain: out[i] is final but for the peak limit.
// `out` holds frames of `channels` interleaved samples from frame `first` on: every stage but the
// dropouts acts on each sample alone, and the dropouts take a frame down as one.
[[gnu::always_inline]] inline void damage_and_gain(const DroneSignal& s, std::int64_t first,
                                                   std::span<double> out,
                                                   bool with_dropouts = true, int channels = 1) {
    const RenderPlan& p = s.plan;
    apply_saturation(out, p.saturation);
    if (p.crush_levels) crush_in_place(out, *p.crush_levels);
    if (with_dropouts) apply_dropouts(out, first, s.dropouts, channels);
    for (double& x : out) x *= gain_minus_9_db;
}

// One step, into `out`; built for each instruction set with make_block.
[[gnu::always_inline]] inline void make_step(
    const DroneSignal& s, const StepPlan& sp, std::int64_t first, std::span<double> out,
    std::int64_t& glitch_index, std::span<const LayerTone> kept, const float* running_sum,
    bool damaged) {
    StepArrays a;
    // The stages work in the step's own array, in the first-level cache; the caller's buffer,
    // likely cold, is written once at the end.
    if (s.channels == 1) {
        const std::span<double> step(a.step, out.size());
        pitch_movement(s, sp, first, out.size(), running_sum, a);
        tones<false>(s, sp, first, kept, step, {}, a);
        if (s.plan.glitches())
            add_glitches(s.seed, s.plan.glitch_amount, glitch_words(s), first, step, glitch_index);
        if (damaged) damage_and_gain(s, first, step);
        std::copy(step.begin(), step.end(), out.begin());
        return;
    }
    // Each side in its own array, through the same stages; the glitches land on the same samples
    // of both by the same amounts (one tape), the dropouts take both down alike.
    const std::size_t k = out.size() / 2;
    const std::span<double> left(a.step, k), right(a.step_right, k);
    pitch_movement(s, sp, first, k, running_sum, a);
    tones<true>(s, sp, first, kept, left, right, a);
    if (s.plan.glitches()) {
        std::int64_t right_index = glitch_index;
        add_glitches(s.seed, s.plan.glitch_amount, glitch_words(s), first, left, glitch_index);
        add_glitches(s.seed, s.plan.glitch_amount, glitch_words(s), first, right, right_index);
    }
    if (damaged) {
        damage_and_gain(s, first, left);
        damage_and_gain(s, first, right);
    }
    for (std::size_t i = 0; i < k; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void make_signal(const DroneSignal& s, std::int64_t first, std::span<double> out, bool damaged) {
    std::int64_t glitch_index =
        s.plan.glitches() ? glitches_before(glitch_words(s), s.glitches_before_run, first) : 0;
    const StepPlan sp = step_plan(s.plan);
    // The rotation tables of the first layers, made once a block; any further layers (only a
    // patch card can ask for them) make theirs in every step.
    constexpr std::int64_t kept_tones = 8;
    LayerTone tones[kept_tones];
    const auto kept = static_cast<std::size_t>(std::min(kept_tones, s.plan.layer_count()));
    for (std::size_t l = 0; l < kept; ++l)
        make_layer_tone(s, static_cast<std::int64_t>(l), sp.time_step, tones[l]);
    static_assert(step_samples == wander_segment);
    const auto step = static_cast<std::int64_t>(step_samples);
    const std::int64_t group = wander_sum_group * step;
    const std::size_t channels = static_cast<std::size_t>(s.channels);
    const std::int64_t end = first + static_cast<std::int64_t>(out.size() / channels);
    // The wander's running sum for a group of steps at a time, unless the render keeps it whole.
    alignas(64) float rows[wander_sum_group * wander_sum_row];
    const float* whole = s.wander.whole.get();
    run_on_simd_path([&]() __attribute__((always_inline)) {
        for (std::int64_t g = first; g < end;) {
            const std::int64_t group_end = std::min(end, (g / group + 1) * group);
            const std::int64_t start = g - g % step;
            if (!whole)
                group_sums(s.seed, s.wander, start, static_cast<std::size_t>(group_end - start),
                           rows);
            for (std::int64_t n = g; n < group_end;) {
                const std::int64_t to = std::min(group_end, (n / step + 1) * step);
                const float* running_sum =
                    whole ? whole + n
                          : rows + static_cast<std::size_t>((n - start) / step) * wander_sum_row +
                                static_cast<std::size_t>(n % step);
                make_step(s, sp, n,
                          out.subspan(static_cast<std::size_t>(n - first) * channels,
                                      static_cast<std::size_t>(to - n) * channels),
                          glitch_index, std::span<const LayerTone>(tones, kept), running_sum,
                          damaged);
                n = to;
            }
            g = group_end;
        }
    });
}

}  // namespace

void make_block(const DroneSignal& s, std::int64_t first, std::span<double> out) {
    make_signal(s, first, out, true);
}

void make_undamaged_block(const DroneSignal& s, std::int64_t first, std::span<double> out) {
    make_signal(s, first, out, false);
}

void damage_block(const DroneSignal& s, std::int64_t first, std::span<double> block,
                  bool with_dropouts) {
    const auto channels = static_cast<std::size_t>(s.channels);
    const std::size_t step = step_samples * channels;
    run_on_simd_path([&]() __attribute__((always_inline)) {
        for (std::size_t at = 0; at < block.size(); at += step) {
            const std::size_t k = std::min(step, block.size() - at);
            damage_and_gain(s, first + static_cast<std::int64_t>(at / channels),
                            block.subspan(at, k), with_dropouts, s.channels);
        }
    });
}

double magnitude_bound(const RenderPlan& p, std::span<const LayerGains> gains) {
    // Sines stay within 1; a tanh within 1; the crush moves a sample by half a step at most;
    // dropouts only lower it. The margin covers the rounding of a handful of sums. A stereo
    // take's layers weigh on each side by their gains there.
    double layers = static_cast<double>(p.layer_count());
    if (!gains.empty()) {
        double left = 0.0, right = 0.0;
        for (const LayerGains& g : gains) {
            left += g.left;
            right += g.right;
        }
        layers = std::max(left, right);
    }
    double bound = p.saturation > 0
                       ? 1.0
                       : 1.0 + layers * std::fabs(p.layer_amp) +
                             (p.glitches() ? std::fabs(p.glitch_amount) : 0.0);
    if (p.crush_levels) bound += 0.5 / *p.crush_levels;
    return bound * (1.0 + 1e-9) * gain_minus_9_db;
}

std::vector<double> block_magnitude_bounds(const DroneSignal& s, std::int64_t block) {
    const RenderPlan& p = s.plan;
    const StepPlan sp = step_plan(p);
    const std::int64_t n = p.total_samples;
    const std::int64_t layers = p.layer_count();
    // Only where every layer's sine is made by angle sums (each angle far within
    // max_summed_angle) and every value is finite.
    const double widest_hz =
        std::fabs(sp.base_hz) + std::fabs(p.layer_detune_hz) +
        (std::fabs(p.drift_amount_hz) + std::fabs(p.osc_depth_hz) + std::fabs(p.fm_depth_hz) +
         std::fabs(p.random_drift_amount)) *
            std::fabs(p.pitch_speed);
    const double widest_angle = two_pi * widest_hz * p.duration_seconds + two_pi;
    if (!(widest_angle < max_summed_angle / 2) || !(magnitude_bound(p, s.layer_gains) < 1e300) ||
        !(std::fabs(sp.time_step) < 1e300) || block <= 0)
        return {};

    // The layers' sum turns the main tone's sine into sin A (1 + amp sum cos B_l) + cos A (amp
    // sum sin B_l), whose magnitude is at most E = |1 + amp sum e^(i B_l)|, B_l = 2 pi det_l t +
    // phase_l: E follows the layers' slow beating, and is taken every `grid` samples. Between two
    // points it moves by at most `lipschitz` a sample. The slack covers that and every rounding of
    // the angles, rotations and sums (below 1e-6 each here), with room to spare.
    //
    // A stereo take's side weighs each layer by its gain there: E is taken for each side.
    std::vector<double> det_step(static_cast<std::size_t>(layers)),
        phase(static_cast<std::size_t>(layers));
    const bool stereo = !s.layer_gains.empty();
    const auto gain = [&](std::int64_t l, int side) {
        if (!stereo) return 1.0;
        const LayerGains& g = s.layer_gains[static_cast<std::size_t>(l)];
        return side == 0 ? g.left : g.right;
    };
    double largest_gain = 1.0;
    for (const LayerGains& g : s.layer_gains) largest_gain = std::max({largest_gain, g.left, g.right});
    double lipschitz = 0.0;
    for (std::int64_t l = 0; l < layers; ++l) {
        const LayerDraw draw = layer_draw(s, l);
        det_step[static_cast<std::size_t>(l)] = two_pi * draw.det;
        phase[static_cast<std::size_t>(l)] = draw.phase;
        lipschitz += std::fabs(p.layer_amp * two_pi * draw.det * sp.time_step) * largest_gain;
    }
    constexpr std::int64_t grid = 1024;
    const double amp = p.layer_amp;
    double slack = std::fabs(amp) * largest_gain * static_cast<double>(layers) * 1e-5 + 1e-6 +
                   lipschitz * static_cast<double>(grid);
    if (p.glitches()) slack += std::fabs(p.glitch_amount);

    const std::int64_t blocks = (n + block - 1) / block;
    std::vector<double> bounds(static_cast<std::size_t>(blocks));
    std::vector<double> angle, cosine;
    for (std::int64_t b = 0; b < blocks; ++b) {
        const std::int64_t from = b * block, last = std::min(n, from + block) - 1;
        const std::int64_t points = (last - from) / grid + 2;  // every grid step and the last
        angle.resize(static_cast<std::size_t>(points * layers));
        cosine.resize(angle.size());
        for (std::int64_t j = 0; j < points; ++j) {
            const double t = static_cast<double>(std::min(last, from + j * grid)) * sp.time_step;
            for (std::int64_t l = 0; l < layers; ++l)
                angle[static_cast<std::size_t>(j * layers + l)] =
                    det_step[static_cast<std::size_t>(l)] * t + phase[static_cast<std::size_t>(l)];
        }
        sincos_in_place(angle, cosine);
        double envelope = 0.0;
        for (std::int64_t j = 0; j < points; ++j) {
            for (int side = 0; side < (stereo ? 2 : 1); ++side) {
                double re = 1.0, im = 0.0;
                for (std::int64_t l = 0; l < layers; ++l) {
                    const double g = gain(l, side);
                    re += amp * (g * cosine[static_cast<std::size_t>(j * layers + l)]);
                    im += amp * (g * angle[static_cast<std::size_t>(j * layers + l)]);
                }
                envelope = std::max(envelope, std::sqrt(re * re + im * im));
            }
        }
        // tanh stays within 1; the crush moves a sample by half a step at most; dropouts only
        // lower it.
        double bound = p.saturation > 0 ? 1.0 : envelope + slack;
        if (p.crush_levels) bound += 0.5 / *p.crush_levels;
        bounds[static_cast<std::size_t>(b)] = bound * (1.0 + 1e-9) * gain_minus_9_db;
    }
    return bounds;
}

}  // namespace quorvane
