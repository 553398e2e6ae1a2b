/*
 * Asks for one stereo width: accept hands the typed text to the reader, which returns either a
 * number, kept in width_ as the dialog closes, or a message, said under the field while the dialog
 * stays open.
 */
#include "stereo_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace quorvane::panel {

StereoDialog::StereoDialog(const QString& current, StereoReader read, QWidget* parent)
    : TypedDialog(QStringLiteral("Stereo"), parent), read_(std::move(read)) {
    field_ = new QLineEdit(current, this);
    form().addRow(QStringLiteral("&Width (per cent):"), field_);
    problem_ = add_problem_row();
    // A correction begins: what was said of the old text no longer holds.
    connect(field_, &QLineEdit::textEdited, this, [this] { say(*problem_, {}); });
    finish(QStringLiteral(
        "0 keeps the take mono. Above 0 the take has two channels: the main tone in the centre, "
        "the layers spread evenly to either side as far as the width goes (100: all the way). The "
        "next renders take it, and Play plays it."));
}

QString StereoDialog::problem() const { return problem_->text(); }

void StereoDialog::accept() {
    const std::variant<double, QString> read = read_(field_->text());
    if (const auto* problem = std::get_if<QString>(&read)) {
        say(*problem_, *problem);
        field_->setFocus(Qt::OtherFocusReason);
        // The whole text is selected, so that typing replaces it.
        field_->selectAll();
        return;
    }
    say(*problem_, {});
    // Stored before the base accept, so that width() already answers when the accepted signal goes
    // out.
    width_ = std::get<double>(read);
    QDialog::accept();
}

}  // namespace quorvane::panel
