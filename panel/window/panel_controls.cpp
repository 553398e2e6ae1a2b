// Fills the five group frames with the eighteen controls, in the order of the control table.

#include "main_window.h"

#include "knobs/discrete_knob.h"
#include "knobs/option_switch.h"
#include "knobs/rotary_knob.h"
#include "knobs/switch_variable.h"
#include "look/captioned_frame.h"
#include "look/colours.h"
#include "look/fonts.h"
#include "look/panel_button.h"
#include "patchcard/switch_text.h"

#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace quorvane::panel {

namespace {

// Each control sits in its own parcel of the group's column: 8 pixels left and right of it,
// 6 above and below.
constexpr int control_pad_x = 8;
// Two neighbours in a column stand at least 12 pixels apart: 6 below the upper one and 6 above the
// lower one.
constexpr int control_pad_y = 6;

// A string_view need not end in a null character, so its length is passed along with the pointer.
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Appends to the end of the column, so the order of the calls is the order from top to bottom. The
// side margins belong to the whole column, and each call sets them to the same values again.
void pack_top(QVBoxLayout& column, QWidget* widget, int above, int below) {
    column.setContentsMargins(control_pad_x, 0, control_pad_x, 0);
    column.addSpacing(above);
    column.addWidget(widget, 0, Qt::AlignHCenter);
    column.addSpacing(below);
}

}  // namespace

// The group frames and columns must exist before this runs, since the add functions index into
// them. clear() drops the registry's entries but deletes no knob.
void MainWindow::build_controls() {
    knob_widgets_.clear();
    for (const controls::ControlInfo& control : controls::CONTROL_TABLE) {
        switch (control.kind) {
        case controls::ControlKind::rotary: add_knob(control); break;
        case controls::ControlKind::discrete: add_discrete_knob(control); break;
        case controls::ControlKind::switch_: add_switch(control); break;
        }
    }
}

void MainWindow::add_knob(const controls::ControlInfo& control) {
    const auto group = static_cast<std::size_t>(control.group);
    place_knob(control, new RotaryKnob(group_frames_[group], control.key, control.range,
                                       model_.params()[control.key],
                                       controls::default_knob_size, qtext(control.caption)));
}

void MainWindow::add_discrete_knob(const controls::ControlInfo& control) {
    const auto group = static_cast<std::size_t>(control.group);
    const std::vector<Value> options(control.options.begin(), control.options.end());
    place_knob(control, new DiscreteKnob(group_frames_[group], control.key, options,
                                         model_.params()[control.key],
                                         controls::default_knob_size, qtext(control.caption)));
}

void MainWindow::place_knob(const controls::ControlInfo& control, KnobBase* knob) {
    pack_top(*group_columns_[static_cast<std::size_t>(control.group)], knob, control_pad_y,
             control_pad_y);
    // The registry is what show_patch walks to put new values on the knobs, so a knob left out of
    // it would keep its old value after a load.
    knob_widgets_.push_back({control.key, knob});
    // The knob's value from the start: what it made of its key's.
    model_.set_knob(control.key, knob->value());
}

void MainWindow::add_switch(const controls::ControlInfo& control) {
    // The variable is born just before its switch, from the parameter set's value at that moment.
    std::size_t slot = 0;
    while (controls::SWITCH_KEYS[slot] != control.key) ++slot;
    // slot is now the key's index in SWITCH_KEYS, which must hold the key of each switch control
    // because the search stops only on a match.
    const std::string text = patchcard::switch_text(model_.params()[control.key]);
    auto* variable = new SwitchVariable(QString::fromStdString(text), this);
    model_.set_switch(control.key, text);
    variable->setObjectName(qtext(control.variable));
    // Stored by SWITCH_KEYS index and not by table order, because show_patch pairs the variables
    // with the model's switch texts by index.
    switch_vars_[slot] = variable;

    QStringList options;
    for (std::string_view option : control.options) options << qtext(option);
    const auto group = static_cast<std::size_t>(control.group);
    auto* holder = new OptionSwitch(qtext(control.caption), *variable, options, group_frames_[group]);
    pack_top(*group_columns_[group], holder, control_pad_y, control_pad_y);
}

// Run this after build_controls: the buttons are appended to the output group's column, so they
// land below its controls only if those are already there.
void MainWindow::build_patch_card_buttons() {
    auto* output = group_frames_[static_cast<std::size_t>(controls::Group::output)];
    auto* patch_under_output = new QWidget(output);
    auto* column = new QVBoxLayout(patch_under_output);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    constexpr int button_chars = 16;
    auto* save_card_button = new PanelButton(QStringLiteral("Save Patch Card"), patch_under_output);
    save_card_button->setObjectName(QStringLiteral("save_card_button"));
    auto* load_card_button = new PanelButton(QStringLiteral("Load Patch Card"), patch_under_output);
    load_card_button->setObjectName(QStringLiteral("load_card_button"));
    for (QPushButton* button : {save_card_button, load_card_button}) {
        // The font goes on first, because the fixed width is worked out from the button as it then
        // is.
        button->setFont(courier(10, true));
        paint_button(*button, colour(button_color), colour(button_text));
        button->setFixedWidth(push_button_size_for(*button, button_chars, 1).width());
        column->addWidget(button);
    }
    connect(save_card_button, &QPushButton::clicked, this, &MainWindow::save_patch_card);
    connect(load_card_button, &QPushButton::clicked, this, &MainWindow::load_patch_card);

    pack_top(*group_columns_[static_cast<std::size_t>(controls::Group::output)], patch_under_output,
             10, control_pad_y);
}

}  // namespace quorvane::panel
