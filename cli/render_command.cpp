// quorvane-render: the panel's render and patch card actions from the command line.

#include "render_command.h"

#include "command_line.h"
#include "progress_bar.h"
#include "set_warning.h"

#include "analysis/render_drone.h"
#include "analysis/take_report.h"
#include "controls/control_table.h"
#include "controls/output_path.h"
#include "controls/panel_params.h"
#include "controls/text_rules.h"
#include "files/replacement_file.h"
#include "base/error.h"
#include "base/excerpt.h"
#include "patchcard/apply_card.h"
#include "patchcard/card_format.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"
#include "patchcard/presets.h"
#include "patchcard/user_presets.h"
#include "patchcard/switch_text.h"
#include "prepare/take_plan.h"
#include "render/render_plan.h"
#include "take/take_container.h"
#include "take_value/take.h"
#include "take_value/take_ends.h"
#include "version.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quorvane;

// Raised by the first Ctrl-C, termination request or hang-up: the load or render stops and cleans
// up after itself, and the program ends with 128 + the signal's number, as the shell expects (a
// second such signal ends the program at once, as the handler resets itself). No restart of
// system calls: a wait for a named pipe is broken off and the interrupt answered. A signal that
// was ignored when the program started (nohup) stays ignored.
std::atomic<bool> interrupted{false};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
// The handler also writes a byte here, for an event loop that waits on the interrupt.
int interrupt_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int signal) {
    stop_signal.store(signal);
    interrupted.store(true);
    const int saved = errno;
    const char byte = 0;
    if (interrupt_pipe[1] >= 0 && ::write(interrupt_pipe[1], &byte, 1) < 0) {
        // Full or gone: the flag is raised all the same.
    }
    errno = saved;
}

void catch_stop_signals() {
    if (interrupt_pipe[0] < 0 && ::pipe2(interrupt_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        interrupt_pipe[0] = interrupt_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int cancelled_status() {
    const int signal = stop_signal.load();
    return 128 + (signal != 0 ? signal : SIGINT);
}

// A failure of the load, save or render itself (status 1), as opposed to a usage error.
class RunFailure : public Error {
public:
    using Error::Error;
};

// A --set VALUE is JSON when it reads as JSON (so 48000 is a number and "48000" text), otherwise
// the text as typed (so LOW needs no quotes).
Value set_value_of(const std::string& typed) {
    try {
        return patchcard::parse_json_text(typed);
    } catch (const Error&) {
        return Value(typed);
    }
}

// The shipped presets and the user's own; a folder that cannot be read is a broken install (or
// a broken folder of the user's), not a usage error. Without a home there are none of the user's.
patchcard::PresetLists all_presets() {
    std::filesystem::path yours;
    try {
        yours = patchcard::user_presets_folder();
    } catch (const Error&) {
    }
    try {
        return patchcard::list_all_presets(patchcard::presets_folder(), yours);
    } catch (const Error& e) {
        throw RunFailure(e.what());
    }
}

// The preset --preset names: a shipped one, else one of the user's. An unknown name is a usage
// error that lists the names.
patchcard::Preset named_preset(const std::string& name) {
    try {
        return patchcard::find_any_preset(all_presets(), name);
    } catch (const patchcard::UnknownPreset& e) {
        throw cli::UsageError(e.what());
    }
}

// --list-presets: the shipped presets' names, one a line, then the user's, each marked
// " (yours)"; a card of the user's that a shipped preset's name hides is told on standard error.
void list_presets(std::string_view program) {
    const patchcard::PresetLists presets = all_presets();
    for (const patchcard::Preset& preset : presets.shipped) std::cout << preset.name << '\n';
    for (const patchcard::Preset& preset : presets.yours)
        std::cout << preset.name << " (yours)\n";
    for (const patchcard::Preset& preset : presets.hidden)
        std::cerr << program << ": your preset " << quoted_name(preset.path.string())
                  << " has a shipped preset's name: --preset " << preset.name
                  << " loads the shipped one\n";
}

// The load the command line asks for: a preset (a card, never a take), standard input or a file.
std::optional<patchcard::AppliedCard> loaded(const cli::CommandLine& cl,
                                             const std::optional<patchcard::Preset>& preset,
                                             const ParamSet& params) {
    if (preset) return patchcard::apply_preset(params, *preset, &interrupted);
    if (!cl.patch) return std::nullopt;
    if (*cl.patch == "-")
        return patchcard::apply_patch_source(
            params, patchcard::read_patch_source_fd(0, "standard input", &interrupted),
            "standard input");
    return patchcard::apply_card_file(params, *cl.patch, &interrupted);
}

// The take as loaded, before the command line's own settings: the set the panel would hold
// (defaults normalised by the knobs, the card or preset applied as a load does, each --set as its
// control would take it, and the switch keys as the switches show them), with a loaded take's
// seed, ends and stereo width. Warnings go to standard error as one line each, unless --quiet.
Take loaded_take(std::string_view program, const cli::CommandLine& cl) {
    Take take;
    ParamSet params = controls::panel_start_params();
    const auto warn = [&](const std::string& warning) {
        if (!cl.quiet) std::cerr << program << ": warning: " << warning << '\n';
    };
    const std::optional<patchcard::Preset> preset =
        cl.preset ? std::optional(named_preset(*cl.preset)) : std::nullopt;
    try {
        if (const std::optional<patchcard::AppliedCard> applied = loaded(cl, preset, params)) {
            params = applied->params;
            take.seed = applied->seed;
            take.ends = applied->ends.value_or(TakeEnds{});
            take.stereo_width = applied->stereo_width.value_or(0);
            if (applied->piece) take.piece = *applied->piece;
            if (applied->warning) {
                std::istringstream lines(*applied->warning);
                for (std::string line; std::getline(lines, line);) warn(line);
            }
        }
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw RunFailure(std::string(patchcard::load_failed_message) + " " + e.what());
    }
    for (const cli::SetOption& set : cl.sets) {
        const PatchKey key = *patch_key_from_name(set.key);
        const Value value = set_value_of(set.value);
        try {
            params.set(key, controls::control_for(key).kind == controls::ControlKind::switch_
                                ? Value(patchcard::switch_text(value))
                                : controls::knob_normalised(key, value));
            const auto warning = cli::set_warning(key, excerpt(set.value), value, params[key]);
            if (warning) warn(*warning);
        } catch (const Error& e) {
            throw cli::UsageError(std::string("--set ") + e.what());
        }
    }
    take.params = patchcard::with_switch_texts(params, patchcard::switch_texts_of(params));
    return take;
}

// The ends of the take: each one given on the command line, otherwise the loaded take's. Ends that
// do not fit the take are a usage error, found before any work; a patch that cannot be rendered
// at all is left for the render to report.
TakeEnds resulting_ends(const cli::CommandLine& cl, TakeEnds ends, const ParamSet& params) {
    if (cl.fade_in_seconds) ends.fade_in_seconds = *cl.fade_in_seconds;
    if (cl.fade_out_seconds) ends.fade_out_seconds = *cl.fade_out_seconds;
    if (cl.loop_seconds) ends.loop_seconds = *cl.loop_seconds;
    if (ends.none()) return ends;
    std::optional<RenderPlan> plan;
    try {
        plan = plan_render(params);
    } catch (const Error&) {
        return ends;
    }
    const std::optional<std::string> problem =
        take_ends_problem(ends, plan->total_samples, plan->sr);
    if (!problem) return ends;
    if (cl.any_ends()) throw cli::UsageError(*problem);
    // The card loaded; it is the ends the take brought that no longer fit the patch as changed.
    throw cli::UsageError("the loaded take's ends do not fit: " + *problem +
                          "; give --fade-in, --fade-out or --loop (0 removes one) to change them");
}

// A later part as --then names it: a card or take file (its patch), else a preset's name, taken
// as the first patch is (the knobs' rules, the switches as they show it).
ParamSet then_params(const std::string& source) {
    const ParamSet start = controls::panel_start_params();
    try {
        std::error_code error;
        const patchcard::AppliedCard applied =
            std::filesystem::exists(source, error) || source.find('/') != std::string::npos
                ? patchcard::apply_card_file(start, source, &interrupted)
                : patchcard::apply_preset(start, named_preset(source), &interrupted);
        return patchcard::with_switch_texts(applied.params, applied.switch_texts);
    } catch (const Cancelled&) {
        throw;
    } catch (const cli::UsageError& e) {
        throw cli::UsageError("--then " + excerpt(source) + ": " + e.what() +
                              " (a card or take file, or a preset's name)");
    } catch (const Error& e) {
        throw RunFailure(std::string(patchcard::load_failed_message) + " " + e.what());
    }
}

// The piece: the loaded take's, with --chain for its first part, each --then after its later
// parts, and --join for its joins.
TakePiece resulting_piece(std::string_view, const cli::CommandLine& cl, TakePiece piece) {
    if (cl.chain) piece.chain = *cl.chain;
    for (const cli::CommandLine::ThenPart& part : cl.then)
        piece.then.push_back(PiecePart{then_params(part.source), part.count});
    if (cl.join_seconds) piece.join_seconds = *cl.join_seconds;
    if (const std::optional<std::string> problem = take_piece_problem(piece))
        throw cli::UsageError(*problem);
    return piece;
}

// Names under which a program reaches its own standard output. A card saved there is written to
// the stream as it is (a pipe, a terminal, a file opened for appending), not put in place of a file.
bool names_standard_output(const std::string& path) {
    return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// Where --save-patch puts the card: a file staged before the render and put in place after it,
// or standard output, written after it.
class CardTarget {
public:
    CardTarget(const std::string& path, std::string text) : path_(path), text_(std::move(text)) {
        if (!names_standard_output(path)) {
            staged_ = std::make_unique<patchcard::StagedFile>(path, text_);
            return;
        }
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            fail("standard output is not open for writing.");
    }

    void commit() {
        if (staged_) {
            staged_->commit();
            return;
        }
        std::fflush(stdout);
        for (std::size_t at = 0; at < text_.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, text_.data() + at, text_.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail(std::string(std::strerror(n < 0 ? errno : ENOSPC)) + ".");
            at += static_cast<std::size_t>(n);
        }
    }

private:
    [[noreturn]] void fail(const std::string& reason) const {
        throw Error("Could not write " + quoted_name(path_) + ": " + reason);
    }

    std::string path_;
    std::string text_;
    std::unique_ptr<patchcard::StagedFile> staged_;
};

int run(std::string_view program, const cli::CommandLine& cl, const cli::Playback& playback) {
    catch_stop_signals();
    // Checked before anything is loaded or written, as the render button checks its field first.
    std::optional<std::string> output;
    if (cl.output) {
        try {
            output = controls::output_path_from_field(*cl.output);
        } catch (const Error& e) {
            throw cli::UsageError(e.what());
        }
        if (cl.quality)
            if (const std::optional<std::string> problem = cli::quality_usage_problem(*output))
                throw cli::UsageError(*problem);
    }
    if (output && cl.save_patch && !names_standard_output(*cl.save_patch) &&
        same_replacement_target(*output, *cl.save_patch))
        throw cli::UsageError("the patch card and the render cannot both go to '" +
                              excerpt(*output) + "'");
    // Each setting given on the command line takes the place of the loaded take's. What is played
    // is what would be written: a loaded take's ends and width go with --play too.
    Take take = loaded_take(program, cl);
    const ParamSet& params = take.params;
    if (cl.seed) take.seed = cl.seed;
    take.ends = output || cl.play ? resulting_ends(cl, take.ends, params) : TakeEnds{};
    take.stereo_width = cl.stereo_width.value_or(take.stereo_width);
    if (output || cl.play) take.piece = resulting_piece(program, cl, take.piece);

    // The card is written beside its target before a render starts, so a card that cannot be
    // written costs no render time, and it takes its place only after the render succeeded.
    std::unique_ptr<CardTarget> card;
    const auto save_failed = [](const Error& e) {
        return RunFailure(std::string(patchcard::save_failed_message) + " " + e.what());
    };
    if (cl.save_patch) {
        try {
            card = std::make_unique<CardTarget>(*cl.save_patch, patchcard::patch_card_text(params));
        } catch (const Error& e) {
            throw save_failed(e);
        }
    }
    bool take_in_place = false;
    if (cl.play) {
        if (!playback.play) throw Error("cannot play: this program hands playing over");
        try {
            take.seed = chosen_seed(take);
            take_in_place =
                playback.play(program, take, cl.from_seconds, output, cl.quality, !cl.quiet,
                              cli::Interrupt{interrupted, interrupt_pipe[0]});
        } catch (const Cancelled&) {
            if (output) throw;
            throw Cancelled("playback stopped");
        }
    } else if (output) {
        // The render's route: the file, and the meter for the report unless --quiet asks for none.
        RenderControl control;
        control.cancel = &interrupted;
        FileRoute route{patchcard::patch_card_text(params), !cl.quiet, {},
                        patchcard::later_part_cards(take.piece)};
        route.quality = cl.quality;
        if (cl.quiet) {
            render_drone(take, *output, control, route);
        } else {
            TakeResult result;
            {
                cli::ProgressBar bar(stderr, true);
                control.on_progress = bar.callback();
                result = render_drone(take, *output, control, route);
            }
            std::cerr << take_report_line(*output, result) << '\n';
        }
        take_in_place = true;
    }
    // Once the take is in place, an interrupt has nothing left to stop: the card that belongs to
    // it is saved too, and the run ends as the complete take it is.
    if (interrupted && !take_in_place) throw Cancelled(cl.play ? "playback stopped" : "save cancelled");
    if (card) {
        try {
            card->commit();
        } catch (const Error& e) {
            throw save_failed(e);
        }
    }
    if (take_in_place && output && !cl.quiet) {
        if (const auto note = extension_case_note(controls::trim_white_space(*cl.output), *output))
            std::cerr << program << ": note: " << *note << '\n';
    }
    if (interrupted && !cl.quiet)
        std::cerr << program << ": interrupted after the take was complete; it is kept\n";
    return 0;
}

// 0 once everything written to standard output got there; otherwise 1, with the reason (a full
// disk, a closed pipe's reader gone with SIGPIPE ignored).
int standard_output_status(std::string_view program, const char* what) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int err = errno;
    std::cerr << program << ": cannot write " << what << ": " << std::strerror(err) << '\n';
    return 1;
}

}  // namespace

namespace quorvane::cli {

int run_command(std::string_view program, int argc, char** argv, const Playback& playback) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        const cli::CommandLine cl = cli::parse_command_line(args);
        if (cl.help) {
            std::cout << cli::help_text(program);
            return standard_output_status(program, "the help");
        }
        if (cl.version) {
            std::cout << program << ' ' << program_version << '\n';
            return standard_output_status(program, "the version");
        }
        if (cl.list_presets) {
            list_presets(program);
            return standard_output_status(program, "the presets");
        }
        if (cl.play && playback.hand_over) playback.hand_over(argv);
        return run(program, cl, playback);
    } catch (const cli::UsageError& e) {
        std::cerr << program << ": " << e.what() << "\nTry '" << program << " --help'.\n";
        return 2;
    } catch (const Cancelled& e) {
        std::cerr << program << ": " << e.what() << '\n';
        return cancelled_status();
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << '\n';
        return 1;
    }
}

}  // namespace quorvane::cli
