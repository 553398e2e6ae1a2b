// The Take menu's Ends…, Stereo… and Piece…: the next takes' fades, loop, stereo width and the
// takes joined after them, each change a step of the history.

#include "main_window.h"

#include "panel_history.h"
#include "base/error.h"
#include "dialogs/typed_ends.h"
#include "dialogs/typed_piece.h"
#include "dialogs/typed_stereo.h"
#include "dialogs/user_dialogs.h"
#include "patchcard/apply_card.h"
#include "patchcard/card_format.h"
#include "prepare/take_plan.h"
#include "render/render_plan.h"
#include "take_value/take_stereo.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <exception>
#include <optional>

namespace quorvane::panel {

namespace {

// The length of the take as the next render makes it: its patch's, or a piece's, whose ends
// shape it as a whole: the lengths of all its takes, at the rate of its first. Nothing for a
// patch that cannot be rendered at all, which the render is left to say.
std::optional<TakeLength> take_length(Take take) {
    take.ends = {};  // the length they are checked against
    take.seed = 0;   // no fresh seed drawn for a length
    try {
        const TakePlan plan = plan_take(take);
        return TakeLength{plan.total_samples, plan.render.sr};
    } catch (const Error&) {
        return std::nullopt;
    }
}

// A card's or take's patch for a part of a piece, read as a load reads it, onto the defaults;
// what keeps it from loading is said as a load says it.
std::optional<PiecePatch> read_part(UserDialogs& dialogs, QWidget* parent, const QString& path,
                                    const QString& name) {
    try {
        const patchcard::AppliedCard applied =
            patchcard::apply_card_file(ParamSet(), QFile::encodeName(path).toStdString());
        return PiecePatch{name, patchcard::with_switch_texts(applied.params, applied.switch_texts)};
    } catch (const std::exception& e) {
        const auto text = [](std::string_view t) {
            return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        };
        dialogs.show_error(parent, text(patchcard::card_box_title),
                           text(patchcard::load_failed_message) + QStringLiteral("\n\n") +
                               QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

}  // namespace

void MainWindow::set_take_ends(const TakeEnds& ends) {
    if (ends == take_ends()) return;
    history_->record_load(QStringLiteral("change ends"), [&] {
        model_.set_ends(ends);
        show_next_seed();
    });
}

void MainWindow::ask_ends() {
    const auto text = [](double seconds) { return QString::fromStdString(end_seconds_text(seconds)); };
    // Checked against the take as it stands; the render checks again, as the patch may change
    // meanwhile.
    const std::optional<TakeLength> take = take_length(model_.take());
    const TakeEnds& now = take_ends();
    const std::optional<TakeEnds> ends = dialogs_.ask_ends(
        this, {text(now.fade_in_seconds), text(now.fade_out_seconds), text(now.loop_seconds)},
        [take](const EndsTexts& typed) { return read_typed_ends(typed, take); });
    if (ends) set_take_ends(*ends);
}

void MainWindow::set_stereo_width(double width) {
    if (width == stereo_width()) return;
    history_->record_load(QStringLiteral("change stereo width"), [&] {
        model_.set_stereo_width(width);
        show_next_seed();
    });
}

void MainWindow::ask_stereo_width() {
    const std::optional<double> width = dialogs_.ask_stereo_width(
        this, QString::fromStdString(stereo_width_text(stereo_width())), read_typed_stereo_width);
    if (width) set_stereo_width(*width);
}

void MainWindow::set_piece(const TakePiece& piece, const std::vector<std::string>& names) {
    history_->record_load(QStringLiteral("change piece"), [&] {
        model_.set_piece(piece, names);
        show_next_seed();
    });
}

void MainWindow::ask_piece() {
    PatchOffers offers;
    const auto offer = [this](const ListedPreset& preset) {
        return PatchOffer{preset.title, [this, preset](QWidget* parent) {
                              return read_part(dialogs_, parent, preset.path, preset.title);
                          }};
    };
    for (const ListedPreset& preset : listed_presets_) offers.presets.push_back(offer(preset));
    for (const ListedPreset& preset : listed_yours_) offers.yours.push_back(offer(preset));
    offers.file = PatchOffer{QStringLiteral("Card or Take File…"), [this](QWidget* parent) {
        const QString path = dialogs_.ask_open_path(
            parent, {QStringLiteral("A Part of the Piece"),
                     {{QStringLiteral("Patch cards and takes"),
                       QStringLiteral("*.patchcard.json *.json *.wav *.flac *.ogg *.opus *.mp3")},
                      {QStringLiteral("All files"), QStringLiteral("*.*")}}});
        if (path.isEmpty()) return std::optional<PiecePatch>();
        return read_part(dialogs_, parent, path, QFileInfo(path).fileName());
    }};

    const controls::PanelState& state = model_.state();
    std::vector<QString> names;
    for (const std::string& name : state.piece_names) names.push_back(QString::fromStdString(name));
    const std::optional<ChosenPiece> chosen =
        dialogs_.ask_piece(this, piece_texts(state.piece, names), read_typed_piece, offers);
    if (!chosen) return;
    std::vector<std::string> chosen_names;
    for (const QString& name : chosen->names) chosen_names.push_back(name.toStdString());
    set_piece(chosen->piece, chosen_names);
}

}  // namespace quorvane::panel
