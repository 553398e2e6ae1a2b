/*
 * Shows three text fields filled from the texts it is given and hands back whatever they hold when
 * asked. Nothing is parsed here: OK accepts an empty or non-numeric field too, so the caller has
 * to check the texts. Cancel does not put the old texts back, so the dialog's result decides
 * whether they count.
 */
#include "ends_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvane::panel {

EndsDialog::EndsDialog(const EndsTexts& current, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ends"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    fade_in_ = new QLineEdit(current.fade_in, this);
    fade_out_ = new QLineEdit(current.fade_out, this);
    loop_ = new QLineEdit(current.loop, this);
    form->addRow(QStringLiteral("&Fade-in (seconds):"), fade_in_);
    form->addRow(QStringLiteral("Fade-&out (seconds):"), fade_out_);
    form->addRow(QStringLiteral("&Loop (seconds):"), loop_);
    layout->addLayout(form);
    auto* note = new QLabel(
        QStringLiteral("0 turns an end off. The fades go from and to silence; the loop joins the "
                       "take's last sample to its first. The take keeps its length. The next "
                       "renders take the ends, and Play plays them."),
        this);
    // Without wrapping, the note's one long line would set the dialog's width.
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Filled by position: the order has to stay the one EndsTexts takes.
EndsTexts EndsDialog::texts() const { return {fade_in_->text(), fade_out_->text(), loop_->text()}; }

}  // namespace quorvane::panel
