#include "stereo_dialog.h"

#include "typed_dialog_parts.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvane::panel {

StereoDialog::StereoDialog(const QString& current, StereoReader read, QWidget* parent)
    : QDialog(parent), read_(std::move(read)) {
    setWindowTitle(QStringLiteral("Stereo"));
    auto* layout = new QVBoxLayout(this);
    auto* form = form_ = new QFormLayout;
    field_ = new QLineEdit(current, this);
    form->addRow(QStringLiteral("&Width (per cent):"), field_);
    problem_ = add_problem_row(*form, *this);
    // A correction begins: what was said of the old text no longer holds.
    connect(field_, &QLineEdit::textEdited, this, [this] { show_problem(QString()); });
    layout->addLayout(form);
    add_note_and_buttons(
        *this, *layout,
        QStringLiteral("0 keeps the take mono. Above 0 the take has two channels: the main tone "
                       "in the centre, the layers spread evenly to either side as far as the "
                       "width goes (100: all the way). The next renders take it, and Play plays "
                       "it."));
}

QString StereoDialog::problem() const { return problem_->text(); }

void StereoDialog::accept() {
    const std::variant<double, QString> read = read_(field_->text());
    if (const auto* problem = std::get_if<QString>(&read)) {
        show_problem(*problem);
        field_->setFocus(Qt::OtherFocusReason);
        field_->selectAll();
        return;
    }
    show_problem(QString());
    width_ = std::get<double>(read);
    QDialog::accept();
}

void StereoDialog::show_problem(const QString& text) {
    problem_->setText(text);
    form_->setRowVisible(problem_, !text.isEmpty());
}

}  // namespace quorvane::panel
