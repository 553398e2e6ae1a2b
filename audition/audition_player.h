#pragma once

#include "audition_feeder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

class QAudioSink;

namespace quorvane::audition {

class RingSource;

// Plays a take on the system's default audio output through a QAudioSink in pull mode, from the
// feeder's ring, and follows changes of the patch while it plays. Lives on one thread with an
// event loop (the GUI thread in the panel); the sink pulls on that thread.
class AuditionPlayer : public QObject {
    Q_OBJECT
public:
    explicit AuditionPlayer(QObject* parent = nullptr);
    ~AuditionPlayer() override;

    // Empty when there is an audio output to play on; otherwise why there is none, for the user.
    static QString unavailable_reason();

    // Plays the take of (params, seed) from `from_seconds` (0: the start); a playing take stops
    // first. The sound starts as soon as the take is prepared.
    void play(const ParamSet& params, std::uint64_t seed, double from_seconds = 0);
    // While playing: the take of (params, seed) is heard from the same moment on, crossfaded in.
    void change(const ParamSet& params, std::uint64_t seed);
    void stop();

    // From play until the take ends, fails or is stopped.
    bool active() const { return active_; }
    // The moment being heard, in seconds into the take; nothing before the sound has started.
    std::optional<double> heard_seconds() const;
    // The take playing now (changes included); empty before it is prepared.
    std::shared_ptr<const PreparedDrone> take() const { return take_; }

signals:
    void started();
    // A new take is playing: the first, or one made by a change.
    void take_changed();
    // Audition ended by itself: `error` is empty at the take's end, else what went wrong.
    void finished(const QString& error);
    // A change could not be made (the take goes on as it was).
    void change_failed(const QString& error);

private:
    void look();
    void open_sink(std::int64_t rate);
    void close_sink();
    void end(const QString& error);

    AuditionFeeder feeder_;
    RingSource* source_ = nullptr;
    QAudioSink* sink_ = nullptr;
    QTimer poll_;
    bool active_ = false;
    bool sound_started_ = false;
    std::uint64_t sink_stream_ = 0;
    std::int64_t stream_first_ = 0;  // the take's index where the sink's stream began
    QElapsedTimer dry_since_;        // since every sample of the take went to the sink
    std::uint64_t seen_take_ = 0;
    std::uint64_t seen_error_ = 0;
    std::shared_ptr<const PreparedDrone> take_;
};

}  // namespace quorvane::audition
