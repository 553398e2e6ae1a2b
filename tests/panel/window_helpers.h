#pragma once

#include "knobs/option_switch.h"
#include "window/main_window.h"
#include "window_parts.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace quorvane::panel::testing {

// Presses the render button as a user does. The render runs on a worker thread; when one started,
// this waits until it has ended and been reported (the minute bound only stops a hung test).
inline bool press_render(MainWindow& window) {
    QSignalSpy ended(&window, &MainWindow::render_ended);
    QTest::mouseClick(render_button(window), Qt::LeftButton);
    return !window.rendering() || ended.count() > 0 || ended.wait(180000);
}

inline OptionSwitch* switch_captioned(const MainWindow& window, const QString& caption) {
    for (OptionSwitch* s : window.findChildren<OptionSwitch*>()) {
        if (s->caption()->text() == caption) return s;
    }
    return nullptr;
}

// Picks an entry of a switch's pop-up list, as a click on it would.
inline bool choose(const MainWindow& window, const QString& caption, const QString& option) {
    OptionSwitch* s = switch_captioned(window, caption);
    if (!s) return false;
    for (QAction* action : s->menu()->actions()) {
        if (action->text() == option) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Types into a knob's entry and presses Return.
template <typename Knob>
void type_into(Knob* knob, const QString& text) {
    knob->entry()->setText(text);
    QTest::keyClick(knob->entry(), Qt::Key_Return);
}

// What keeps a label in the window's margin from showing `whole` readably, or nothing: every
// word (between the spaces and line breaks it may wrap at) must fit the label's width, the label
// must be tall enough for its lines, and it must show `whole` itself (its no-break spaces and
// hyphens read as plain ones) or, shortened with an ellipsis, hold `whole` in its tooltip.
inline QString margin_text_problem(const QLabel& label, const QString& whole) {
    const QString shown = label.text();
    const QFontMetrics metrics = label.fontMetrics();
    for (const QString& word : QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' '))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(word) > label.width())
            return QStringLiteral("\"%1\" is wider than the label (%2 px)")
                .arg(word)
                .arg(label.width());
    }
    if (label.height() < label.heightForWidth(label.width()))
        return QStringLiteral("the label is %1 px high, its lines %2")
            .arg(label.height())
            .arg(label.heightForWidth(label.width()));
    const QString plain =
        QString(shown).replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x2011), QLatin1Char('-'));
    if (plain == whole) return {};
    if (shown.contains(QChar(0x2026)) && label.toolTip() == whole) return {};
    return QStringLiteral("shows \"%1\" with the tooltip \"%2\" for \"%3\"")
        .arg(shown, label.toolTip(), whole);
}

inline QString text_of(const Value& v) {
    if (v.is_text()) return QString::fromStdString(v.as_text());
    if (v.is_whole()) return QString::fromStdString(v.as_whole().text());
    return QStringLiteral("<%1>").arg(QString::fromUtf8(kind_name(v).data()));
}

}  // namespace quorvane::panel::testing
