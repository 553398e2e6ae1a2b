#pragma once

#include "typed_dialog.h"
#include "user_dialogs.h"

#include <array>
#include <optional>

class QLabel;
class QLineEdit;

namespace quorvane::panel {

// "Ends…": three fields for the take's fade-in, fade-out and loop in seconds. OK hands what is
// typed to the reader; every problem it finds is said beside its field, all at once, the first
// of those fields gets the focus, and the dialog stays open until the ends are taken or the user
// cancels.
class EndsDialog : public TypedDialog {
    Q_OBJECT
public:
    EndsDialog(const EndsTexts& current, EndsReader read, QWidget* parent = nullptr);

    EndsTexts texts() const;
    // The ends taken by OK; nothing before.
    const std::optional<TakeEnds>& ends() const { return ends_; }
    QLineEdit* field(EndsField which) const { return fields_[index(which)]; }
    // What is said beside a field: empty while nothing is wrong with it.
    QString problem(EndsField which) const;
    // The label that says it, shown only while there is something to say.
    QLabel* problem_label(EndsField which) const { return problems_[index(which)]; }

    void accept() override;

private:
    static std::size_t index(EndsField which) { return static_cast<std::size_t>(which); }
    void show_problems(const EndsProblems& problems);

    EndsReader read_;
    std::array<QLineEdit*, 3> fields_{};
    std::array<QLabel*, 3> problems_{};
    std::optional<TakeEnds> ends_;
};

}  // namespace quorvane::panel
