/*
 * Describes knobs and switches to Qt's accessibility layer. Once the factory is installed, Qt
 * calls it for an object it needs an interface for, and gets a ControlAccessible with the role of
 * a dial or a combo box. That object holds no state of its own: it asks the widget for caption,
 * value and range at each query. Changes go the other way, through announce_value.
 */
#include "control_accessibility.h"

#include "knob_base.h"
#include "option_switch.h"
#include "rotary_knob.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace quorvane::panel {

namespace {

// A knob or a switch as one accessible object; only the rotary knob has a number to offer.
class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ControlAccessible(QWidget* control, QAccessible::Role role) : QAccessibleWidget(control, role) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return caption();
        case QAccessible::Value: return value_text();
        default: return QAccessibleWidget::text(t);
        }
    }

    // The value interface is handed out only for a RotaryKnob, and the value methods below rely on
    // it: they use rotary() without a null check. A DiscreteKnob is therefore a dial with a text
    // value but no number.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && rotary() != nullptr)
            return static_cast<QAccessibleValueInterface*>(this);
        // The cast matters because the result is a void pointer: with two bases, the value
        // interface does not start at the same address as the object.
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return rotary()->number(); }
    // Goes through the knob's own set_number; a QVariant that is no number arrives there as 0.
    void setCurrentValue(const QVariant& value) override { rotary()->set_number(value.toDouble()); }
    QVariant maximumValue() const override { return rotary()->range().max_val; }
    QVariant minimumValue() const override { return rotary()->range().min_val; }
    QVariant minimumStepSize() const override { return rotary()->range().step; }

private:
    RotaryKnob* rotary() const { return qobject_cast<RotaryKnob*>(object()); }

    QString caption() const {
        if (auto* k = qobject_cast<KnobBase*>(object())) return k->caption()->text();
        if (auto* s = qobject_cast<OptionSwitch*>(object())) return s->caption()->text();
        return {};
    }

    QString value_text() const {
        if (auto* k = qobject_cast<KnobBase*>(object())) return k->value_text();
        if (auto* s = qobject_cast<OptionSwitch*>(object())) return s->value();
        return {};
    }
};

// The class name is ignored and the type is found by cast, so subclasses of KnobBase match too. A
// null result lets Qt try its other factories.
QAccessibleInterface* control_factory(const QString&, QObject* object) {
    if (qobject_cast<KnobBase*>(object) != nullptr)
        return new ControlAccessible(static_cast<QWidget*>(object), QAccessible::Dial);
    if (qobject_cast<OptionSwitch*>(object) != nullptr)
        return new ControlAccessible(static_cast<QWidget*>(object), QAccessible::ComboBox);
    return nullptr;
}

}  // namespace

void install_control_accessibility() {
    // A static local is initialised once, so the later calls, one from each further knob, do
    // nothing.
    static const bool installed = [] {
        QAccessible::installFactory(control_factory);
        return true;
    }();
    (void)installed;
}

void announce_value(QObject& control, const QVariant& value) {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(&control, value);
    QAccessible::updateAccessibility(&event);
}

}  // namespace quorvane::panel
