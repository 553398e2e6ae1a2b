#include "ends_dialog.h"

#include "typed_dialog_parts.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvane::panel {

EndsDialog::EndsDialog(const EndsTexts& current, EndsReader read, QWidget* parent)
    : QDialog(parent), read_(std::move(read)) {
    setWindowTitle(QStringLiteral("Ends"));
    auto* layout = new QVBoxLayout(this);
    auto* form = form_ = new QFormLayout;
    const std::array<std::pair<QString, QString>, 3> rows = {{
        {QStringLiteral("&Fade-in (seconds):"), current.fade_in},
        {QStringLiteral("Fade-&out (seconds):"), current.fade_out},
        {QStringLiteral("&Loop (seconds):"), current.loop},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* field = new QLineEdit(rows[i].second, this);
        form->addRow(rows[i].first, field);
        QLabel* problem = add_problem_row(*form, *this);
        // A correction begins: what was said of the old text no longer holds.
        connect(field, &QLineEdit::textEdited, problem, [form, problem] {
            problem->clear();
            form->setRowVisible(problem, false);
        });
        fields_[i] = field;
        problems_[i] = problem;
    }
    layout->addLayout(form);
    add_note_and_buttons(
        *this, *layout,
        QStringLiteral("0 turns an end off. The fades go from and to silence; the loop joins the "
                       "take's last sample to its first. The take keeps its length. The next "
                       "renders take the ends, and Play plays them."));
}

EndsTexts EndsDialog::texts() const {
    return {fields_[0]->text(), fields_[1]->text(), fields_[2]->text()};
}

QString EndsDialog::problem(EndsField which) const { return problems_[index(which)]->text(); }

void EndsDialog::accept() {
    const std::variant<TakeEnds, EndsProblem> read = read_(texts());
    if (const auto* problem = std::get_if<EndsProblem>(&read)) {
        show_problem(*problem);
        return;
    }
    show_problem(std::nullopt);
    ends_ = std::get<TakeEnds>(read);
    QDialog::accept();
}

void EndsDialog::show_problem(const std::optional<EndsProblem>& problem) {
    for (std::size_t i = 0; i < problems_.size(); ++i) {
        const bool here = problem && index(problem->field) == i;
        problems_[i]->setText(here ? problem->text : QString());
        form_->setRowVisible(problems_[i], here);
    }
    if (!problem) return;
    QLineEdit* field = fields_[index(problem->field)];
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

}  // namespace quorvane::panel
