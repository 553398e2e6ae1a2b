#include "audition_player.h"

#include "ring_source.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace quorvane::audition {
namespace {

// The sound server's own buffer: short, since a changed control waits behind it.
constexpr double sink_buffer_seconds = 0.2;
constexpr int poll_ms = 10;

}  // namespace

AuditionPlayer::AuditionPlayer(QObject* parent)
    : QObject(parent),
      feeder_([this] { QMetaObject::invokeMethod(this, &AuditionPlayer::look, Qt::QueuedConnection); }) {
    source_ = new RingSource(feeder_, this);
    poll_.setInterval(poll_ms);
    connect(&poll_, &QTimer::timeout, this, &AuditionPlayer::look);
}

AuditionPlayer::~AuditionPlayer() {
    close_sink();
    feeder_.stop();
}

QString AuditionPlayer::unavailable_reason() {
    if (QMediaDevices::defaultAudioOutput().isNull())
        return QStringLiteral("No audio output device");
    return {};
}

void AuditionPlayer::play(const ParamSet& params, std::uint64_t seed, double from_seconds) {
    close_sink();
    feeder_.play(params, seed, from_seconds);
    active_ = true;
    sound_started_ = false;
    take_.reset();
    seen_error_ = feeder_.status().error_serial;
    poll_.start();
}

void AuditionPlayer::change(const ParamSet& params, std::uint64_t seed) {
    if (active_) feeder_.change(params, seed);
}

void AuditionPlayer::stop() {
    if (!active_) return;
    close_sink();
    feeder_.stop();
    active_ = false;
    poll_.stop();
}

std::optional<double> AuditionPlayer::heard_seconds() const {
    if (!sink_ || !sound_started_ || !take_) return std::nullopt;
    // Where this stream started, and how much of it the sound server has played.
    const double rate = static_cast<double>(take_->plan().sr);
    return std::min(static_cast<double>(stream_first_) / rate +
                        static_cast<double>(sink_->processedUSecs()) * 1e-6,
                    static_cast<double>(take_->plan().total_samples) / rate);
}

void AuditionPlayer::open_sink(std::int64_t rate) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        end(QStringLiteral("No audio output device"));
        return;
    }
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(rate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    sink_ = new QAudioSink(device, format, this);
    sink_->setBufferSize(static_cast<qsizetype>(
        std::ceil(sink_buffer_seconds * static_cast<double>(rate)) * sizeof(float)));
    stream_first_ = feeder_.read_index();
    dry_since_.invalidate();
    source_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    sink_->start(source_);
    if (sink_->error() == QAudio::OpenError || sink_->state() == QAudio::StoppedState) {
        end(QStringLiteral("The audio output could not be opened at %1 samples per second.")
                .arg(rate));
        return;
    }
    if (!sound_started_) {
        sound_started_ = true;
        emit started();
    }
}

void AuditionPlayer::close_sink() {
    if (sink_) {
        sink_->stop();  // no more reads from the ring after this
        delete sink_;
        sink_ = nullptr;
    }
    if (source_->isOpen()) source_->close();
}

void AuditionPlayer::end(const QString& error) {
    stop();
    emit finished(error);
}

void AuditionPlayer::look() {
    if (!active_) return;
    const AuditionFeeder::Status status = feeder_.status();
    if (status.phase == AuditionFeeder::Phase::failed) {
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
        emit take_changed();
    }
    if (status.phase == AuditionFeeder::Phase::rate_change) {
        close_sink();
        feeder_.resume_at_new_rate();
        return;
    }
    if (status.phase != AuditionFeeder::Phase::playing) return;
    if (status.stream != sink_stream_ || !sink_) {
        // A new stream starts once the ring holds enough to fill the sound server's buffer.
        if (sink_) close_sink();
        if (static_cast<std::int64_t>(feeder_.ring().available()) <
                start_ahead_samples(status.sample_rate) &&
            !feeder_.all_written())
            return;
        sink_stream_ = status.stream;
        open_sink(status.sample_rate);
        return;
    }
    if (sink_->error() == QAudio::FatalError || sink_->error() == QAudio::IOError) {
        end(QStringLiteral("The audio output stopped working."));
        return;
    }
    if (sink_->state() == QAudio::IdleState && feeder_.ring().available() > 0) source_->wake();
    // The end: every sample went to the sound server, and it has played them.
    // The sink's count of played time is an estimate; the end waits a buffer's length more.
    if (!source_->atEnd()) {
        dry_since_.invalidate();
        return;
    }
    if (!dry_since_.isValid()) dry_since_.start();
    const double pulled = static_cast<double>(feeder_.read_index() - stream_first_) /
                          static_cast<double>(status.sample_rate);
    if (static_cast<double>(sink_->processedUSecs()) * 1e-6 >= pulled &&
        static_cast<double>(dry_since_.elapsed()) >= sink_buffer_seconds * 1000)
        end({});
}

}  // namespace quorvane::audition
