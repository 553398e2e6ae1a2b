#pragma once

#include "typed_dialog.h"
#include "user_dialogs.h"

#include <optional>

class QLabel;
class QLineEdit;

namespace quorvane::panel {

// "Stereo…": one field for the take's stereo width in per cent. OK hands what is typed to the
// reader; what it cannot take is said under the field, which gets the focus, and the dialog stays
// open until a width is taken or the user cancels.
class StereoDialog : public TypedDialog {
    Q_OBJECT
public:
    StereoDialog(const QString& current, StereoReader read, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    // The width taken by OK; nothing before.
    const std::optional<double>& width() const { return width_; }
    // What is said under the field: empty while nothing is wrong with it.
    QString problem() const;
    // The label that says it, shown only while there is something to say.
    QLabel* problem_label() const { return problem_; }

    void accept() override;

private:
    StereoReader read_;
    QLineEdit* field_ = nullptr;
    QLabel* problem_ = nullptr;
    std::optional<double> width_;
};

}  // namespace quorvane::panel
