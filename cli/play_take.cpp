#include "play_take.h"

#include "command_line.h"

#include "audition/audition_player.h"
#include "params/error.h"
#include "patchcard/card_writer.h"
#include "render/render_drone.h"
#include "render/render_plan.h"
#include "take/take_recipe.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

namespace quorvane::cli {

bool play_take(const ParamSet& params, std::uint64_t seed, double from_seconds,
               const std::optional<std::string>& output, bool talk,
               const std::atomic<bool>& interrupted) {
    const RenderPlan plan = plan_render(params);  // a patch that cannot render fails here
    if (!(from_seconds >= 0 && from_seconds < plan.duration_seconds)) {
        throw UsageError("--from " + std::to_string(from_seconds) + " lies past the end of the " +
                         std::to_string(plan.duration_seconds) + " s take");
    }
    // A take that could not record its card is refused before any sound, as a render refuses it
    // before any work.
    const std::string card = patchcard::patch_card_text(params);
    if (output) check_recordable(card);

    int argc = 1;
    char name[] = "quorvane-render";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString unavailable = audition::AuditionPlayer::unavailable_reason();
    if (!unavailable.isEmpty()) throw Error("cannot play: " + unavailable.toStdString());

    // The file is made beside the sound, with the same seed, and so holds what is heard.
    std::exception_ptr render_failure;
    bool render_done = !output;
    std::thread render;
    if (output) {
        render = std::thread([&] {
            // The render yields to the sound: the threads it starts inherit this thread's lower
            // priority, and one processor is left to the player when there are several.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
            try {
                RenderControl control;
                control.seed = seed;
                control.patch_card = card;  // as any render records
                control.cancel = &interrupted;
                control.threads = std::max(2u, std::thread::hardware_concurrency()) - 1;
                render_drone(params, *output, control);
            } catch (...) {
                render_failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&app, [&] {
                render_done = true;
                if (render_failure) app.quit();
            });
        });
    }

    audition::AuditionPlayer player;
    QString play_error;
    bool play_done = false;
    QObject::connect(&player, &audition::AuditionPlayer::finished, &app,
                     [&](const QString& error) {
                         play_error = error;
                         play_done = true;
                     });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (interrupted || (play_done && render_done) || !play_error.isEmpty()) app.quit();
    });
    watch.start(20);
    if (talk) {
        std::fprintf(stderr, "quorvane-render: playing seed %llu from %.3f s of %.3f s%s\n",
                     static_cast<unsigned long long>(seed), from_seconds, plan.duration_seconds,
                     output ? ", rendering it meanwhile" : "");
    }
    player.play(params, seed, from_seconds);
    QCoreApplication::exec();
    player.stop();
    if (render.joinable()) render.join();

    // An interrupt that came while the render ran made it fail as cancelled, and left no file;
    // one that came after the file was in place stopped only the sound.
    if (render_failure) std::rethrow_exception(render_failure);
    if (interrupted && !output) throw Cancelled("playback stopped");
    if (!interrupted && !play_error.isEmpty())
        throw Error("playing failed: " + play_error.toStdString());
    return output.has_value();
}

}  // namespace quorvane::cli
