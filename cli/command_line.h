#pragma once

#include "base/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::cli {

// A command line that cannot be carried out as written; answered with one line and status 2.
class UsageError : public Error {
public:
    using Error::Error;
};

struct SetOption {
    std::string key;
    std::string value;  // as typed
};

struct CommandLine {
    bool help = false;
    bool version = false;
    bool list_presets = false;
    std::optional<std::string> patch;  // "-": standard input
    std::optional<std::string> preset;  // a shipped card by name, loaded as --patch loads a card
    std::vector<SetOption> sets;  // in the order given; a later one for the same key wins
    std::optional<std::uint64_t> seed;
    std::optional<std::string> save_patch;
    bool quiet = false;
    bool play = false;          // play the take on the audio output
    double from_seconds = 0;    // where playing starts
    std::optional<std::string> output;  // as typed; the render button's rules apply later
    // The take's ends in seconds, each as given; one not given is the loaded take's (or none).
    std::optional<double> fade_in_seconds;
    std::optional<double> fade_out_seconds;
    std::optional<double> loop_seconds;
    // The take's stereo width in per cent, as given (0: mono); not given, the loaded take's.
    std::optional<double> stereo_width;
    // A piece: --chain N before any --then, the takes of the loaded patch in a row; each --then
    // a later part (a card, a take or a preset's name) with the --chain given after it, or 1; the
    // join's length. Not given, the loaded take's.
    struct ThenPart {
        std::string source;
        std::int64_t count = 1;
    };
    std::optional<std::int64_t> chain;
    std::vector<ThenPart> then;
    std::optional<double> join_seconds;
    bool any_piece() const { return chain || !then.empty() || join_seconds; }
    // A lossy preview's quality from 0 to 1, as given; not given, its container's default.
    std::optional<double> quality;

    bool any_ends() const { return fade_in_seconds || fade_out_seconds || loop_seconds; }
};

// Reads the arguments after the program name. Options take their value as the next argument or
// after "=" (--seed=7); "--" ends the options. Throws UsageError on anything malformed: an
// unknown option, a missing value, a --set without "=" or naming no patch key, a seed that is not
// a decimal whole number from 0 to 2^64 - 1, a second OUTPUT, a --from that is not a time in
// seconds or comes without --play, --preset with --patch, or none of OUTPUT, --save-patch and
// --play; an end (--fade-in, --fade-out, --loop) that is not a finite time from 0 on, or that
// comes without OUTPUT or --play; a --stereo that is not a width from 0 to 100 (per cent), or
// comes without OUTPUT or --play; a --chain that is no whole number of takes from 1 to 10000, a
// --join that is no time above 0, or either or --then without OUTPUT or --play; a --quality that
// is not a number from 0 to 1, or comes without OUTPUT (whether OUTPUT names a lossy preview is
// checked once its name is settled, quality_usage_problem). Whether the ends fit the take is
// checked once the patch is known (take_ends_usage_problem). Whether a --preset names a preset is checked when it is loaded.
CommandLine parse_command_line(const std::vector<std::string_view>& args);

// Why --quality cannot go with the file `output` (as the render will name it): a take's own
// container, WAV or FLAC, which keeps every sample as made and has no quality to set. Nothing when
// it is a lossy preview's.
std::optional<std::string> quality_usage_problem(const std::string& output);

// The --help text of the program called `program` ("quorvane-render").
std::string help_text(std::string_view program);

}  // namespace quorvane::cli
