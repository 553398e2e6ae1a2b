#include "typed_dialog.h"

#include "look/colours.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvane::panel {

TypedDialog::TypedDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    layout_ = new QVBoxLayout(this);
    form_ = new QFormLayout;
    // The problems wrap within the field's column; the fields keep their width.
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout_->addLayout(form_);
}

QLabel* TypedDialog::add_problem_row(int at) {
    auto* problem = new QLabel(this);
    problem->setWordWrap(true);
    QPalette palette = problem->palette();
    palette.setColor(QPalette::WindowText, colour(problem_text));
    problem->setPalette(palette);
    form_->insertRow(at, QString(), problem);
    form_->setRowVisible(problem, false);
    return problem;
}

void TypedDialog::say(QLabel& row, const QString& text) {
    row.setText(text);
    form_->setRowVisible(&row, !text.isEmpty());
    fit_height();
}

void TypedDialog::finish(const QString& note) {
    auto* words = new QLabel(note, this);
    words->setWordWrap(true);
    layout_->addWidget(words);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout_->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

void TypedDialog::fit_height(bool shrink) {
    // A window whose layout trades height for width gets no least height from the toolkit: it is
    // set here, for the width the dialog has (before it is shown, the width it will open at).
    layout_->activate();
    // Never narrower than its rows at their least: a row of several widgets (a part of a piece
    // with its buttons) would be cut, its problem measured for a width it does not get.
    const int least_width = layout_->totalMinimumSize().width();
    if (minimumWidth() < least_width) setMinimumWidth(least_width);
    const int w = std::max(width(), minimumWidth());
    const int needed =
        std::max(layout_->totalHeightForWidth(w), layout_->totalMinimumSize().height());
    setMinimumHeight(needed);
    if (height() < needed || (shrink && height() > needed)) resize(w, needed);
}

bool TypedDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // The layout was asked again: a font, a style or a text changed what the texts need.
    if (event->type() == QEvent::LayoutRequest) fit_height();
    return handled;
}

void TypedDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fit_height();
}

void TypedDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fit_height();
}

}  // namespace quorvane::panel
