// The window's status texts, the last report and the next take's seed, ends, width and piece,
// placed with the menu bar in the green margin beside the block: over the window rather than in
// its layout, so the block keeps its size and its place in the middle of the window at every
// size, down to the smallest, whatever the fonts make of its height.

#include "main_window.h"

#include "margin_text.h"
#include "take_window/play_meter.h"
#include "take_value/take_piece.h"
#include "take_value/take_stereo.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStatusTipEvent>

#include <algorithm>

namespace quorvane::panel {

namespace {

constexpr int status_pad = 8;  // between a status text and the window's edges

}  // namespace

void MainWindow::build_status_line() {
    status_line_ = new QLabel(this);
    status_line_->setObjectName(QStringLiteral("status_line"));
    next_seed_label_ = new QLabel(this);
    next_seed_label_->setObjectName(QStringLiteral("next_seed_label"));
    for (QLabel* label : {status_line_, next_seed_label_}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    show_next_seed();
}

// The menu bar in the top-left corner; the last report in the bottom-left corner and the next
// seed in the bottom-right one, each wrapped to the width of the margin beside the block, and
// each word that is wider still shortened, with the whole text in the label's tooltip.
void MainWindow::place_margin_widgets() {
    const int margin = std::max(0, (width() - centre_->sizeHint().width()) / 2);
    menu_bar_->setGeometry(QRect(QPoint(0, 0), menu_bar_->sizeHint()));
    const int text_width = std::max(1, margin - 2 * status_pad);
    const bool tip_shown = !status_tip_.isEmpty();
    const bool news_shown = !tip_shown && !sound_news_.isEmpty();
    struct MarginLabel {
        QLabel* label;
        const QString& whole;
        bool facts;
    };
    const MarginLabel labels[] = {
        {status_line_, tip_shown ? status_tip_ : news_shown ? sound_news_ : status_text_,
         !tip_shown && !news_shown && status_is_take_report_},
        {next_seed_label_, next_seed_text_, false},
    };
    for (const MarginLabel& m : labels) {
        const MarginText fitted =
            fit_margin_text(m.whole, m.label->fontMetrics(), text_width, m.facts);
        m.label->setText(fitted.text);
        m.label->setToolTip(fitted.shortened ? m.whole : QString());
        const int h = fitted.text.isEmpty() ? 0 : m.label->heightForWidth(text_width);
        const int x = m.label == status_line_ ? status_pad : width() - status_pad - text_width;
        m.label->setGeometry(x, height() - status_pad - h, text_width, h);
    }
    if (play_meter_ != nullptr)
        play_meter_->setGeometry(status_pad, menu_bar_->height() + status_pad, text_width,
                                 play_meter_->heightForWidth(text_width));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_margin_widgets();
}

bool MainWindow::event(QEvent* event) {
    // There is no status bar: a menu entry's status tip stands on the status line while the
    // pointer is on the entry, and the last report comes back after it.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip != status_tip_) {
            status_tip_ = tip;
            place_margin_widgets();
        }
        return true;
    }
    return QWidget::event(event);
}

void MainWindow::show_take_report(const QString& report) {
    // Wrapped between its facts where it can be: each ("32-bit float", "-15.8 LUFS") stays whole.
    status_text_ = report;
    status_is_take_report_ = true;
    sound_news_.clear();  // older than the take
    place_margin_widgets();
}

void MainWindow::show_status(const QString& text) {
    status_text_ = text;
    status_is_take_report_ = false;
    sound_news_.clear();
    place_margin_widgets();
}

void MainWindow::show_sound_news(const QString& news) {
    if (news == sound_news_) return;
    sound_news_ = news;
    place_margin_widgets();
}

void MainWindow::show_heard(const std::optional<HeardNow>& now) {
    const bool was_shown = play_meter_->isVisible();
    play_meter_->show_heard(now);
    if (play_meter_->isVisible() != was_shown) place_margin_widgets();
}

void MainWindow::show_next_seed() {
    const controls::PanelState& state = model_.state();
    next_seed_text_ = QStringLiteral("Next seed: %1%2").arg(
        QString::number(state.seed.next()),
        state.seed.kept() ? QStringLiteral(" (kept)") : QString());
    if (!state.ends.none())
        next_seed_text_ += QStringLiteral("\nEnds: %1").arg(
            QString::fromStdString(take_ends_text(state.ends)));
    if (stereo_channels(state.stereo_width) > 1) {
        QString words = QString::fromStdString(stereo_words(state.stereo_width));
        words[0] = words[0].toUpper();  // a line of its own, as "Ends: ..." is
        next_seed_text_ += QLatin1Char('\n') + words;
    }
    if (!state.piece.single())
        next_seed_text_ += QStringLiteral("\nPiece: %1").arg(
            QString::fromStdString(take_piece_text(state.piece)));
    const QSignalBlocker quiet(keep_seed_action_);
    keep_seed_action_->setChecked(state.seed.kept());
    place_margin_widgets();
}

}  // namespace quorvane::panel
