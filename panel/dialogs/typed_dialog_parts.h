#pragma once

#include <QString>

class QDialog;
class QFormLayout;
class QLabel;
class QVBoxLayout;

namespace quorvane::panel {

// What the dialogs of typed values (Ends…, Stereo…) share.

// A row for what is wrong with the field of the row before, under it in the field's column, in
// the colour of problems: added to `form` hidden, shown only while there is something to say.
QLabel* add_problem_row(QFormLayout& form, QDialog& dialog);

// Below the form: the note in words, then OK and Cancel; and the dialog wide enough for the
// longest message on two lines or so, so that one does not make it jump in size.
void add_note_and_buttons(QDialog& dialog, QVBoxLayout& layout, const QString& note);

}  // namespace quorvane::panel
