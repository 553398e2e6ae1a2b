#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace quorvane::panel::testing {

// What keeps `window` from showing its texts whole, or nothing: every label it shows must be as
// tall as its lines at its width and lie inside the window, and so must every button.
inline QString cut_text_in(const QWidget& window) {
    const auto where = [&](const QWidget* part) {
        return QRect(part->mapTo(&window, QPoint(0, 0)), part->size());
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
        if (label->height() < label->heightForWidth(label->width()))
            return QStringLiteral("\"%1\" is %2 px high, its lines %3")
                .arg(label->text())
                .arg(label->height())
                .arg(label->heightForWidth(label->width()));
        if (!window.rect().contains(where(label)))
            return QStringLiteral("\"%1\" lies outside the %2x%3 window")
                .arg(label->text())
                .arg(window.width())
                .arg(window.height());
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window)) continue;
        if (!window.rect().contains(where(button)))
            return QStringLiteral("the button \"%1\" lies outside the window").arg(button->text());
    }
    return {};
}

}  // namespace quorvane::panel::testing
