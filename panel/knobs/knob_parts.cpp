#include "knob_parts.h"

#include "look/colours.h"
#include "look/fonts.h"
#include "knob_canvas.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvane::panel {

namespace {
constexpr int entry_chars = 8;
constexpr int gap_around_canvas = 2;  // under the caption and above the entry
}  // namespace

KnobParts build_knob_parts(QFrame& frame, const QString& caption, int size) {
    paint_background(frame, colour(altec_green));

    auto* label = new QLabel(caption, &frame);
    label->setFont(courier(9, true));
    label->setAlignment(Qt::AlignHCenter);

    auto* canvas = new KnobCanvas(size, &frame);

    auto* entry = new QLineEdit(&frame);
    entry->setFont(courier(9, false));
    entry->setAlignment(Qt::AlignHCenter);
    entry->setFixedWidth(line_edit_width_for_chars(*entry, entry_chars));

    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap_around_canvas);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addWidget(canvas, 0, Qt::AlignHCenter);
    column->addWidget(entry, 0, Qt::AlignHCenter);
    return {label, canvas, entry};
}

bool is_return(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

}  // namespace quorvane::panel
