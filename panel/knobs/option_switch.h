#pragma once

#include "controls/switch_steps.h"

#include <QFrame>
#include <QStringList>

class QLabel;
class QMenu;
class QPushButton;

namespace quorvane::panel {

class SwitchVariable;

// A captioned drop-down option menu bound to a switch variable: its button always shows the
// variable's text, and picking an entry of its list sets the variable, nothing more. Its value is
// the variable's text, and valueChanged follows the variable's. With the keyboard it is a
// drop-down list: Tab reaches its button, which then shows the focus; Up and Down step to the
// option above or below (one undo step for a burst of them), Space, Alt+Down and F4 open the
// list, which opens at the current option.
class OptionSwitch : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY valueChanged)
public:
    OptionSwitch(const QString& caption, SwitchVariable& variable, const QStringList& options,
                 QWidget* parent = nullptr);

    QLabel* caption() const { return caption_; }
    QPushButton* button() const { return button_; }
    QMenu* menu() const { return menu_; }
    QString value() const;

signals:
    void valueChanged(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A key step of `steps` options down (negative: up), at the key event's time.
    void step(int steps, std::uint64_t timestamp_ms);

    SwitchVariable& variable_;
    QStringList options_;
    controls::KeyBurst burst_;
    QLabel* caption_;
    QPushButton* button_;
    QMenu* menu_;
};

}  // namespace quorvane::panel
