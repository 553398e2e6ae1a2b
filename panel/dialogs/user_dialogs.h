#pragma once

#include "typed_ends.h"
#include "typed_piece.h"
#include "typed_stereo.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace quorvane::panel {

// One file-type filter of a file dialog: its name and its glob pattern ("*.json").
struct FileFilter {
    QString name;
    QString pattern;
};

struct SaveRequest {
    QString title;
    QString default_suffix;  // added to a name chosen without one, with its leading dot
    QString initial_name;
    std::vector<FileFilter> filters;  // in the order offered
};

struct OpenRequest {
    QString title;
    std::vector<FileFilter> filters;
};

// Reads the ends as typed, each time the user confirms them: the ends, or all that is wrong.
using EndsReader = std::function<std::variant<TakeEnds, EndsProblems>(const EndsTexts&)>;
// Reads a stereo width as typed, each time the user confirms it: the width, or what is wrong.
using StereoReader = std::function<std::variant<double, QString>(const QString&)>;

// Reads a typed piece, each time the user confirms it: the piece, or all that is wrong.
using PieceReader = std::function<std::variant<ChosenPiece, PieceProblems>(const PieceTexts&)>;

// A patch for a later part of a piece, with the name it is shown by.
struct PiecePatch {
    QString name;
    ParamSet params;
};

// A patch "Piece…" offers for a new part, and how it is read (with `parent` for any question or
// message on the way): nothing when the user cancelled, or when it could not be read, which the
// reader has said.
struct PatchOffer {
    QString title;
    std::function<std::optional<PiecePatch>(QWidget* parent)> read;
};

// What "Piece…" offers to add: the shipped presets, the user's own, then a card or take file.
struct PatchOffers {
    std::vector<PatchOffer> presets;
    std::vector<PatchOffer> yours;
    PatchOffer file;
};

// Every modal question and message the window asks or shows goes through this seam, so that a
// test can answer it. An empty path means the user cancelled.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    virtual void show_information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual QString ask_save_path(QWidget* parent, const SaveRequest& request) = 0;
    virtual QString ask_open_path(QWidget* parent, const OpenRequest& request) = 0;
    // Asks for a seed, offering `current`; the text as typed, or nothing when cancelled.
    virtual std::optional<QString> ask_seed(QWidget* parent, const QString& current) = 0;
    // Asks for the name of a preset to save ("Save as Preset…"), offering `suggested`; the text
    // as typed, or nothing when cancelled.
    virtual std::optional<QString> ask_preset_name(QWidget* parent, const QString& suggested) = 0;
    // Asks a yes-or-no question; true for yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& question) = 0;
    // Asks for the take's ends ("Ends…"), offering `current`, until `read` takes what is typed:
    // every problem is shown beside its field and the question stays open for a correction. The ends
    // taken, or nothing when cancelled.
    virtual std::optional<TakeEnds> ask_ends(QWidget* parent, const EndsTexts& current,
                                             const EndsReader& read) = 0;
    // Asks for the take's stereo width ("Stereo…"), offering `current`, as ask_ends asks for the
    // ends: a problem is shown under the field until `read` takes what is typed. The width
    // taken, or nothing when cancelled.
    virtual std::optional<double> ask_stereo_width(QWidget* parent, const QString& current,
                                                   const StereoReader& read) = 0;
    // Asks for the take's piece ("Piece…"), offering `current` and the patches of `offers` for
    // new parts, as ask_ends asks for the ends: every problem is shown beside its field until
    // `read` takes what is typed. The piece taken, or nothing when cancelled.
    virtual std::optional<ChosenPiece> ask_piece(QWidget* parent, const PieceTexts& current,
                                                 const PieceReader& read,
                                                 const PatchOffers& offers) = 0;
};

// The real thing: modal message boxes and the toolkit's file dialogs.
class ModalDialogs final : public UserDialogs {
public:
    void show_information(QWidget* parent, const QString& title, const QString& text) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    QString ask_save_path(QWidget* parent, const SaveRequest& request) override;
    QString ask_open_path(QWidget* parent, const OpenRequest& request) override;
    std::optional<QString> ask_seed(QWidget* parent, const QString& current) override;
    std::optional<QString> ask_preset_name(QWidget* parent, const QString& suggested) override;
    bool confirm(QWidget* parent, const QString& title, const QString& question) override;
    std::optional<TakeEnds> ask_ends(QWidget* parent, const EndsTexts& current,
                                     const EndsReader& read) override;
    std::optional<double> ask_stereo_width(QWidget* parent, const QString& current,
                                           const StereoReader& read) override;
    std::optional<ChosenPiece> ask_piece(QWidget* parent, const PieceTexts& current,
                                         const PieceReader& read,
                                         const PatchOffers& offers) override;
};

}  // namespace quorvane::panel
