#include "play_take.h"

#include "command_line.h"

#include "audition/audition_player.h"
#include "base/error.h"
#include "base/number_text.h"
#include "take_value/take_stereo.h"
#include "patchcard/card_writer.h"
#include "prepare/render_control.h"
#include "prepare/take_plan.h"
#include "render/render_plan.h"
#include "take/take_recipe.h"
#include "take/take_file_sink.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

namespace quorvane::cli {

bool play_take(std::string_view program, const Take& take, double from_seconds,
               const std::optional<std::string>& output, std::optional<double> quality,
               bool talk, const Interrupt& interrupt) {
    const ParamSet& params = take.params;
    // A patch or piece that cannot render fails here.
    const TakePlan plan = plan_take(take);
    const double duration_seconds =
        plan.is_piece() ? static_cast<double>(plan.total_samples) / static_cast<double>(plan.render.sr)
                        : plan.render.duration_seconds;
    // Times as the shortest text that reads back the same: what was typed, or near it.
    const std::string from = shortest_number_text(from_seconds);
    const std::string length = shortest_number_text(duration_seconds) + " s";
    if (from_seconds == duration_seconds)
        throw UsageError("--from " + from + " is the end of the " + length +
                         " take: a start must lie before it, not at or past the end");
    if (!(from_seconds >= 0 && from_seconds < duration_seconds))
        throw UsageError("--from " + from + " lies past the end of the " + length + " take");
    // A take that could not record its card is refused before any sound, as a render refuses it
    // before any work.
    const std::string card = patchcard::patch_card_text(params);
    std::vector<std::string> later_cards = patchcard::later_part_cards(take.piece);
    if (output) {
        RecordedPiece recorded = recorded_piece(plan);
        for (std::size_t p = 0; p < later_cards.size(); ++p)
            recorded.then[p].patch_card = later_cards[p];
        check_recordable(card, recorded);
    }

    int argc = 1;
    std::string name(program);
    char* argv[] = {name.data(), nullptr};
    QCoreApplication app(argc, argv);
    const QString unavailable = audition::AuditionPlayer::unavailable_reason();
    if (!unavailable.isEmpty()) throw Error("cannot play: " + unavailable.toStdString());

    // Play-and-record: one flow hands the take to the speakers and to the file, so the file holds
    // what is heard, and whichever of them fails stops both (no file is left then).
    const std::shared_ptr<TakeFileSink> file =
        output ? std::make_shared<TakeFileSink>(*output, card, std::move(later_cards), quality)
               : nullptr;
    QString play_error;
    {
        audition::AuditionPlayer player;
        QObject::connect(&player, &audition::AuditionPlayer::finished, &app,
                         [&](const QString& error) {
                             play_error = error;
                             app.quit();
                         });
        // Ctrl-C and the like come through the signal handler's pipe: nothing polls meanwhile.
        QSocketNotifier interrupted(interrupt.fd, QSocketNotifier::Read);
        QObject::connect(&interrupted, &QSocketNotifier::activated, &app, [&] { app.quit(); });
        if (talk) {
            // A mono take's line is as it always was.
            const std::string stereo =
                take.stereo_width > 0 ? " in " + stereo_words(take.stereo_width) : std::string();
            std::fprintf(stderr, "%s: playing seed %llu from %s s of %s%s%s\n", name.c_str(),
                         static_cast<unsigned long long>(take.seed.value_or(0)), from.c_str(),
                         length.c_str(), stereo.c_str(), output ? ", recording it meanwhile" : "");
        }
        player.play(take, from_seconds, file);
        if (!interrupt.raised) QCoreApplication::exec();
    }  // the player's threads are joined: a recording not complete has been abandoned

    // An interrupt stops the sound, and a recording not yet complete, which leaves no file.
    if (interrupt.raised && !(file && file->committed())) {
        if (file) throw RenderCancelled();
        throw Cancelled("playback stopped");
    }
    if (!play_error.isEmpty()) throw Error("playing failed: " + play_error.toStdString());
    return file && file->committed();
}

}  // namespace quorvane::cli
