#pragma once

#include <QString>

class QFontMetrics;

namespace quorvane::panel {

// A text laid out for a label of the window's margin, `width` pixels wide, that wraps at spaces
// and line breaks.
struct MarginText {
    QString text;            // what the label shows
    bool shortened = false;  // whether a word had to be cut: the whole text then goes in a tooltip
};

// A number and its unit ("10 s", "100 %", "-15.8 LUFS") never wrap apart: the space between
// them is made non-breaking. With `keep_facts_whole`, each fact of a report ("32-bit float", "-15.8 LUFS": the parts between
// ", " and after ": ") stands on one line where it fits the width, its spaces and hyphens made
// non-breaking. A word still wider than the label is shortened in its middle with an ellipsis, so
// that nothing is cut off at the label's edge.
MarginText fit_margin_text(const QString& text, const QFontMetrics& metrics, int width,
                           bool keep_facts_whole);

}  // namespace quorvane::panel
