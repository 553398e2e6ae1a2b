#pragma once

#include <QDialog>
#include <QString>

class QFormLayout;
class QLabel;
class QVBoxLayout;

namespace quorvane::panel {

// What the dialogs of typed values (Ends…, Stereo…, Piece…) share: a form of fields, each with a row
// under it for what is wrong with it, a note in words below the form, then OK and Cancel. The
// dialog is always tall enough for every text it shows, whole, at the width it has: it grows when
// a problem is said, and a user who makes it narrower makes it taller.
class TypedDialog : public QDialog {
    Q_OBJECT
protected:
    explicit TypedDialog(const QString& title, QWidget* parent = nullptr);

    QFormLayout& form() const { return *form_; }
    // A row for what is wrong with the field of the row before, under it in the field's column, in
    // the colour of problems: hidden, shown only while there is something to say. Added at the
    // form's row `at`, or after its last row.
    QLabel* add_problem_row(int at = -1);
    // Says `text` in the problem row `row` (hides it for an empty text), and grows the dialog to
    // hold it.
    void say(QLabel& row, const QString& text);
    // Below the form: the note in words, then OK and Cancel; the dialog wide enough for the longest
    // message on two lines or so, so that one does not make it jump in size.
    void finish(const QString& note);
    // As short as its texts allow again, once rows have gone (a part of a piece removed).
    void shrink_to_texts() { fit_height(true); }

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The height every text needs at the dialog's width: its least height, grown to where it is
    // shorter (and shrunk to it where asked).
    void fit_height(bool shrink = false);

    QVBoxLayout* layout_ = nullptr;
    QFormLayout* form_ = nullptr;
};

}  // namespace quorvane::panel
