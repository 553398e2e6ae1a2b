#pragma once

#include "audition_feeder.h"
#include "pulse_output.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quorvane::audition {

// A take that carries on from the middle, after the sound server came back, rises from silence
// over this long instead of starting with a click.
inline constexpr double resume_fade_seconds = 0.1;

// Plays a take on the sound server's default output, from the feeder's streams, and follows
// changes of the patch while it plays. Lives on one thread with an event loop (the GUI thread in
// the panel); the feeder and the output work on threads of their own and report by events, so
// that nothing here waits for the sound server or polls.
class AuditionPlayer : public QObject {
    Q_OBJECT
public:
    explicit AuditionPlayer(QObject* parent = nullptr);
    ~AuditionPlayer() override;

    // Empty when there is an audio output to play on; otherwise why there is none, for the user.
    // Asks the sound server, and waits for its answer (for a command line: a player never asks).
    static QString unavailable_reason();
    // What this player knows of the output now, without asking (it watches the server from its
    // start, and learns of its loss when a stream fails): empty when Play can work, and while the
    // server's first answer is still to come.
    QString output_unavailable() const;
    // Whether the server's first answer has come (output_changed() tells when it does).
    bool output_known() const { return output_known_; }

    // Plays `take` (its seed chosen) from `from_seconds` (0: the start); a
    // playing take stops first. The sound starts as soon as the take is prepared and the sound
    // server has answered. With a `recorder` the same flow hands it the whole take meanwhile (see
    // AuditionFeeder::play).
    void play(const Take& take, double from_seconds = 0, std::shared_ptr<TakeSink> recorder = {});
    // As play (without a recorder), its first resume_fade_seconds faded in from silence: for a
    // take that carries on from where it was cut off.
    void resume(const Take& take, double from_seconds);
    // While playing: `take` is heard from the same moment
    // on, crossfaded in (a width to or from 0 in a new stream).
    void change(const Take& take);
    void stop();
    // A take with a loop plays again from its start at its end, until stopped (AuditionFeeder).
    void set_repeat_loop(bool repeat) { feeder_.set_repeat_loop(repeat); }

    // From play until the take ends, fails or is stopped.
    bool active() const { return active_; }
    // The moment being heard, in seconds into the take; nothing before the sound has started.
    std::optional<double> heard_seconds() const;
    // The take playing now (changes included); empty before it is prepared.
    std::shared_ptr<const PreparedTake> take() const { return take_; }
    // What that take was made from.
    const Take& take_value() const { return take_value_; }
    // When the last take stopped because the sound server went away (its finished() said why):
    // the moment of it being heard then, or where it was to start if it was not heard yet.
    // Nothing otherwise, and from the next play on.
    std::optional<double> lost_output_at() const { return lost_output_at_; }

signals:
    void started();
    // A new take is playing: the first, or one made by a change.
    void take_changed();
    // Audition ended by itself: `error` is empty at the take's end, else what went wrong.
    void finished(const QString& error);
    // A change could not be made (the take goes on as it was).
    void change_failed(const QString& error);
    // The output came or went, or was first heard of (output_unavailable() tells which).
    void output_changed();

private:
    void look();
    void follow(const PulseOutput::Status& out);
    void see_output(const PulseOutput::Status& out);
    void see_lost_output(const PulseOutput::Status& out);
    void end(const QString& error);

    QString unavailable_;
    bool output_known_ = false;
    AuditionFeeder feeder_;
    PulseOutput output_;
    bool active_ = false;
    bool sound_started_ = false;
    std::shared_ptr<AuditionStream> stream_;  // the one handed to the output
    std::uint64_t seen_take_ = 0;
    std::uint64_t seen_error_ = 0;
    std::uint64_t seen_availability_ = 0;
    std::shared_ptr<const PreparedTake> take_;
    Take take_value_;
    double from_seconds_ = 0;
    bool fade_in_ = false;  // the next stream handed to the output rises from silence
    std::optional<double> lost_output_at_;
};

}  // namespace quorvane::audition
