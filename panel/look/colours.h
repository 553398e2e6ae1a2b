#pragma once

#include <QColor>

namespace quorvane::panel {

// The six colours the whole panel is painted with. The knob faces have fixed colours of their own
// (knob_canvas.h) and the text entries keep the toolkit's colours.
inline constexpr char altec_green[] = "#A8C5A2";   // window, frames, labels, knob canvases
inline constexpr char title_text[] = "#F0EAD6";    // heading letters
inline constexpr char title_shadow[] = "#4B4B4B";  // heading drop shadow
inline constexpr char label_text[] = "#000000";    // captions
inline constexpr char button_color[] = "#7FAE86";  // push buttons, switch buttons and their lists
inline constexpr char button_text[] = "#3B3B3B";   // text on those

// The take window's picture, on lanes of its own beside the panel's green.
inline constexpr char lane_background[] = "#E4EEE1";  // behind the waveform and the pitch curve
inline constexpr char waveform_ink[] = "#2F5D3A";     // the waveform
inline constexpr char pitch_ink[] = "#8A3B12";        // the pitch curve
inline constexpr char playhead_ink[] = "#B01010";     // the moment being heard
inline constexpr char join_ink[] = "#2A6FDB";         // where a piece's next take begins

// What is wrong with a typed value, shown beside its field in a dialog of the toolkit's colours.
inline constexpr char problem_text[] = "#A01010";

inline QColor colour(const char* hex) { return QColor(QLatin1StringView(hex)); }

}  // namespace quorvane::panel
