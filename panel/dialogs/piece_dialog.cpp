/*
 * Lets the user build a row of parts, each with a count of takes, and one join length. rows_ holds
 * the parts in playing order and mirrors the form's rows, so adding and removing change both
 * together, while a move swaps the contents of two rows and leaves their widgets in place. After
 * each such change show_order renews the labels and buttons. On OK the texts go to the reader,
 * whose answer either becomes piece_ and closes the dialog or is spread over the problem rows.
 */
#include "piece_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <utility>

namespace quorvane::panel {

namespace {

constexpr int count_chars = 7;  // "10000" with room
constexpr int name_chars = 28;  // the widest a part's name is shown

QToolButton* row_button(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

}  // namespace

PieceDialog::PieceDialog(const PieceTexts& current, PieceReader read, PatchOffers offers,
                         QWidget* parent)
    : TypedDialog(QStringLiteral("Piece"), parent),
      read_(std::move(read)),
      offers_(std::move(offers)) {
    // The heading takes form row 0, which form_row counts on: part 0 then has rows 1 and 2, part 1
    // rows 3 and 4.
    auto* heading = new QLabel(QStringLiteral("Parts, in the order they play:"), this);
    form().addRow(heading);
    // The first part's name and params stay blank: show_order writes "This patch" for it, and
    // texts() hands over its count alone.
    add_row(QString(), ParamSet(), current.chain);
    for (const PiecePartText& part : current.then) add_row(part.name, part.params, part.count);

    add_ = new QPushButton(QStringLiteral("&Add Part"), this);
    add_->setAutoDefault(false);  // Return in a field is OK's
    add_menu_ = new QMenu(add_);
    fill_add_menu();
    add_->setMenu(add_menu_);
    auto* add_line = new QHBoxLayout;
    add_line->addWidget(add_);
    add_line->addStretch(1);
    form().addRow(QString(), add_line);

    auto* join_line = new QHBoxLayout;
    join_ = new QLineEdit(current.join, this);
    join_->setMaximumWidth(field_width());
    join_line->addWidget(join_);
    join_line->addWidget(new QLabel(QStringLiteral("seconds"), this));
    join_line->addStretch(1);
    auto* join_label = new QLabel(QStringLiteral("&Join:"), this);
    join_label->setBuddy(join_);
    form().addRow(join_label, join_line);
    join_problem_ = add_problem_row();
    connect(join_, &QLineEdit::textEdited, this, [this] { say(*join_problem_, {}); });
    show_order();
    finish(QStringLiteral(
        "Takes in a row, each joined to the one before without a seam: as many takes of each "
        "part's patch as its count, the panel's own first. A new card or preset loaded changes "
        "that first part only. The seed, the ends and the stereo width are the piece's as a "
        "whole. The next renders take it, and Play plays it."));
}

// With an average character of 8 pixels this gives 7 * 8 + 16 = 72.
int PieceDialog::field_width() const {
    return fontMetrics().averageCharWidth() * count_chars + 16;
}

void PieceDialog::fill_add_menu() {
    const auto add_offer = [this](const PatchOffer& offer) {
        QAction* entry = add_menu_->addAction(offer.title);
        // The reader runs only when its entry is chosen; when it returns nothing, no part is
        // added.
        connect(entry, &QAction::triggered, this, [this, read = offer.read] {
            if (const std::optional<PiecePatch> patch = read(this)) add_part(*patch);
        });
    };
    for (const PatchOffer& offer : offers_.presets) add_offer(offer);
    if (!offers_.yours.empty()) add_menu_->addSeparator();
    for (const PatchOffer& offer : offers_.yours) add_offer(offer);
    if (offers_.file.read) {
        add_menu_->addSeparator();
        add_offer(offers_.file);
    }
}

// Inserts the part's two form rows at the places form_row gives, so a part added later lands above
// the Add Part button and the join. The label stays empty until the caller runs show_order.
void PieceDialog::add_row(const QString& name, const ParamSet& params, const QString& count) {
    const std::size_t part = rows_.size();
    Row row{name, params};
    auto* field = new QWidget(this);
    auto* line = new QHBoxLayout(field);
    line->setContentsMargins(0, 0, 0, 0);
    row.count = new QLineEdit(count, field);
    row.count->setMaximumWidth(field_width());
    line->addWidget(row.count);
    line->addWidget(new QLabel(QStringLiteral("takes"), field));
    line->addStretch(1);
    if (part > 0) {
        row.up = row_button(QStringLiteral("Up"), QStringLiteral("Plays this part earlier"), field);
        row.down =
            row_button(QStringLiteral("Down"), QStringLiteral("Plays this part later"), field);
        row.remove = row_button(QStringLiteral("Remove"),
                                QStringLiteral("Takes this part out of the piece"), field);
        for (QToolButton* button : {row.up, row.down, row.remove}) line->addWidget(button);
        // Found by the row they are in when pressed: rows move.
        const auto at = [this](QToolButton* button) {
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].up == button || rows_[i].down == button || rows_[i].remove == button)
                    return i;
            return std::size_t{0};
        };
        // The buttons stay where they are and the part moves, so the focus follows it one row up;
        // where Up is disabled there, Down takes it. Up on part 2 swaps parts 1 and 2 and leaves
        // the focus on part 1's Down.
        connect(row.up, &QToolButton::clicked, this, [this, at, b = row.up] {
            const std::size_t i = at(b);
            swap_parts(i - 1);
            (rows_[i - 1].up->isEnabled() ? rows_[i - 1].up : rows_[i - 1].down)->setFocus();
        });
        connect(row.down, &QToolButton::clicked, this, [this, at, b = row.down] {
            const std::size_t i = at(b);
            swap_parts(i);
            (rows_[i + 1].down->isEnabled() ? rows_[i + 1].down : rows_[i + 1].up)->setFocus();
        });
        connect(row.remove, &QToolButton::clicked, this,
                [this, at, b = row.remove] { remove_part(at(b)); });
    }
    row.label = new QLabel(this);
    row.label->setTextFormat(Qt::PlainText);
    row.label->setBuddy(row.count);
    form().insertRow(form_row(part), row.label, field);
    row.problem = add_problem_row(form_row(part) + 1);
    // Captures the label itself, not the Row, which is copied into rows_ below and may move as the
    // vector grows. With the label as context, the connection ends when the label is deleted.
    connect(row.count, &QLineEdit::textEdited, row.problem,
            [this, problem = row.problem] { say(*problem, {}); });
    rows_.push_back(row);
}

void PieceDialog::add_part(const PiecePatch& patch) {
    add_row(patch.name, patch.params, QStringLiteral("1"));
    show_order();
    rows_.back().count->setFocus(Qt::OtherFocusReason);
    rows_.back().count->selectAll();
}

void PieceDialog::remove_part(std::size_t part) {
    if (part == 0 || part >= rows_.size()) return;
    // The problem's row first: removing a row deletes its widgets.
    form().removeRow(form_row(part) + 1);
    // In the other order the problem would slip up into the count's place, and form_row(part) + 1
    // would name the next part's count.
    form().removeRow(form_row(part));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(part));
    show_order();
    shrink_to_texts();
    // The part that moved up into this place gets the focus, or the Add Part button when the last
    // part went.
    if (part < rows_.size())
        rows_[part].remove->setFocus(Qt::OtherFocusReason);
    else
        add_->setFocus(Qt::OtherFocusReason);
}

void PieceDialog::swap_parts(std::size_t part) {
    if (part == 0 || part + 1 >= rows_.size()) return;
    Row& a = rows_[part];
    Row& b = rows_[part + 1];
    std::swap(a.name, b.name);
    std::swap(a.params, b.params);
    const QString count = a.count->text();
    // setText does not send textEdited, so the problems are still there to be swapped below.
    a.count->setText(b.count->text());
    b.count->setText(count);
    const QString said = a.problem->text();
    // Uses say rather than setText, so that each problem row is shown or hidden to suit its new
    // text.
    say(*a.problem, b.problem->text());
    say(*b.problem, said);
    show_order();
}

void PieceDialog::show_order() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        const QString name = i == 0 ? QStringLiteral("This patch") : row.name;
        // A long file name shortened, whole in the tooltip, so that the fields keep their room.
        QString shown = fontMetrics().elidedText(name, Qt::ElideMiddle,
                                                 fontMetrics().averageCharWidth() * name_chars);
        // A doubled ampersand shows as one and makes no mnemonic; doubling after the shortening
        // keeps a pair from being cut in half.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The mnemonic only on the first nine, by their numbers.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        // Both values go in at one pass, so a "%1" within a name stays as it is.
        row.label->setText(QStringLiteral("%1. %2:").arg(number, shown));
        row.label->setToolTip(name);
        if (i == 0) continue;
        // Part 1 cannot go up past the panel's own, nor the last part down: of 3 rows, part 1 has
        // only Down and part 2 only Up.
        row.up->setEnabled(i > 1);
        row.down->setEnabled(i + 1 < rows_.size());
    }
}

PieceTexts PieceDialog::texts() const {
    PieceTexts texts{rows_.front().count->text(), {}, join_->text()};
    for (std::size_t i = 1; i < rows_.size(); ++i)
        texts.then.push_back({rows_[i].name, rows_[i].params, rows_[i].count->text()});
    return texts;
}

QString PieceDialog::problem(std::size_t part) const { return rows_[part].problem->text(); }

QString PieceDialog::join_problem() const { return join_problem_->text(); }

void PieceDialog::accept() {
    const std::variant<ChosenPiece, PieceProblems> read = read_(texts());
    if (const auto* problems = std::get_if<PieceProblems>(&read)) {
        show_problems(*problems);
        return;
    }
    show_problems({});
    piece_ = std::get<ChosenPiece>(read);
    QDialog::accept();
}

void PieceDialog::show_problems(const PieceProblems& problems) {
    // A problem without a part belongs to the join. With several for one part, the first is said.
    const auto said = [&](std::optional<std::size_t> part) {
        for (const PieceProblem& p : problems)
            if (p.part == part) return p.text;
        return QString();
    };
    for (std::size_t i = 0; i < rows_.size(); ++i) say(*rows_[i].problem, said(i));
    say(*join_problem_, said(std::nullopt));
    if (problems.empty()) return;
    // The focus goes by the reader's order, not the form's; the join's field takes it when the
    // problem names no part or one beyond the rows.
    const std::optional<std::size_t> first = problems.front().part;
    QLineEdit* field = first && *first < rows_.size() ? rows_[*first].count : join_;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

}  // namespace quorvane::panel
