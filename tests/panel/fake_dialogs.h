/*
 * Stands in for the person at the dialogs: each ask_ method first records the request it was
 * given, then takes the next answer from the front of its own queue, and an empty queue counts as
 * cancelling. A test therefore queues its answers before it calls the window and reads the records
 * afterwards. Of the requests just the latest is kept, while boxes pile up until single_box()
 * finds exactly one and clears it.
 */
#pragma once

#include "window/user_dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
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
    std::deque<EndsTexts> ends_answers;  // a null fade_in = cancel
    std::optional<EndsTexts> last_ends_offered;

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

    std::optional<EndsTexts> ask_ends(QWidget*, const EndsTexts& current) override {
        last_ends_offered = current;
        // A scripted cancel must still be popped, or it would stay in front and cancel each later
        // question too.
        if (ends_answers.empty() || ends_answers.front().fade_in.isNull()) {
            if (!ends_answers.empty()) ends_answers.pop_front();
            return std::nullopt;
        }
        const EndsTexts answer = ends_answers.front();
        ends_answers.pop_front();
        return answer;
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
