#include "typed_piece.h"

#include "base/error.h"
#include "base/number_text.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace quorvane::panel {
namespace {

// How a count is named in what is said beside it.
constexpr std::string_view count_word = "the count";

}  // namespace

std::variant<ChosenPiece, PieceProblems> read_typed_piece(const PieceTexts& typed) {
    PieceProblems problems;
    std::vector<std::int64_t> counts;
    const auto read_count = [&](std::size_t part, const QString& text) {
        try {
            counts.push_back(piece_count_from_text(count_word, text.toStdString()));
        } catch (const Error& e) {
            counts.push_back(0);
            problems.push_back({part, QString::fromUtf8(e.what())});
        }
    };
    read_count(0, typed.chain);
    for (std::size_t i = 0; i < typed.then.size(); ++i) read_count(i + 1, typed.then[i].count);

    // The counts together, those with a problem of their own left out: whatever they are
    // corrected to only adds to the sum. Said at the count from which on they no longer fit.
    std::vector<std::int64_t> good;
    for (const std::int64_t c : counts)
        if (c > 0) good.push_back(c);
    if (!good.empty()) {
        TakePiece counted;
        counted.chain = good.front();
        for (std::size_t i = 1; i < good.size(); ++i) counted.then.push_back({ParamSet(), good[i]});
        if (const std::optional<std::string> said = take_piece_problem(counted)) {
            std::int64_t sum = 0;
            std::size_t at = 0;
            while (at < counts.size() && (sum += counts[at]) <= max_piece_takes) ++at;
            problems.push_back({at, QString::fromStdString(*said)});
        }
    }
    double join = default_join_seconds;
    try {
        join = join_seconds_from_text(typed.join.toStdString());
    } catch (const Error& e) {
        problems.push_back({std::nullopt, QString::fromUtf8(e.what())});
    }
    if (!problems.empty()) {
        // Top to bottom: the counts by their part, the join below them.
        std::stable_sort(problems.begin(), problems.end(),
                         [](const PieceProblem& a, const PieceProblem& b) {
                             const std::size_t last = static_cast<std::size_t>(-1);
                             return a.part.value_or(last) < b.part.value_or(last);
                         });
        return problems;
    }

    ChosenPiece chosen;
    chosen.piece.chain = counts[0];
    chosen.piece.join_seconds = join;
    for (std::size_t i = 0; i < typed.then.size(); ++i) {
        chosen.piece.then.push_back({typed.then[i].params, counts[i + 1]});
        chosen.names.push_back(typed.then[i].name);
    }
    return chosen;
}

PieceTexts piece_texts(const TakePiece& piece, const std::vector<QString>& names) {
    PieceTexts texts{QString::number(piece.chain), {},
                     QString::fromStdString(shortest_number_text(piece.join_seconds))};
    for (std::size_t i = 0; i < piece.then.size(); ++i)
        texts.then.push_back({i < names.size() ? names[i] : QStringLiteral("a patch"),
                              piece.then[i].params, QString::number(piece.then[i].count)});
    return texts;
}

}  // namespace quorvane::panel
