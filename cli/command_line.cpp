/*
 * Turns the program's arguments into a CommandLine and builds the help text. parse_command_line
 * walks the arguments once from left to right, handing each value that needs checking to a small
 * parser that throws UsageError with a message for the user. Rules between options are checked
 * only after the walk, since options may come in almost any order; --chain is the exception, as
 * its meaning depends on the --then before it. Nothing is opened or loaded here: cards, presets
 * and files stay as text in the result. Whether --quality suits the OUTPUT's kind is a separate
 * question, answered by quality_usage_problem.
 */
#include "command_line.h"

#include "controls/seed_choice.h"
#include "base/excerpt.h"
#include "params/param_set.h"
#include "params/param_table.h"
#include "take/take_container.h"
#include "take_value/take_ends.h"
#include "take_value/take_piece.h"
#include "take_value/take_stereo.h"

#include <charconv>
#include <cmath>

namespace quorvane::cli {
namespace {

// Follows "Usage: " and the program's name.
constexpr std::string_view help_start = R"( [OPTION]... [OUTPUT]
Render a drone to the WAV file OUTPUT, or FLAC file when its name ends in ".flac", starting from
the built-in patch: mono, or stereo with --stereo. A name ending in ".ogg" (Ogg Vorbis), ".opus"
(Ogg Opus) or ".mp3" makes a small lossy preview of the take to share instead, which records
the same patch and seed and loads back as the take: Opus resampled to 48000 Hz, and so are MP3
and Vorbis from a rate they cannot hold, such as 96000 Hz for MP3 (".wav" is appended unless the
name ends in one of these five).

  --patch CARD         load a patch card first, as the panel's "Load Patch Card" does; a WAV or
                       FLAC file rendered by Quorvane, or a preview of one, gives its patch and
                       seed; - reads standard input
  --preset NAME        load the preset NAME (a shipped one, else one of yours) as --patch
                       loads a card (not with --patch)
  --list-presets       print the presets' names, one a line: the shipped ones, then yours,
                       each followed by (yours); and exit
  --set KEY=VALUE      set one patch key after the card; VALUE is read as JSON when it is JSON,
                       otherwise as text, and taken as a loaded patch card's value for KEY
                       would be: knobs clamp and round numbers, the bit crush knob takes its
                       labels (repeatable; the last one for a key wins)
  --seed N             seed of the random parts (0 to 18446744073709551615); without it (or a
                       take's seed from --patch) every render is different
  --save-patch FILE    write the resulting patch as a card; without OUTPUT nothing is rendered
  --quiet              no progress bar, no report of the take (nor its loudness measured), no
                       warnings
  --play               play the take on the default audio output to its end (Ctrl-C stops);
                       with OUTPUT the same take is recorded to the file as it plays
  --from SECONDS       with --play: start that far into the take
  --fade-in SECONDS    fade the take in from silence over its first SECONDS (raised cosine)
  --fade-out SECONDS   fade the take out to silence over its last SECONDS
  --loop SECONDS       make the take loop without a seam: its beginning is cross-faded over
                       SECONDS with what would follow its end, so its last sample runs into its
                       first; the take keeps its length (the ends are recorded in the take, and
                       a take loaded with --patch repeats them; --play plays them too)
  --stereo WIDTH       make a two-channel take: the main tone in the centre, the detuned
                       layers spread evenly across WIDTH per cent of the field either side
                       (0 to 100; 0 makes the mono take, and removes a loaded take's width, as
                       --loop 0 removes a loop); recorded in the take like the ends, so a take
                       loaded with --patch repeats it; --play plays it in stereo
  --chain N            make a piece of N takes of the patch in a row, each with its own seed
                       drawn from the first (so the piece comes again from one seed), each
                       joined to the one before it without a seam, as a loop joins its ends;
                       after a --then, N takes of that part
  --then CARD          go on with takes of another patch: a card, a take (its patch), or a
                       preset's name; repeatable, in order; one take unless a --chain follows
  --join SECONDS       how long each join's crossfade lasts (default 10), in the head of the
                       take that follows; the piece's ends and width shape it as a whole, and
                       its later parts are made at its first part's rate
  --quality Q          a preview's quality, from 0 (smallest) to 1 (best), as libsndfile takes
                       it: by default 0.6 for Ogg Vorbis (oggenc's -q 6), 0.232 for Ogg Opus
                       (64 kbit/s a channel) and 0.8 for MP3 (LAME's -V 2); refused with a WAV
                       or FLAC OUTPUT, which keeps every sample as made
  -h, --help           show this help and exit
      --version        show the version and exit

After a render one line on standard error tells the file, duration, rate, format, seed,
integrated loudness (EBU R128) and sample peak.

The presets are the patch cards in ../share/quorvane/presets from the program's own folder.
Yours are the cards in $XDG_DATA_HOME/quorvane/presets (~/.local/share/quorvane/presets), which
the panel's File > Save as Preset writes; a shipped preset's name loads the shipped one.

)";

// Follows the patch keys.
constexpr std::string_view help_end = R"(
Exit status: 0 on success, 1 when a render, load or save fails (or standard output cannot
be written), 2 for a usage error, 128 + the signal's number when stopped by Ctrl-C (130), a
termination request (143) or a hang-up (129): the load, render or playback stops and leaves no
file. A signal ignored at the start (nohup) stays ignored; a take already in place is kept.
)";

// The help's lines are at most this wide.
constexpr std::size_t help_width = 96;

// "Patch keys:" and every key in table order, wrapped like the rest of the help, the lines after
// the first indented by two.
std::string patch_key_lines() {
    std::string lines = "Patch keys:";
    // Index where the current line begins, so that lines.size() - line_start is its width so far.
    std::size_t line_start = 0;
    for (const ParamInfo& param : PARAM_TABLE) {
        // The 1 is the space before the name. A line of 90 characters still takes a name of 5 (96
        // in all), but a name of 6 would make 97 and starts a new line. A name is never split.
        if (lines.size() - line_start + 1 + param.name.size() > help_width) {
            lines += "\n ";
            // Points at the space just after the line break, so the indent counts towards the
            // width. That space and the one added before each name make the indent of two.
            line_start = lines.size() - 1;
        }
        lines += " ";
        lines += param.name;
    }
    return lines + "\n";
}

// The empty optional marks a bad text, so 0 remains a valid seed and is not mistaken for a
// failure.
std::uint64_t parse_seed(std::string_view text) {
    const std::optional<std::uint64_t> seed = controls::seed_from_text(text);
    if (!seed) {
        throw UsageError("--seed needs a whole number from 0 to 18446744073709551615, not '" +
                         excerpt(text) + "'");
    }
    return *seed;
}

// Reads the value of --from. std::from_chars ignores the locale, so the decimal mark is a point
// everywhere, and it accepts neither leading spaces nor a plus sign.
double parse_seconds(std::string_view text) {
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Comparing `end` with the text's end refuses trailing characters, as in "5s". from_chars also
    // reads "nan" and "inf": the negated comparison catches NaN, for which >= is false, and
    // HUGE_VAL catches infinity. A number too large for a double, such as 1e999, is reported
    // through ec.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        !(seconds >= 0) || seconds == HUGE_VAL) {
        throw UsageError("--from needs a time in seconds, 0 or more, not '" + excerpt(text) +
                         "'");
    }
    return seconds;
}

// The range and the wording of the message belong to stereo_width_from_text. Only the exception's
// type is changed here, so that a bad value counts as a usage error instead of a failed render.
// parse_chain, parse_join and parse_end do the same for their values.
double parse_stereo_width(std::string_view text) {
    try {
        return stereo_width_from_text(text);
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

// Serves both uses of --chain, for the first part and for a part added by --then, so the same
// limits hold for each.
std::int64_t parse_chain(std::string_view text) {
    try {
        return piece_count_from_text("--chain", text);
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

double parse_join(std::string_view text) {
    try {
        return join_seconds_from_text(text);
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

// Both bounds are allowed. The range test is written as a negation so that "nan" fails it too;
// "inf" fails the upper bound.
double parse_quality(std::string_view text) {
    double quality = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), quality);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        !(quality >= 0 && quality <= 1)) {
        throw UsageError("--quality needs a number from 0 to 1, not '" + excerpt(text) + "'");
    }
    // The text "-0" gets this far because negative zero compares equal to 0 and so passes the
    // range test.
    return quality == 0 ? 0.0 : quality;  // no -0
}

// Shared by --fade-in, --fade-out and --loop; `word` tells end_seconds_from_text which of the
// three the text belongs to.
double parse_end(std::string_view word, std::string_view text) {
    try {
        return end_seconds_from_text(word, text);
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

// Splits at the first equals sign, so the value may contain more of them: "a=b=c" has the key "a"
// and the value "b=c". The key is checked at once, but the value is kept as raw text and is not
// judged here.
SetOption parse_set(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        throw UsageError("--set needs KEY=VALUE, not '" + excerpt(text) + "'");
    SetOption set{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
    if (!patch_key_from_name(set.key))
        throw UsageError("--set: unknown patch key '" + excerpt(set.key) + "'");
    return set;
}

}  // namespace

// help_start opens with a space to follow the program's name, and help_end opens with a line break
// that leaves a blank line after the keys. Keys come from PARAM_TABLE, so a new parameter appears
// in the help without an edit here.
std::string help_text(std::string_view program) {
    return "Usage: " + std::string(program) + std::string(help_start) + patch_key_lines() +
           std::string(help_end);
}

// Expects the arguments without the program's name, since args[0] is already parsed as an option
// or OUTPUT. Repeating an option with a single value replaces the earlier one, --set and --then
// add up, and a second OUTPUT is refused. --help does not end the walk, so a bad option after it
// still throws.
CommandLine parse_command_line(const std::vector<std::string_view>& args) {
    CommandLine cl;
    bool options_ended = false;
    bool from_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is an OUTPUT and not an option. After "--" every argument is one, which
        // allows a file name that begins with a dash.
        if (options_ended || arg == "-" || !arg.starts_with("-")) {
            if (cl.output) throw UsageError("only one OUTPUT may be given");
            cl.output = std::string(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // Without an equals sign eq is npos, and substr then gives the whole argument, so
        // "--seed=5" and "--seed 5" both have the name "--seed".
        const std::size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        // Call it at most once for an option, because the second form moves i past the argument it
        // takes. That argument is taken even when it starts with a dash, which is what lets
        // "--patch -" work. "--patch=" gives an empty value and does not reach for the next
        // argument, and "--set=KEY=5" gives "KEY=5".
        const auto value = [&]() -> std::string_view {
            if (eq != std::string_view::npos) return arg.substr(eq + 1);
            if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
            return args[++i];
        };
        // Each option without a value must call this, or "--quiet=1" would be accepted and its
        // value dropped without a word.
        const auto no_value = [&] {
            if (eq != std::string_view::npos)
                throw UsageError(std::string(name) + " takes no value");
        };
        if (name == "-h" || name == "--help") {
            no_value();
            cl.help = true;
        } else if (name == "--version") {
            no_value();
            cl.version = true;
        } else if (name == "--quiet") {
            no_value();
            cl.quiet = true;
        } else if (name == "--list-presets") {
            no_value();
            cl.list_presets = true;
        } else if (name == "--patch") {
            cl.patch = std::string(value());
        } else if (name == "--preset") {
            cl.preset = std::string(value());
        } else if (name == "--set") {
            cl.sets.push_back(parse_set(value()));
        } else if (name == "--seed") {
            cl.seed = parse_seed(value());
        } else if (name == "--play") {
            no_value();
            cl.play = true;
        } else if (name == "--from") {
            cl.from_seconds = parse_seconds(value());
            // Kept apart from the number so that "--from 0" counts as given and is refused without
            // --play like any other start.
            from_given = true;
        } else if (name == "--fade-in") {
            cl.fade_in_seconds = parse_end(fade_in_word, value());
        } else if (name == "--fade-out") {
            cl.fade_out_seconds = parse_end(fade_out_word, value());
        } else if (name == "--loop") {
            cl.loop_seconds = parse_end(loop_word, value());
        } else if (name == "--stereo") {
            cl.stereo_width = parse_stereo_width(value());
        } else if (name == "--chain") {
            // The count goes to the latest --then, or to the first part when there is none yet. In
            // "--chain 3 --then A --chain 2 --then B" the first patch gets 3 takes, A gets 2, and
            // B keeps the count a new part starts with.
            const std::int64_t count = parse_chain(value());
            if (cl.then.empty())
                cl.chain = count;
            else
                cl.then.back().count = count;
        } else if (name == "--then") {
            const std::string_view source = value();
            // Catches "--then=" and an empty argument. Whether the text names a card, a take or a
            // preset is not decided here.
            if (source.empty()) throw UsageError("--then needs a card, a take or a preset's name");
            cl.then.push_back(CommandLine::ThenPart{std::string(source)});
        } else if (name == "--join") {
            cl.join_seconds = parse_join(value());
        } else if (name == "--quality") {
            cl.quality = parse_quality(value());
        } else if (name == "--save-patch") {
            cl.save_patch = std::string(value());
        } else {
            throw UsageError("unknown option '" + excerpt(arg) + "'");
        }
    }
    // This check makes no exception for --help, --version or --list-presets, and neither does the
    // one for --from below.
    if (cl.patch && cl.preset) throw UsageError("give --patch or --preset, not both");
    // Something must be asked for: a file, a saved card, playback, or one of the three options
    // that only print.
    if (!cl.help && !cl.version && !cl.list_presets && !cl.output && !cl.save_patch && !cl.play)
        throw UsageError("give an OUTPUT file, --save-patch FILE or both (or --play)");
    if (from_given && !cl.play) throw UsageError("--from needs --play");
    // --save-patch alone is not enough, since it writes a card and renders no take for the ends to
    // shape. The same holds for --stereo and for the piece options below.
    if (cl.any_ends() && !cl.output && !cl.play && !cl.help && !cl.version && !cl.list_presets)
        throw UsageError("--fade-in, --fade-out and --loop shape a take: give an OUTPUT or --play");
    if (cl.stereo_width && !cl.output && !cl.play && !cl.help && !cl.version && !cl.list_presets)
        throw UsageError("--stereo shapes a take: give an OUTPUT or --play");
    if (cl.any_piece() && !cl.output && !cl.play && !cl.help && !cl.version && !cl.list_presets)
        throw UsageError("--chain, --then and --join make a piece: give an OUTPUT or --play");
    // --play does not satisfy this one, because quality acts only when a file is encoded. Only the
    // presence of an OUTPUT is checked here, not its kind.
    if (cl.quality && !cl.output && !cl.help && !cl.version && !cl.list_presets)
        throw UsageError(
            "--quality sets a preview's quality: give an OUTPUT ending in \".ogg\", \".opus\" "
            "or \".mp3\"");
    return cl;
}

// Gives the message to show when OUTPUT is a lossless take, or nothing when it is a preview. The
// problem is returned and not thrown, so the caller decides how to report it. It does not look at
// whether --quality was given; ask only when it was.
std::optional<std::string> quality_usage_problem(const std::string& output) {
    const TakeContainer container = take_container_for(output);
    if (is_preview(container)) return std::nullopt;
    return "--quality sets a lossy preview's quality (\".ogg\", \".opus\", \".mp3\"), and '" +
           excerpt(output) + "' is a " + std::string(container_name(container)) +
           " take, which keeps every sample as made";
}

}  // namespace quorvane::cli
