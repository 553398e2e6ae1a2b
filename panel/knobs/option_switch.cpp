/*
 * Ties a button with a drop-down menu to a SwitchVariable, which holds the only copy of the value.
 * Picking an entry only sets the variable; its valueChanged then updates the button text, the
 * accessible description and the check mark, and is passed on as the switch's own signal. A change
 * made elsewhere in the program takes the same path, so the button follows it too. The variable is
 * held by reference and must outlive the switch.
 */
#include "option_switch.h"

#include "look/colours.h"
#include "look/fonts.h"
#include "look/panel_button.h"
#include "control_accessibility.h"
#include "switch_variable.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane::panel {

// Members are initialised in the order the class declares them, and menu_ takes button_ as its
// parent, so button_ must stay declared before menu_.
OptionSwitch::OptionSwitch(const QString& caption, SwitchVariable& variable,
                           const QStringList& options, QWidget* parent)
    : QFrame(parent),
      variable_(variable),
      caption_(new QLabel(caption, this)),
      button_(new PanelButton(variable.text(), this, PanelButton::Focus::unframed)),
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
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Compares texts instead of remembering an index, so a variable text outside the options
    // simply leaves every action unchecked.
    const auto mark = [choices, &variable] {
        for (QAction* action : choices->actions())
            action->setChecked(action->text() == variable.text());
    };
    for (const QString& option : options) {
        // Clicking a checkable action toggles it, so picking the current option would clear its
        // mark. set_text returns without a signal when the text is the same, which is why mark is
        // called here as well as in the valueChanged handler.
        QAction* action = menu_->addAction(option, &variable, [&variable, option, mark] {
            variable.set_text(option);
            mark();  // picking the current option again keeps its mark
        });
        action->setCheckable(true);
        choices->addAction(action);
    }
    // The variable signals only changes, so the starting mark has to be set by hand.
    mark();
    button_->setMenu(menu_);
    button_->setAccessibleName(caption);  // the button is what takes the focus
    button_->setAccessibleDescription(variable.text());
    // The button and the marks are updated before the switch emits its own signal, so a listener
    // finds them already showing the new text.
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

}  // namespace quorvane::panel
