// The actions of the "Save Patch Card" and "Load Patch Card" buttons.

#include "main_window.h"

#include "knobs/knob_base.h"
#include "knobs/switch_variable.h"
#include "patchcard/apply_card.h"
#include "patchcard/card_format.h"
#include "patchcard/card_writer.h"
#include "patchcard/path_suggest.h"
#include "take_value/take_piece.h"
#include "take_value/take_stereo.h"
#include "panel_history.h"
#include "dialogs/user_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <exception>

namespace quorvane::panel {

namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<FileFilter> card_filters() {
    return {{QStringLiteral("Patch cards"), QStringLiteral("*.patchcard.json")},
            {QStringLiteral("JSON"), QStringLiteral("*.json")},
            {QStringLiteral("All files"), QStringLiteral("*.*")}};
}

// Uses Qt's own encoding for file names, so that the std::string names the same file as the path
// the dialog returned.
std::string file_system_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString failure_text(std::string_view headline, const std::exception& e) {
    return qtext(headline) + QStringLiteral("\n\n") + QString::fromUtf8(e.what());
}

// The piece after a load, put into `state`. A card holds one patch, which becomes the piece's
// first part: the later parts and the join stay, so that a journey is tried from other starting
// sounds. A take holds its whole recipe, and so its piece: one take for a take that records
// none, which is every take the loader reads now. (A take that records a piece sets it here,
// its later parts named after the take, once AppliedCard carries it.)
// A take brings its whole recipe, its piece too (one take for a take alone), its later parts
// named after it; a card changes only the piece's first patch.
void take_piece_of_load(controls::PanelState& state, const patchcard::AppliedCard& applied,
                        const std::string& file_name) {
    if (!applied.piece) return;
    state.piece = *applied.piece;
    state.piece_names.clear();
    for (std::size_t p = 0; p < state.piece.then.size(); ++p)
        state.piece_names.push_back(file_name + ", part " + std::to_string(p + 2));
}

}  // namespace

void MainWindow::save_patch_card() {
    sync_switches();
    const SaveRequest request{
        QStringLiteral("Save Patch Card"),
        qtext(patchcard::card_extension),
        QString::fromStdString(
            patchcard::patch_card_path_suggest(filename_entry_->text().toStdString())),
        card_filters()};
    const QString path = dialogs_.ask_save_path(this, request);
    if (path.isEmpty()) return;

    try {
        patchcard::save_patch_card(model_.params(), file_system_path(path));
    } catch (const std::exception& e) {
        dialogs_.show_error(this, qtext(patchcard::card_box_title),
                            failure_text(patchcard::save_failed_message, e));
        return;
    }
    dialogs_.show_information(this, qtext(patchcard::card_box_title),
                              qtext(patchcard::saved_message));
}

void MainWindow::load_patch_card() {
    // Rendered takes and their previews record their patch and seed, so they load too.
    std::vector<FileFilter> filters = card_filters();
    filters.push_back({QStringLiteral("Takes"), QStringLiteral("*.wav *.flac *.ogg *.opus *.mp3")});
    const QString path =
        dialogs_.ask_open_path(this, {QStringLiteral("Load Patch Card"), std::move(filters)});
    if (path.isEmpty()) return;
    load_patch_card_file(path);
}

void MainWindow::load_patch_card_file(const QString& path) {
    load_file_as(path, QStringLiteral("load %1").arg(QFileInfo(path).fileName()));
}

void MainWindow::load_file_as(const QString& path, const QString& step) {
    patchcard::AppliedCard applied;
    try {
        // A card the rules reject is reported before anything changes.
        applied = patchcard::apply_card_file(model_.params(), file_system_path(path));
    } catch (const std::exception& e) {
        dialogs_.show_error(this, qtext(patchcard::card_box_title),
                            failure_text(patchcard::load_failed_message, e));
        return;
    }

    const bool had_piece = !piece().single();
    history_->record_load(step, [&] {
        controls::PanelState loaded = model_.state();
        loaded.params = applied.params;
        loaded.switch_texts = applied.switch_texts;
        if (applied.seed) loaded.seed.choose(*applied.seed);
        if (applied.ends) loaded.ends = *applied.ends;
        if (applied.stereo_width) loaded.stereo_width = *applied.stereo_width;
        take_piece_of_load(loaded, applied,
                           QFileInfo(path).fileName().toStdString());
        set_panel_state(loaded);
    });
    QString loaded = qtext(patchcard::loaded_message);
    if (applied.seed) {
        loaded += QStringLiteral("\n\nThe take's seed %1 is kept for the next renders.")
                      .arg(QString::number(*applied.seed));
    }
    if (applied.ends && !applied.ends->none()) {
        loaded += QStringLiteral("\n\nIts ends (%1) are kept for the next renders.")
                      .arg(QString::fromStdString(take_ends_text(*applied.ends)));
    }
    if (applied.stereo_width && stereo_channels(*applied.stereo_width) > 1) {
        loaded += QStringLiteral("\n\nIt is %1, and so are the next renders.")
                      .arg(QString::fromStdString(stereo_words(*applied.stereo_width)));
    }
    if (applied.piece && !applied.piece->single()) {
        loaded += QStringLiteral("\n\nIt is a piece (%1), and so are the next renders.")
                      .arg(QString::fromStdString(take_piece_text(*applied.piece)));
    } else if (!piece().single()) {
        loaded += QStringLiteral("\n\nIt is the first part of the piece (%1); the later parts "
                                 "stay as they are.")
                      .arg(QString::fromStdString(take_piece_text(piece())));
    } else if (had_piece) {
        loaded += QStringLiteral("\n\nThe take stands alone, and so do the next renders: Edit > "
                                 "Undo brings the piece back.");
    }
    if (applied.warning) loaded += QStringLiteral("\n\n") + qtext(*applied.warning);
    dialogs_.show_information(this, qtext(patchcard::card_box_title), loaded);
}

void MainWindow::show_patch() {
    // Every knob shows its key's new value; each tells back what the card rules already made of
    // it (a bit crush label that names no option stays in the parameter set as the card has it).
    const ParamSet shown = model_.params();  // what the knobs tell back goes into the model
    for (const RegisteredKnob& entry : knob_widgets_) entry.knob->set_value(shown[entry.key]);
    for (std::size_t i = 0; i < switch_vars_.size(); ++i)
        switch_vars_[i]->set_text(QString::fromStdString(model_.state().switch_texts[i]));
}

void MainWindow::set_panel_state(const controls::PanelState& state) {
    model_.set_state(state);
    show_patch();
    show_next_seed();
}

}  // namespace quorvane::panel
