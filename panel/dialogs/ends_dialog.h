#pragma once

#include "user_dialogs.h"

#include <QDialog>

#include <array>
#include <optional>

class QFormLayout;
class QLabel;
class QLineEdit;

namespace quorvane::panel {

// "Ends…": three fields for the take's fade-in, fade-out and loop in seconds. OK hands what is
// typed to the reader; what it cannot take is said beside its field, which gets the focus, and
// the dialog stays open until the ends are taken or the user cancels.
class EndsDialog : public QDialog {
    Q_OBJECT
public:
    EndsDialog(const EndsTexts& current, EndsReader read, QWidget* parent = nullptr);

    EndsTexts texts() const;
    // The ends taken by OK; nothing before.
    const std::optional<TakeEnds>& ends() const { return ends_; }
    QLineEdit* field(EndsField which) const { return fields_[index(which)]; }
    // What is said beside a field: empty while nothing is wrong with it.
    QString problem(EndsField which) const;

    void accept() override;

private:
    static std::size_t index(EndsField which) { return static_cast<std::size_t>(which); }
    void show_problem(const std::optional<EndsProblem>& problem);

    EndsReader read_;
    QFormLayout* form_ = nullptr;
    std::array<QLineEdit*, 3> fields_{};
    std::array<QLabel*, 3> problems_{};
    std::optional<TakeEnds> ends_;
};

}  // namespace quorvane::panel
