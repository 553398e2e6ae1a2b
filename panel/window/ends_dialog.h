#pragma once

#include "user_dialogs.h"

#include <QDialog>

class QLineEdit;

namespace quorvane::panel {

// "Ends…": three fields for the take's fade-in, fade-out and loop in seconds. It only gathers the
// texts; the window reads and checks them, as it does a typed seed.
class EndsDialog : public QDialog {
    Q_OBJECT
public:
    explicit EndsDialog(const EndsTexts& current, QWidget* parent = nullptr);

    EndsTexts texts() const;
    QLineEdit* loop_field() const { return loop_; }

private:
    QLineEdit* fade_in_ = nullptr;
    QLineEdit* fade_out_ = nullptr;
    QLineEdit* loop_ = nullptr;
};

}  // namespace quorvane::panel
