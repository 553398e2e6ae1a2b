/*
 * Builds a captioned button with a drop-down list over a SwitchVariable and keeps the two in step.
 * A pick from the list and an arrow key both write only to the variable. Its valueChanged signal
 * then updates the button text, the accessible description and the list's mark, and is passed on
 * as the switch's own signal. Setting the text it already holds gives no signal, so none of that
 * runs.
 */
#include "option_switch.h"

#include "look/colours.h"
#include "look/fonts.h"
#include "look/panel_button.h"
#include "control_accessibility.h"
#include "switch_variable.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::panel {

// The switch keeps `variable` by reference, so the variable must outlive it. The menu is a child
// of the button, so the header has to declare button_ before menu_.
OptionSwitch::OptionSwitch(const QString& caption, SwitchVariable& variable,
                           const QStringList& options, QWidget* parent)
    : QFrame(parent),
      variable_(variable),
      options_(options),
      caption_(new QLabel(caption, this)),
      button_(new PanelButton(variable.text(), this, PanelButton::Focus::outlined)),
      menu_(new QMenu(button_)) {
    install_control_accessibility();
    paint_background(*this, colour(altec_green));
    setAccessibleName(caption);

    caption_->setFont(courier(9, true));
    caption_->setAlignment(Qt::AlignHCenter);

    paint_button(*button_, colour(button_color), colour(button_text));
    button_->setFocusPolicy(Qt::TabFocus);  // a click leaves no focus ring on the switch
    QPalette list = menu_->palette();
    list.setColor(QPalette::Window, colour(button_color));
    list.setColor(QPalette::Base, colour(button_color));
    list.setColor(QPalette::WindowText, colour(button_text));
    list.setColor(QPalette::Text, colour(button_text));
    list.setColor(QPalette::ButtonText, colour(button_text));
    menu_->setPalette(list);
    // The list marks the current option (none when the variable holds a text it does not offer).
    auto* choices = new QActionGroup(menu_);
    // ExclusiveOptional allows a list with nothing checked, which is needed when the variable's
    // text is not among the options. It also lets a click uncheck the current option.
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto mark = [choices, &variable] {
        for (QAction* action : choices->actions())
            action->setChecked(action->text() == variable.text());
    };
    for (const QString& option : options) {
        // A pick ends the running key burst first, so arrow steps after it do not join the undo
        // step of those before it. The variable is the connection's context, so the connection
        // goes when the variable does.
        QAction* action = menu_->addAction(option, &variable, [this, &variable, option, mark] {
            burst_.interrupt();
            variable.set_text(option);
            mark();  // picking the current option again keeps its mark
        });
        action->setCheckable(true);
        choices->addAction(action);
    }
    mark();
    // The list opens at the current option, so that a key moves on from it.
    connect(menu_, &QMenu::aboutToShow, this, [choices, this] {
        if (QAction* current = choices->checkedAction()) menu_->setActiveAction(current);
    });
    button_->setMenu(menu_);
    button_->installEventFilter(this);
    button_->setAccessibleName(caption);  // the button is what takes the focus
    button_->setAccessibleDescription(variable.text());
    // The button, its description and the mark are brought up to date before valueChanged goes
    // out, so a listener finds the switch already showing the new text.
    connect(&variable, &SwitchVariable::valueChanged, button_, [this, mark](const QString& text) {
        button_->setText(text);
        button_->setAccessibleDescription(text);
        mark();
        announce_value(*this, text);
        emit valueChanged(text);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(caption_, 0, Qt::AlignHCenter);
    column->addWidget(button_, 0, Qt::AlignHCenter);
}

QString OptionSwitch::value() const { return variable_.text(); }

bool OptionSwitch::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_) return QFrame::eventFilter(watched, event);
    // Losing the focus ends the burst, but the event still goes on to the base class.
    if (event->type() == QEvent::FocusOut) burst_.interrupt();
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Keypad arrows count as arrows.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool up = key.key() == Qt::Key_Up;
    const bool down = key.key() == Qt::Key_Down;
    // Only plain arrows step: Down passes 1 and Up passes -1. Returning true keeps the key from
    // the button's own handling.
    if ((up || down) && mods == Qt::NoModifier) {
        step(down ? 1 : -1, key.timestamp());
        return true;
    }
    if ((down && mods == Qt::AltModifier) || (key.key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
        button_->showMenu();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void OptionSwitch::step(int steps, std::uint64_t timestamp_ms) {
    // The views point into the strings of `texts`, so `texts` must be filled completely first: a
    // later push_back could move the strings and leave the views dangling.
    std::vector<std::string> texts;
    for (const QString& option : options_) texts.push_back(option.toStdString());
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::string current = variable_.text().toStdString();
    const std::optional<std::size_t> to = controls::stepped_option(views, current, steps);
    // Without a target the variable stays as it is and the key is not counted in the burst.
    // Otherwise the index fits options_ directly, because `views` has the same order.
    if (!to) return;
    variable_.step_to(options_[static_cast<qsizetype>(*to)], burst_.press(timestamp_ms));
}

}  // namespace quorvane::panel
