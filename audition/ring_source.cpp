/*
 * Adapts the feeder's ring, which counts float samples, to QIODevice, which counts bytes.
 */
#include "ring_source.h"

#include "audition_feeder.h"


namespace quorvane::audition {

RingSource::RingSource(AuditionFeeder& feeder, QObject* parent)
    : QIODevice(parent), feeder_(feeder) {}

bool RingSource::atEnd() const {
    // An empty ring alone is not the end, since the feeder may still have samples to write.
    return feeder_.all_written() && feeder_.ring().available() == 0;
}

qint64 RingSource::bytesAvailable() const {
    return static_cast<qint64>(feeder_.ring().available() * sizeof(float)) +
           QIODevice::bytesAvailable();
}

qint64 RingSource::readData(char* data, qint64 max_bytes) {
    // Rounds down to whole samples, so 10 bytes ask for 2.
    const auto wanted = static_cast<std::size_t>(max_bytes) / sizeof(float);
    const std::size_t n = feeder_.ring().read(data, wanted);
    return static_cast<qint64>(n * sizeof(float));
}

}  // namespace quorvane::audition
