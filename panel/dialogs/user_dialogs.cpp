/*
 * Answers the window's questions with modal Qt dialogs, each built on the stack, run to its end
 * and read before it is destroyed. File questions share two helpers, one for the filter list and
 * one that runs the dialog and gives an empty path on cancel. The other questions that ask for a
 * value give nullopt on cancel. The dialogs for ends, stereo width and piece are handed the
 * caller's reader, and their result is fetched only after they were accepted.
 */
#include "user_dialogs.h"

#include "ends_dialog.h"
#include "piece_dialog.h"
#include "stereo_dialog.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace quorvane::panel {

namespace {

QStringList name_filters(const std::vector<FileFilter>& filters) {
    QStringList list;
    for (const FileFilter& f : filters) {
        // "*.*" means every file; as a glob it would hide names without a dot.
        const QString pattern = f.pattern == QLatin1String("*.*") ? QStringLiteral("*") : f.pattern;
        // Qt takes the globs from the parentheses, as in "Preset (*.json)". The two-argument arg()
        // fills both places in one go, so a "%1" or "%2" inside a name is not replaced again.
        list << QStringLiteral("%1 (%2)").arg(f.name, pattern);
    }
    return list;
}

// An empty path stands for cancel, and also for an accepted dialog without a selected file.
QString chosen_path(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

void ModalDialogs::show_information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void ModalDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

QString ModalDialogs::ask_save_path(QWidget* parent, const SaveRequest& request) {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which a save needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(name_filters(request.filters));
    QString suffix = request.default_suffix;
    // The request's suffix comes with its leading dot, while the dialog is given the bare
    // extension: ".json" becomes "json".
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(request.initial_name);
    return chosen_path(dialog);
}

QString ModalDialogs::ask_open_path(QWidget* parent, const OpenRequest& request) {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(name_filters(request.filters));
    return chosen_path(dialog);
}

std::optional<QString> ModalDialogs::ask_seed(QWidget* parent, const QString& current) {
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent, QStringLiteral("Set Seed"),
        QStringLiteral("Seed (a whole number from 0 to 18446744073709551615):"), QLineEdit::Normal,
        current, &ok);
    // `ok` tells cancel from an empty text, which is returned as typed. The range in the label is
    // not checked here; that is left to the caller.
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> ModalDialogs::ask_preset_name(QWidget* parent, const QString& suggested) {
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent, QStringLiteral("Save as Preset"),
        QStringLiteral("Name of your preset (letters, digits and hyphens, like deep-and-still):"),
        QLineEdit::Normal, suggested, &ok);
    // As with the seed, the rule in the label is not enforced here, and an empty name comes back
    // as an empty string, not as nullopt.
    if (!ok) return std::nullopt;
    return text;
}

bool ModalDialogs::confirm(QWidget* parent, const QString& title, const QString& question) {
    // Only the Yes button gives true; closing the box with Escape counts as no.
    return QMessageBox::question(parent, title, question) == QMessageBox::Yes;
}

std::optional<TakeEnds> ModalDialogs::ask_ends(QWidget* parent, const EndsTexts& current,
                                               const EndsReader& read) {
    EndsDialog dialog(current, read, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.ends();
}

std::optional<double> ModalDialogs::ask_stereo_width(QWidget* parent, const QString& current,
                                                     const StereoReader& read) {
    StereoDialog dialog(current, read, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.width();
}

// exec() blocks until the dialog closes and the dialog is gone on return, so `read` and `offers`
// need to live only as long as this call.
std::optional<ChosenPiece> ModalDialogs::ask_piece(QWidget* parent, const PieceTexts& current,
                                                   const PieceReader& read,
                                                   const PatchOffers& offers) {
    PieceDialog dialog(current, read, offers, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.piece();
}

}  // namespace quorvane::panel
