#pragma once

#include <QString>

#include <variant>

namespace quorvane::panel {

// Reads a stereo width as typed in "Stereo…", as the command line reads its option: a number of
// per cent from 0 (mono) to 100, or what is wrong with the text, in the command line's words.
std::variant<double, QString> read_typed_stereo_width(const QString& typed);

}  // namespace quorvane::panel
