#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QMenu;
class QPushButton;

namespace quorvane::panel {

class SwitchVariable;

// A captioned drop-down option menu bound to a switch variable: its button always shows the
// variable's text, and picking an entry of its list sets the variable, nothing more. Its value is
// the variable's text, and valueChanged follows the variable's.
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

private:
    SwitchVariable& variable_;
    QLabel* caption_;
    QPushButton* button_;
    QMenu* menu_;
};

}  // namespace quorvane::panel
