#include "stereo_dialog.h"

#include "look/colours.h"

#include <QDialogButtonBox>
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
    // Under the field, in its column; shown only while there is something to say.
    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    QPalette palette = problem_->palette();
    palette.setColor(QPalette::WindowText, colour(problem_text));
    problem_->setPalette(palette);
    form->addRow(QStringLiteral("&Width (per cent):"), field_);
    form->addRow(QString(), problem_);
    form->setRowVisible(problem_, false);
    // A correction begins: what was said of the old text no longer holds.
    connect(field_, &QLineEdit::textEdited, this, [this] { show_problem(QString()); });
    layout->addLayout(form);
    auto* note = new QLabel(
        QStringLiteral("0 keeps the take mono. Above 0 the take has two channels: the main tone "
                       "in the centre, the layers spread evenly to either side as far as the "
                       "width goes (100: all the way). The next renders take it, and Play plays "
                       "it."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // As wide as the ends' dialog, so that a message does not make it jump in size.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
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
