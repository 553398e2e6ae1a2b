#include "take_audition.h"

#include "take_view.h"

#include "look/window_places.h"
#include "base/error.h"
#include "prepare/take_plan.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QWindow>
#include <QVBoxLayout>

namespace quorvane::panel {
namespace {

// Playhead and picture, about 30 times a second, while they move.
constexpr int tick_ms = 33;
// The margin's meter, 20 times a second while a take plays.
constexpr int meter_tick_ms = 50;
// The take window's least size in its compact form, without its frame.
constexpr QSize compact_take_window(220, 240);

}  // namespace

TakeAudition::TakeAudition(QWidget& window, AuditionPanel panel, QMenu& menu)
    : QObject(&window), panel_(std::move(panel)) {
    menu.addSeparator();
    menu.setToolTipsVisible(true);  // a disabled Play says why
    play_ = menu.addAction(QStringLiteral("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P), this,
                           &TakeAudition::toggle_play);
    // Also from the take window.
    play_->setShortcutContext(Qt::ApplicationShortcut);
    repeat_loop_ = menu.addAction(QStringLiteral("&Repeat Loop"));
    repeat_loop_->setCheckable(true);
    const QString repeat_tip = QStringLiteral(
        "A take with a loop plays its loop again and again, seamlessly, until stopped, so that "
        "the seam can be heard before rendering. A render writes the take once all the same.");
    repeat_loop_->setStatusTip(repeat_tip);
    repeat_loop_->setToolTip(repeat_tip);
    connect(repeat_loop_, &QAction::toggled, this,
            [this](bool on) { player_.set_repeat_loop(on); });
    show_window_ = menu.addAction(QStringLiteral("Take &View"));
    show_window_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    show_window_->setCheckable(true);
    show_window_->setStatusTip(QStringLiteral(
        "Shows or hides the take's waveform and pitch; a click there plays from that moment."));
    // Also from the take window, so that the keys that showed it hide it again.
    show_window_->setShortcutContext(Qt::ApplicationShortcut);
    connect(show_window_, &QAction::toggled, this, &TakeAudition::show_take_window);

    // A window of its own, so that the block keeps its size in the main window; a tool window of
    // it, so that it stays above the panel instead of being buried by a click on a knob.
    take_window_ = new QWidget(&window, Qt::Tool);
    take_window_->setWindowTitle(QStringLiteral("The Quorvane: Take"));
    take_window_->resize(900, 360);
    auto* column = new QVBoxLayout(take_window_);
    caption_ = new QLabel(take_window_);
    caption_->setWordWrap(true);  // the compact form is narrow
    view_ = new TakeView(picture_, take_window_);
    view_->set_empty_text(QStringLiteral("Render a take, or play one (Ctrl+P)"));
    column->addWidget(caption_);
    column->addWidget(view_, 1);
    connect(view_, &TakeView::play_from, this, &TakeAudition::play_from);
    take_window_->installEventFilter(this);  // its showing and hiding

    connect(&player_, &audition::AuditionPlayer::take_changed, this, [this] {
        const auto& take = player_.take();
        if (!take) return;
        // The take the picture shows already (a click on it plays it) keeps its picture.
        if (shown_ && *shown_ == player_.take_value() &&
            picture_.snapshot().total_samples == take->total_samples())
            return;
        shown_ = player_.take_value();
        picture_.show_take(*take);
        view_->set_take_starts(take->take_starts());
        show_motion();
    });
    connect(&player_, &audition::AuditionPlayer::finished, this, [this](const QString& error) {
        last_error_ = error;
        if (const std::optional<double> at = player_.lost_output_at()) remember_where(*at);
        sent_.reset();
        // At the take's end, what was said of its playing ("playing on from ...") is over.
        if (!error.isEmpty())
            report(sound_stopped_text());
        else if (unavailable_.isEmpty())
            clear_news();
        show_state();
    });
    connect(&player_, &audition::AuditionPlayer::change_failed, this,
            [this](const QString& error) { last_error_ = error; });
    connect(&player_, &audition::AuditionPlayer::output_changed, this, &TakeAudition::check_output);
    connect(&tick_, &QTimer::timeout, this, &TakeAudition::tick);
    tick_.setInterval(tick_ms);
    connect(&meter_tick_, &QTimer::timeout, this, &TakeAudition::meter_tick);
    meter_tick_.setInterval(meter_tick_ms);
    check_output();
}

TakeAudition::~TakeAudition() = default;

bool TakeAudition::eventFilter(QObject* watched, QEvent* event) {
    // Minimizing the window hides it too (a spontaneous hide event), and restoring shows it.
    if (watched == take_window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        window_shown_ = event->type() == QEvent::Show;
        const QSignalBlocker quiet(show_window_);
        show_window_->setChecked(window_shown_);
        tick();  // what moved while it was hidden is drawn at once
    }
    return QObject::eventFilter(watched, event);
}

void TakeAudition::show_take_window(bool shown) {
    if (!shown) {
        take_window_->hide();
        return;
    }
    if (!window_placed_) place_take_window();
    take_window_->show();
    take_window_->raise();
    take_window_->activateWindow();
}

void TakeAudition::place_take_window() {
    window_placed_ = true;
    const QWidget& main = *take_window_->parentWidget()->window();
    // The take window gets the main window's frame (the same window manager draws both).
    const QMargins frame =
        main.windowHandle() != nullptr ? main.windowHandle()->frameMargins() : QMargins();
    const QRect clear = panel_.keep_clear ? panel_.keep_clear() : QRect();
    const QRect block = panel_.block ? panel_.block() : clear;
    const QRect framed = panel::place_take_window(
        main.frameGeometry(), take_window_->size().grownBy(frame),
        compact_take_window.grownBy(frame), main.screen()->availableGeometry(), block, clear);
    const QRect inner = framed.marginsRemoved(frame);
    take_window_->setGeometry(QRect(
        inner.topLeft(), inner.size().expandedTo(take_window_->minimumSizeHint())));
}

void TakeAudition::take_changed(const Take& take) {
    panel_take_ = take;
    // Sent once the event that made the change is handled: the thirteen knobs and five switches
    // of a card load make one change, not eighteen.
    if (!player_.active() || change_waiting_) return;
    change_waiting_ = true;
    QMetaObject::invokeMethod(this, &TakeAudition::send_change, Qt::QueuedConnection);
}

void TakeAudition::send_change() {
    change_waiting_ = false;
    if (!player_.active() || !sent_ || !following_panel_) return;
    if (panel_take_ == *sent_) return;  // changed and changed back
    sent_ = panel_take_;
    player_.change(*sent_);  // crossfaded in
    ++changes_sent_;
}

void TakeAudition::check_output() {
    const bool was_off = !unavailable_.isEmpty();
    const bool was_known = output_known_;
    unavailable_ = player_.output_unavailable();
    output_known_ = player_.output_known();
    if (!unavailable_.isEmpty()) {
        // The server's loss may be seen before the playing stream fails with it: the sound
        // stopped all the same, and the status line says so. (A take started before the first
        // answer, which said there is no server, just stops: Play is off, and says why.)
        if (player_.active() && was_known) {
            last_error_ = QStringLiteral("the sound server went away");
            remember_where(player_.heard_seconds().value_or(played_from_));
            report(sound_stopped_text());
        }
        halt();
    } else if (was_off) {
        last_error_.clear();
        if (resume_)
            carry_on();
        else
            report(QStringLiteral("Sound is back: Play works again."));
    }
    show_state();
}

void TakeAudition::remember_where(double seconds) {
    if (!sent_) return;
    resume_ = Resume{*sent_, seconds, following_panel_};
}

QString TakeAudition::sound_stopped_text() const {
    QString text = QStringLiteral("Sound stopped: %1.").arg(last_error_);
    if (resume_) text += QStringLiteral(" Play carries on by itself when the sound server is back.");
    return text;
}

void TakeAudition::carry_on() {
    Resume from = std::move(*resume_);
    resume_.reset();
    // The take the panel shows now: it may have been changed meanwhile.
    if (from.follow_panel) from.take = panel_take_;
    play(std::move(from.take), from.seconds, from.follow_panel, true);
    report(QStringLiteral("Sound is back: playing on from %1.").arg(clock_text(from.seconds)));
}

void TakeAudition::report(const QString& text) {
    if (text == reported_) return;
    reported_ = text;
    panel_.report_sound(text);
}

void TakeAudition::toggle_play() {
    if (player_.active() || waiting_for_sound())
        stop();
    else
        play(panel_take_, 0, true);
}

void TakeAudition::play_from(double seconds) {
    // The take the picture shows, which need not be the panel's next one.
    if (shown_)
        play(*shown_, seconds, false);
    else
        play(panel_take_, seconds, true);
}

void TakeAudition::play(Take take, double seconds, bool follow_panel, bool resuming) {
    if (!unavailable_.isEmpty()) return;
    resume_.reset();  // the user chose what plays now
    last_error_.clear();
    if (!resuming) clear_news();  // "Sound is back", "Sound stopped": news no more
    sent_ = std::move(take);
    following_panel_ = follow_panel;
    played_from_ = seconds;
    if (resuming)
        player_.resume(*sent_, seconds);
    else
        player_.play(*sent_, seconds);
    show_state();
}

void TakeAudition::stop() {
    // Also a take waiting for the sound server to come back: it will not carry on, and what was
    // said of it no longer holds (without a server, Play is off and says why).
    resume_.reset();
    last_error_.clear();
    halt();
    if (unavailable_.isEmpty()) clear_news();
}

void TakeAudition::halt() {
    player_.stop();
    sent_.reset();
    show_state();
}

TakeSink& TakeAudition::begin_render(const Take& take) {
    stop();
    shown_ = take;
    // Where a piece's takes begin follows from its plan alone, whatever its seed.
    Take planned = take;
    planned.seed = planned.seed.value_or(0);
    try {
        view_->set_take_starts(take_starts(plan_take(planned)));
    } catch (const Error&) {
        view_->set_take_starts({});  // the render says what is wrong with it
    }
    show_motion();
    return picture_.render_sink();
}

void TakeAudition::end_render() {
    show_motion();  // the pitch is still to come
}

void TakeAudition::close() {
    stop();
    take_window_->close();
}

void TakeAudition::tick() {
    show_motion();
    if (player_.active()) show_caption();  // its clock
}

void TakeAudition::meter_tick() {
    const std::shared_ptr<const PreparedTake> take = player_.take();
    const std::optional<double> at = player_.heard_seconds();
    if (!player_.active() || !take || !at) return;
    const double rate = static_cast<double>(take->sample_rate());
    emit heard(HeardNow{*at, static_cast<double>(take->total_samples()) / rate,
                        level_.at(take, *at)});
}

void TakeAudition::show_motion() {
    view_->refresh();
    view_->set_playhead(player_.active() ? player_.heard_seconds() : std::nullopt);
    // Nothing is drawn, and nothing wakes the panel, while nothing in the take window moves.
    const bool moving = window_shown_ && (player_.active() || view_->filling());
    if (!moving)
        tick_.stop();
    else if (!tick_.isActive())
        tick_.start();
}

void TakeAudition::show_state() {
    // Stop is always there while it plays; Play only when there is something to play on, or may
    // be: until the sound server's first answer (which comes within moments, and which a take
    // waits for) Play is on, as for a server that is there.
    // A take waiting for the sound server to come back can be stopped: Stop cancels the wait.
    const bool stoppable = player_.active() || waiting_for_sound();
    play_->setEnabled(stoppable || unavailable_.isEmpty());
    play_->setText(stoppable ? QStringLiteral("&Stop") : QStringLiteral("&Play"));
    const QString why = waiting_for_sound()
                            ? QStringLiteral("The take carries on by itself when the sound server "
                                             "is back; Stop cancels that.")
                            : unavailable_;
    play_->setToolTip(why);
    play_->setStatusTip(!why.isEmpty() ? why
                        : stoppable
                            ? QStringLiteral("Stops the take playing.")
                            : QStringLiteral("Plays the patch as the panel shows it, with the next "
                                             "seed; a change is heard at once."));
    if (player_.active()) {
        if (!meter_tick_.isActive()) meter_tick_.start();
    } else if (meter_tick_.isActive()) {
        meter_tick_.stop();
        level_.reset();
        emit heard(std::nullopt);
    }
    show_caption();
    show_motion();
}

void TakeAudition::show_caption() {
    QString text;
    if (!unavailable_.isEmpty()) {
        text = QStringLiteral("Play is off: %1").arg(unavailable_);
        if (last_error_.isEmpty()) report(text);
        if (waiting_for_sound())
            text += QStringLiteral(". The take carries on from %1 when the sound server is back; "
                                   "Ctrl+P stops it.")
                        .arg(clock_text(resume_->seconds));
    } else if (player_.active()) {
        const std::optional<double> at = player_.heard_seconds();
        const std::uint64_t seed = sent_ ? sent_->seed.value_or(0) : 0;
        const std::shared_ptr<const PreparedTake> take = player_.take();
        const QString length =
            take ? QStringLiteral("\u00A0/\u00A0") +
                       clock_text(static_cast<double>(take->total_samples()) /
                                  static_cast<double>(take->sample_rate()))
                 : QString();  // no-break spaces: the times stay together
        text = at ? QStringLiteral("Playing seed %1: %2%3").arg(seed).arg(clock_text(*at), length)
                  : QStringLiteral("Starting seed %1...").arg(seed);
        if (!last_error_.isEmpty()) text += QStringLiteral(" (the last change failed: %1)").arg(last_error_);
    } else if (!last_error_.isEmpty()) {
        text = QStringLiteral("Could not play: %1").arg(last_error_);
    } else {
        text = QStringLiteral("Click the picture to play from there; Ctrl+P plays and stops.");
    }
    caption_->setText(text);
}

}  // namespace quorvane::panel
