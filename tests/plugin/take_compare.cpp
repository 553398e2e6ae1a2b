// take_compare --frames FILE: the frames FILE holds.
// take_compare --heard OLD NEW CAPTURE: whether a capture of a live host (any sample format, so
// compared within a 32-bit integer's rounding) is take OLD from some frame on, then, from a later
// frame, after a crossfade, take NEW at the same frames: a change heard while it plays.
// take_compare TAKE OUTPUT [FRAMES]: whether a host's output holds the take's samples exactly, as
// 32-bit floats: a stereo take on both sides as they are, a mono one on each side. FRAMES, when
// given, is how many frames must be compared (the output may be longer, silence after them);
// otherwise both must be as long. Prints the first difference; exits 1 when there is one.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sound {
    std::vector<float> samples;
    int channels = 0;
    long long frames = 0;
    int rate = 0;
};

Sound read_sound(const char* path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "take_compare: cannot read %s: %s\n", path, sf_strerror(nullptr));
        std::exit(2);
    }
    Sound s;
    s.channels = info.channels;
    s.frames = info.frames;
    s.rate = info.samplerate;
    s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, s.samples.data(), info.frames);
    sf_close(file);
    return s;
}

// Frame f of a take as both sides.
float side(const Sound& take, long long f, int c) {
    return take.samples[static_cast<std::size_t>(f * take.channels + (take.channels == 2 ? c : 0))];
}

bool close(const Sound& take, long long f, const Sound& capture, long long i) {
    constexpr float within = 1e-6f;
    for (int c = 0; c < 2; ++c) {
        const float d = side(take, f, c) - capture.samples[static_cast<std::size_t>(i * 2 + c)];
        if (!(d <= within && d >= -within)) return false;
    }
    return true;
}

int heard(const Sound& old_take, const Sound& new_take, const Sound& capture) {
    constexpr long long run = 256;
    if (capture.channels != 2 || capture.frames < 4 * run) {
        std::printf("the capture is no stereo stretch: %d channels, %lld frames\n",
                    capture.channels, capture.frames);
        return 1;
    }
    // Where in the take the capture begins.
    long long at = -1;
    for (long long f = 0; f + run < old_take.frames && at < 0; ++f) {
        long long i = 0;
        while (i < run && close(old_take, f + i, capture, i)) ++i;
        if (i == run) at = f;
    }
    if (at < 0) {
        std::printf("the capture's first %lld frames are nowhere in the first take\n", run);
        return 1;
    }
    long long change = 0;
    while (change < capture.frames && at + change < old_take.frames &&
           close(old_take, at + change, capture, change))
        ++change;
    if (change == capture.frames) {
        std::printf("the capture is the first take throughout (from its frame %lld): no change "
                    "heard\n", at);
        return 1;
    }
    // The crossfade: 10 ms at the capture's rate, then the new take alone.
    const long long fade = (capture.rate + 50) / 100;
    long long wrong = 0;
    for (long long i = change + fade; i < capture.frames && at + i < new_take.frames; ++i)
        if (!close(new_take, at + i, capture, i)) ++wrong;
    const long long after = capture.frames - change - fade;
    if (wrong > 0 || after < run) {
        std::printf("after the change at take frame %lld, %lld of %lld frames are not the new "
                    "take\n", at + change, wrong, after);
        return 1;
    }
    std::printf("the first take from its frame %lld for %lld frames, then after a %lld-frame "
                "crossfade the new take for %lld frames\n", at, change, fade, after);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--frames") {
        std::printf("%lld\n", read_sound(argv[2]).frames);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--heard")
        return heard(read_sound(argv[2]), read_sound(argv[3]), read_sound(argv[4]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: take_compare TAKE OUTPUT [FRAMES]\n");
        return 2;
    }
    const Sound take = read_sound(argv[1]);
    const Sound out = read_sound(argv[2]);
    const long long frames = argc > 3 ? std::atoll(argv[3]) : take.frames;
    if (out.channels != 2 || (take.channels != 1 && take.channels != 2)) {
        std::printf("channels: take %d, output %d (two wanted)\n", take.channels, out.channels);
        return 1;
    }
    if (take.rate != out.rate) {
        std::printf("rates: take %d Hz, output %d Hz\n", take.rate, out.rate);
        return 1;
    }
    if (frames > take.frames || out.frames < frames || (argc <= 3 && out.frames != take.frames)) {
        std::printf("frames: take %lld, output %lld, compared %lld\n", take.frames, out.frames,
                    frames);
        return 1;
    }
    long long differing = 0, first = -1;
    for (long long f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const float want = take.samples[static_cast<std::size_t>(
                f * take.channels + (take.channels == 2 ? c : 0))];
            const float got = out.samples[static_cast<std::size_t>(f * 2 + c)];
            if (want != got) {
                if (first < 0) {
                    first = f;
                    std::printf("frame %lld, %s: take %.9g, output %.9g\n", f,
                                c == 0 ? "left" : "right", want, got);
                }
                ++differing;
            }
        }
    }
    if (differing > 0) {
        std::printf("%lld of %lld samples differ\n", differing, frames * 2);
        return 1;
    }
    std::printf("%lld frames, sample for sample\n", frames);
    return 0;
}
