/*
 * Takes three typed lengths and turns them into TakeEnds. The reader given to the constructor
 * judges all three texts at once in accept, and its answer is either kept in ends_ and closes the
 * dialog or goes to show_problems. fields_ and problems_ run in step, both indexed by EndsField.
 */
#include "ends_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace quorvane::panel {

EndsDialog::EndsDialog(const EndsTexts& current, EndsReader read, QWidget* parent)
    : TypedDialog(QStringLiteral("Ends"), parent), read_(std::move(read)) {
    // The order must follow the values of EndsField: the loop below stores by position, and
    // index() looks up by value.
    const std::array<std::pair<QString, QString>, 3> rows = {{
        {QStringLiteral("&Fade-in (seconds):"), current.fade_in},
        {QStringLiteral("Fade-&out (seconds):"), current.fade_out},
        {QStringLiteral("&Loop (seconds):"), current.loop},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* field = new QLineEdit(rows[i].second, this);
        form().addRow(rows[i].first, field);
        QLabel* problem = add_problem_row();
        // A correction begins: what was said of the old text no longer holds.
        connect(field, &QLineEdit::textEdited, problem, [this, problem] { say(*problem, {}); });
        fields_[i] = field;
        problems_[i] = problem;
    }
    finish(QStringLiteral(
        "0 turns an end off. The fades go from and to silence; the loop joins the take's last "
        "sample to its first. The take keeps its length. The next renders take the ends, and Play "
        "plays them."));
}

EndsTexts EndsDialog::texts() const {
    return {fields_[0]->text(), fields_[1]->text(), fields_[2]->text()};
}

QString EndsDialog::problem(EndsField which) const { return problems_[index(which)]->text(); }

void EndsDialog::accept() {
    const std::variant<TakeEnds, EndsProblems> read = read_(texts());
    if (const auto* problems = std::get_if<EndsProblems>(&read)) {
        show_problems(*problems);
        return;
    }
    show_problems({});
    ends_ = std::get<TakeEnds>(read);
    QDialog::accept();
}

void EndsDialog::show_problems(const EndsProblems& problems) {
    // Goes over all three rows, so a field without a problem has its old message cleared and
    // hidden.
    for (std::size_t i = 0; i < problems_.size(); ++i) {
        QString text;
        for (const EndsProblem& p : problems)
            if (index(p.field) == i) text = p.text;
        say(*problems_[i], text);
    }
    if (problems.empty()) return;
    // The first in the reader's list, which need not be the topmost field.
    QLineEdit* first = fields_[index(problems.front().field)];
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
}

}  // namespace quorvane::panel
