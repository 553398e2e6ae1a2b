#pragma once

// The main window's parts, found as a user finds them: the menus by their titles, the knobs by
// their keys, the switch variables by their names in the control table and the rest by the
// object names the window gives them. A part that is missing ends the run: the tests could not
// say anything of a window built otherwise.

#include "controls/control_table.h"
#include "knobs/discrete_knob.h"
#include "knobs/knob_base.h"
#include "knobs/rotary_knob.h"
#include "knobs/switch_variable.h"
#include "look/captioned_frame.h"
#include "take_window/take_audition.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

namespace quorvane::panel::testing {

template <typename Part>
Part* part_named(const QWidget& window, const char* name) {
    Part* part = window.findChild<Part*>(QString::fromLatin1(name));
    if (part == nullptr) qFatal("the window has no %s", name);
    return part;
}

// The block in the middle of the window.
inline QWidget* centre(const QWidget& w) { return part_named<QWidget>(w, "centre"); }
inline QLineEdit* filename_entry(const QWidget& w) {
    return part_named<QLineEdit>(w, "filename_entry");
}
inline QPushButton* render_button(const QWidget& w) {
    return part_named<QPushButton>(w, "render_button");
}
inline QPushButton* save_card_button(const QWidget& w) {
    return part_named<QPushButton>(w, "save_card_button");
}
inline QPushButton* load_card_button(const QWidget& w) {
    return part_named<QPushButton>(w, "load_card_button");
}
// The last take's facts, in the bottom-left corner.
inline QLabel* status_line(const QWidget& w) { return part_named<QLabel>(w, "status_line"); }
// The next seed (and the ends), in the bottom-right corner.
inline QLabel* next_seed_label(const QWidget& w) {
    return part_named<QLabel>(w, "next_seed_label");
}

// The five group frames, from left to right.
inline QList<CaptionedFrame*> group_frames(const QWidget& w) {
    return w.findChildren<CaptionedFrame*>();
}
inline CaptionedFrame* group_frame(const QWidget& w, controls::Group group) {
    return group_frames(w).at(static_cast<qsizetype>(group));
}

// Every knob, in the order the groups and their columns show them.
inline QList<KnobBase*> knobs(const QWidget& w) { return w.findChildren<KnobBase*>(); }

template <typename Knob>
Knob* knob_of(const QWidget& w, PatchKey key) {
    for (KnobBase* knob : knobs(w))
        if (knob->name() == key) return qobject_cast<Knob*>(knob);
    qFatal("the window has no knob for %s", std::string(patch_key_name(key)).c_str());
}
inline RotaryKnob* rotary(const QWidget& w, PatchKey key) { return knob_of<RotaryKnob>(w, key); }
inline DiscreteKnob* bit_crush(const QWidget& w) {
    return knob_of<DiscreteKnob>(w, PatchKey::bit_depth);
}

inline SwitchVariable& switch_variable(const QWidget& w, PatchKey key) {
    const std::string_view name = controls::control_for(key).variable;
    return *part_named<SwitchVariable>(w, std::string(name).c_str());
}

// Play/Stop and the take window.
inline TakeAudition* audition(const QWidget& w) {
    auto* found = w.findChild<TakeAudition*>();
    if (found == nullptr) qFatal("the window has no audition");
    return found;
}

// An action's title as the menu shows it, without its & marks.
inline QString title_of(const QAction* action) { return action->text().remove(QLatin1Char('&')); }

inline QMenuBar* menu_bar(const QWidget& w) {
    auto* found = w.findChild<QMenuBar*>();
    if (found == nullptr) qFatal("the window has no menu bar");
    return found;
}

// The menu with that title in a menu bar or in another menu.
inline QMenu* submenu(const QWidget& bar_or_menu, const QString& title) {
    for (QAction* action : bar_or_menu.actions())
        if (action->menu() != nullptr && title_of(action) == title) return action->menu();
    qFatal("no menu %s", qPrintable(title));
}
// A menu of the window's menu bar.
inline QMenu* menu(const QWidget& w, const char* title) {
    return submenu(*menu_bar(w), QString::fromUtf8(title));
}
inline QMenu* presets_menu(const QWidget& w) {
    return submenu(*menu(w, "File"), QStringLiteral("Presets"));
}

// The first action of a menu whose title begins with `title` ("Undo" finds "Undo load x.json").
inline QAction* menu_action(const QWidget& w, const char* menu_title, const char* title) {
    for (QAction* action : menu(w, menu_title)->actions())
        if (title_of(action).startsWith(QString::fromUtf8(title))) return action;
    qFatal("no %s in the %s menu", title, menu_title);
}

}  // namespace quorvane::panel::testing
