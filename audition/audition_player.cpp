#include "audition_player.h"

#include <algorithm>
#include <cmath>

namespace quorvane::audition {

AuditionPlayer::AuditionPlayer(QObject* parent)
    : QObject(parent),
      feeder_([this] { QMetaObject::invokeMethod(this, &AuditionPlayer::look, Qt::QueuedConnection); }),
      output_([this] { QMetaObject::invokeMethod(this, &AuditionPlayer::look, Qt::QueuedConnection); }) {}

AuditionPlayer::~AuditionPlayer() {
    // The output goes first (its destructor joins its thread): it reads the feeder's stream.
    output_.stop();
    feeder_.stop();
}

QString AuditionPlayer::unavailable_reason() {
    return QString::fromStdString(PulseOutput::unavailable_reason());
}

QString AuditionPlayer::output_unavailable() const { return unavailable_; }

void AuditionPlayer::play(const Take& take, double from_seconds,
                          std::shared_ptr<TakeSink> recorder) {
    output_.stop();
    stream_.reset();
    feeder_.play(take, from_seconds, std::move(recorder));
    from_seconds_ = from_seconds;
    fade_in_ = false;
    lost_output_at_.reset();
    active_ = true;
    sound_started_ = false;
    take_.reset();
    seen_error_ = feeder_.status().error_serial;
}

void AuditionPlayer::resume(const Take& take, double from_seconds) {
    play(take, from_seconds);
    fade_in_ = true;
}

void AuditionPlayer::change(const Take& take) {
    if (active_) feeder_.change(take);
}

void AuditionPlayer::stop() {
    if (!active_) return;
    output_.stop();
    feeder_.stop();
    stream_.reset();
    active_ = false;
}

std::optional<double> AuditionPlayer::heard_seconds() const {
    if (!stream_ || !sound_started_ || !take_) return std::nullopt;
    const std::optional<std::int64_t> heard = output_.heard_index();
    if (!heard) return std::nullopt;
    const double rate = static_cast<double>(stream_->rate);
    const std::int64_t total = take_->total_samples();
    // A repeating loop's stream counts on past the take's end.
    if (*heard > total && take_->ends().loop_seconds > 0)
        return static_cast<double>(*heard % total) / rate;
    return std::min(static_cast<double>(*heard) / rate, static_cast<double>(total) / rate);
}

void AuditionPlayer::see_lost_output(const PulseOutput::Status& out) {
    if (stream_ && out.stream == stream_->id && out.state == PulseOutput::State::failed &&
        out.server_lost)
        lost_output_at_ = heard_seconds().value_or(from_seconds_);
}

void AuditionPlayer::end(const QString& error) {
    // Stopped before the signal, so that a slot may call play() without its new take being stopped
    // here.
    stop();
    emit finished(error);
}

void AuditionPlayer::look() {
    const PulseOutput::Status out = output_.status();
    // The server's first answer comes before the take's news, since the take waits for it.
    if (!output_known_) see_output(out);
    if (active_) follow(out);
    // Later answers after the stream's own news: a stream lost with the server ends with its
    // reason first.
    see_output(out);
}

void AuditionPlayer::see_output(const PulseOutput::Status& out) {
    if (out.availability_serial == seen_availability_ || !out.unavailable) return;
    seen_availability_ = out.availability_serial;
    const QString unavailable = QString::fromStdString(*out.unavailable);
    if (unavailable == unavailable_ && output_known_) return;
    unavailable_ = unavailable;
    output_known_ = true;
    emit output_changed();
}

void AuditionPlayer::follow(const PulseOutput::Status& out) {
    const AuditionFeeder::Status status = feeder_.status();
    if (status.phase == AuditionFeeder::Phase::failed) {
        // A stream the output gives up fails its writer with the same reason, often before the
        // output's own news is seen here.
        see_lost_output(output_.status());
        end(QString::fromStdString(status.error));
        return;
    }
    if (status.error_serial != seen_error_) {
        seen_error_ = status.error_serial;
        emit change_failed(QString::fromStdString(status.error));
    }
    if (status.take_serial != seen_take_ && status.take) {
        seen_take_ = status.take_serial;
        take_ = status.take;
        take_value_ = status.take_value;
        emit take_changed();
    }
    if (status.phase == AuditionFeeder::Phase::format_change) {
        // The new stream (another rate, or channels) starts where reading of this one got to; the
        // output moves to it next.
        feeder_.resume_in_new_format();
        return;
    }
    if (status.phase != AuditionFeeder::Phase::playing || !status.stream) return;
    if (status.stream != stream_) {
        // Held until the server's first answer (which comes within moments), so that where there
        // is no server the take fails for the same reason that turns Play off.
        if (!output_known_) return;
        stream_ = status.stream;
        output_.play(stream_, fade_in_ ? std::llround(resume_fade_seconds *
                                                      static_cast<double>(stream_->rate))
                                       : 0);
        fade_in_ = false;  // a new stream in a new format carries on as it is
        return;
    }
    if (out.stream != stream_->id) return;
    switch (out.state) {
    case PulseOutput::State::failed:
        see_lost_output(out);
        end(QString::fromStdString(out.error));
        return;
    case PulseOutput::State::ended:
        end({});
        return;
    case PulseOutput::State::playing:
        if (!sound_started_) {
            sound_started_ = true;
            emit started();
        }
        return;
    default:
        return;
    }
}

}  // namespace quorvane::audition
