#pragma once

#include "dialogs/user_dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quorvane::panel::testing {

// Answers the window's questions from a script and records every box it shows.
class FakeDialogs final : public UserDialogs {
public:
    struct Box {
        enum class Kind { information, error } kind;
        QString title;
        QString text;
    };

    std::vector<Box> boxes;
    std::optional<SaveRequest> last_save;
    std::optional<OpenRequest> last_open;
    std::deque<QString> save_answers;  // one per save dialog; empty answer = cancel
    std::deque<QString> open_answers;
    std::deque<QString> seed_answers;  // a null QString = cancel
    std::optional<QString> last_seed_offered;
    std::deque<QString> preset_name_answers;  // a null QString = cancel
    std::optional<QString> last_preset_name_offered;
    std::deque<bool> confirm_answers;  // none left: no
    std::vector<QString> questions;     // every yes-or-no question asked
    std::deque<EndsTexts> ends_answers;  // a null fade_in = cancel
    std::optional<EndsTexts> last_ends_offered;
    std::vector<EndsProblem> ends_problems;  // said beside their fields, the dialog kept open
    std::deque<QString> stereo_answers;  // a null QString = cancel
    std::optional<QString> last_stereo_offered;
    std::vector<QString> stereo_problems;  // said under the field, the dialog kept open
    // Each answer makes what is typed from what the dialog shows and offers; nothing cancels.
    using PieceAnswer =
        std::function<std::optional<PieceTexts>(const PieceTexts& shown, const PatchOffers&)>;
    std::deque<PieceAnswer> piece_answers;
    std::optional<PieceTexts> last_piece_offered;
    std::vector<PieceProblem> piece_problems;  // said beside their fields, the dialog kept open

    void show_information(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back({Box::Kind::information, title, text});
    }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back({Box::Kind::error, title, text});
    }
    QString ask_save_path(QWidget*, const SaveRequest& request) override {
        last_save = request;
        return take(save_answers);
    }
    QString ask_open_path(QWidget*, const OpenRequest& request) override {
        last_open = request;
        return take(open_answers);
    }

    std::optional<QString> ask_seed(QWidget*, const QString& current) override {
        last_seed_offered = current;
        const QString answer = take(seed_answers);
        // take() returns a null QString when the queue has run out, so that cancels as well. An
        // empty string that is not null goes through as an answer.
        if (answer.isNull()) return std::nullopt;
        return answer;
    }

    std::optional<QString> ask_preset_name(QWidget*, const QString& suggested) override {
        last_preset_name_offered = suggested;
        const QString answer = take(preset_name_answers);
        if (answer.isNull()) return std::nullopt;
        return answer;
    }

    bool confirm(QWidget*, const QString&, const QString& question) override {
        questions.push_back(question);
        if (confirm_answers.empty()) return false;
        const bool yes = confirm_answers.front();
        confirm_answers.pop_front();
        return yes;
    }

    // Each answer in turn is typed and confirmed while the reader finds a problem with it (the
    // dialog stays open: the next answer is the user's correction); a null fade_in, or no
    // answer left, cancels.
    std::optional<TakeEnds> ask_ends(QWidget*, const EndsTexts& current,
                                     const EndsReader& read) override {
        last_ends_offered = current;
        while (!ends_answers.empty() && !ends_answers.front().fade_in.isNull()) {
            const EndsTexts answer = ends_answers.front();
            ends_answers.pop_front();
            const std::variant<TakeEnds, EndsProblems> result = read(answer);
            if (const auto* ends = std::get_if<TakeEnds>(&result)) return *ends;
            for (const EndsProblem& problem : std::get<EndsProblems>(result))
                ends_problems.push_back(problem);
        }
        if (!ends_answers.empty()) ends_answers.pop_front();
        return std::nullopt;
    }

    // As ask_ends: each answer is typed and confirmed while the reader finds a problem with it;
    // a null answer, or none left, cancels.
    std::optional<double> ask_stereo_width(QWidget*, const QString& current,
                                           const StereoReader& read) override {
        last_stereo_offered = current;
        while (!stereo_answers.empty() && !stereo_answers.front().isNull()) {
            const std::variant<double, QString> result = read(take(stereo_answers));
            if (const auto* width = std::get_if<double>(&result)) return *width;
            stereo_problems.push_back(std::get<QString>(result));
        }
        if (!stereo_answers.empty()) stereo_answers.pop_front();
        return std::nullopt;
    }

    // As ask_ends: each answer in turn is confirmed while the reader finds a problem with it, the
    // next one made from what the last one typed; an answer that gives nothing, or none left,
    // cancels.
    std::optional<ChosenPiece> ask_piece(QWidget*, const PieceTexts& current,
                                         const PieceReader& read,
                                         const PatchOffers& offers) override {
        last_piece_offered = current;
        PieceTexts shown = current;
        while (!piece_answers.empty()) {
            const PieceAnswer answer = piece_answers.front();
            piece_answers.pop_front();
            const std::optional<PieceTexts> typed = answer(shown, offers);
            if (!typed) return std::nullopt;
            shown = *typed;
            const std::variant<ChosenPiece, PieceProblems> result = read(shown);
            if (const auto* piece = std::get_if<ChosenPiece>(&result)) return *piece;
            for (const PieceProblem& problem : std::get<PieceProblems>(result))
                piece_problems.push_back(problem);
        }
        return std::nullopt;
    }

    // The only box shown since the last call, as "kind|title|text"; fails the test otherwise.
    QString single_box() {
        // With no box or several, the text is a count such as "2 boxes", which fails a comparison
        // with an expected box, and the boxes stay.
        if (boxes.size() != 1) return QStringLiteral("%1 boxes").arg(boxes.size());
        const Box box = boxes.front();
        boxes.clear();
        return QStringLiteral("%1|%2|%3")
            .arg(box.kind == Box::Kind::information ? QStringLiteral("info") : QStringLiteral("error"),
                 box.title, box.text);
    }

private:
    static QString take(std::deque<QString>& answers) {
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace quorvane::panel::testing
