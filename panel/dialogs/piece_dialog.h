#pragma once

#include "typed_dialog.h"
#include "user_dialogs.h"

#include <cstddef>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace quorvane::panel {

// "Piece…": the parts of the take's piece, in the order they play, each with its count of takes,
// and the join's length. The first part is the panel's own patch, only its count to change; a
// later part is a patch chosen from the presets or a card or take file, which can be removed and
// moved up and down. OK hands what is typed to the reader; every problem it finds is said beside
// its field, all at once, the first of those fields gets the focus, and the dialog stays open
// until the piece is taken or the user cancels.
class PieceDialog : public TypedDialog {
    Q_OBJECT
public:
    PieceDialog(const PieceTexts& current, PieceReader read, PatchOffers offers,
                QWidget* parent = nullptr);

    PieceTexts texts() const;
    // The piece taken by OK; nothing before.
    const std::optional<ChosenPiece>& piece() const { return piece_; }

    // The parts there are, the panel's own first.
    std::size_t parts() const { return rows_.size(); }
    // Part `part`'s count of takes (0: the panel's own patch), and what is said beside it: empty
    // while nothing is wrong with it.
    QLineEdit* count_field(std::size_t part) const { return rows_[part].count; }
    QString problem(std::size_t part) const;
    QLabel* problem_label(std::size_t part) const { return rows_[part].problem; }
    QLineEdit* join_field() const { return join_; }
    QString join_problem() const;
    QLabel* join_problem_label() const { return join_problem_; }
    // A later part's buttons (part 1 on).
    QToolButton* up_button(std::size_t part) const { return rows_[part].up; }
    QToolButton* down_button(std::size_t part) const { return rows_[part].down; }
    QToolButton* remove_button(std::size_t part) const { return rows_[part].remove; }
    QPushButton* add_button() const { return add_; }

    // A part of `patch`, one take, after the last.
    void add_part(const PiecePatch& patch);
    void remove_part(std::size_t part);
    // Part `part` changes places with the one after it (the panel's own stays first).
    void swap_parts(std::size_t part);

    void accept() override;

private:
    struct Row {
        QString name;
        ParamSet params;
        QLabel* label = nullptr;
        QLineEdit* count = nullptr;
        QLabel* problem = nullptr;
        QToolButton* up = nullptr;
        QToolButton* down = nullptr;
        QToolButton* remove = nullptr;
    };

    // The form's row of part `part`'s count; its problem is the row after.
    static int form_row(std::size_t part) { return 1 + 2 * static_cast<int>(part); }
    void add_row(const QString& name, const ParamSet& params, const QString& count);
    // The width of a count's field, and the join's: "10000" with room.
    int field_width() const;
    void fill_add_menu();
    // The labels numbered in order, and the moves each part has.
    void show_order();
    void show_problems(const PieceProblems& problems);

    PieceReader read_;
    PatchOffers offers_;
    std::vector<Row> rows_;
    QPushButton* add_ = nullptr;
    QMenu* add_menu_ = nullptr;
    QLineEdit* join_ = nullptr;
    QLabel* join_problem_ = nullptr;
    std::optional<ChosenPiece> piece_;
};

}  // namespace quorvane::panel
