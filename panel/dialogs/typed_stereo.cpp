/*
 * Passes the typed text to the shared width parser and turns an Error it throws into the message
 * to show.
 */
#include "typed_stereo.h"

#include "base/error.h"
#include "take_value/take_stereo.h"

namespace quorvane::panel {

std::variant<double, QString> read_typed_stereo_width(const QString& typed) {
    try {
        return stereo_width_from_text(typed.toStdString());
    } catch (const Error& e) {
        return QString::fromUtf8(e.what());
    }
}

}  // namespace quorvane::panel
