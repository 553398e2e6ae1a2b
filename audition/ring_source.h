#pragma once

#include <QIODevice>

namespace quorvane::audition {

class AuditionFeeder;

// What the audio sink pulls its samples from: a window onto the feeder's ring. readData only
// copies what is there, and gives nothing when the ring is empty; the sink then waits until
// wake() tells it that there are samples again. At the take's end it reports the end.
class RingSource : public QIODevice {
    Q_OBJECT
public:
    explicit RingSource(AuditionFeeder& feeder, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;
    // Tells a sink that ran dry that samples have come.
    void wake() { emit readyRead(); }

protected:
    qint64 readData(char* data, qint64 max_bytes) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AuditionFeeder& feeder_;
};

}  // namespace quorvane::audition
