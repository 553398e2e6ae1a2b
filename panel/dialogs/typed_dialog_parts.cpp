/*
 * Gives a dialog that has its own form and layout a hidden row for problems, and ends it with a
 * note and the OK and Cancel buttons.
 */
#include "typed_dialog_parts.h"

#include "look/colours.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvane::panel {

QLabel* add_problem_row(QFormLayout& form, QDialog& dialog) {
    auto* problem = new QLabel(&dialog);
    problem->setWordWrap(true);
    QPalette palette = problem->palette();
    palette.setColor(QPalette::WindowText, colour(problem_text));
    problem->setPalette(palette);
    form.addRow(QString(), problem);
    // The row can be hidden only once it is in the form, so this follows addRow.
    form.setRowVisible(problem, false);
    return problem;
}

void add_note_and_buttons(QDialog& dialog, QVBoxLayout& layout, const QString& note) {
    auto* words = new QLabel(note, &dialog);
    words->setWordWrap(true);
    layout.addWidget(words);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // accept is virtual, so OK reaches a dialog's own override.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(buttons);
    dialog.setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 60);
}

}  // namespace quorvane::panel
