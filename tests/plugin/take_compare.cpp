// take_compare --frames FILE: the frames FILE holds.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--frames") {
        std::printf("%lld\n", read_sound(argv[2]).frames);
        return 0;
    }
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
