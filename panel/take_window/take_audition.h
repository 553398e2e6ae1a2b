#pragma once

#include "analysis/take_picture.h"
#include "audition/audition_player.h"
#include "heard_level.h"
#include "take_value/take.h"

#include <QObject>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class QAction;
class QEvent;
class QLabel;
class QMenu;
class QWidget;

namespace quorvane::panel {

class TakeView;

// What the audition needs of the panel it serves, beside its take (take_changed).
struct AuditionPanel {
    // Tells the user in the panel's status line why the sound stopped or Play is off, and when
    // Play works again; an empty text when what was said no longer holds.
    std::function<void(const QString&)> report_sound;
    // The part of the main window the take window must not cover (its render button), in screen
    // coordinates.
    std::function<QRect()> keep_clear;
    // The main window's block of controls (heading, file name, knobs, render button), in screen
    // coordinates: on a screen too small to show the take window beside the main window, it
    // stands in its compact form beside the block.
    std::function<QRect()> block;
};

// Audition in the panel: the Play/Stop, Repeat Loop and Take View actions, the player that plays
// the panel's take (the patch it shows with its next seed, its ends and width, following every new
// one while it plays), and the take window with the picture of the take (the one playing, or the
// one last rendered); a click on the picture plays that take, its own patch and seed.
class TakeAudition : public QObject {
    Q_OBJECT
public:
    // The actions go into `menu`; the take window belongs to `window`.
    TakeAudition(QWidget& window, AuditionPanel panel, QMenu& menu);
    ~TakeAudition() override;

    QAction* play_action() const { return play_; }
    // "Repeat Loop": while checked, a take with a loop played here repeats it until stopped.
    QAction* repeat_loop_action() const { return repeat_loop_; }
    QAction* take_window_action() const { return show_window_; }
    QWidget* take_window() const { return take_window_; }
    TakeView* take_view() const { return view_; }
    QLabel* take_caption() const { return caption_; }
    const audition::AuditionPlayer& player() const { return player_; }
    const TakePicture& picture() const { return picture_; }

    void toggle_play();
    void play_from(double seconds);
    void stop();
    // A render starts: the audition stops, and the picture follows the render as one of its sinks
    // (fed from the render's thread); a click on it then plays that take.
    TakeSink& begin_render(const Take& take);
    // The render has ended: the picture may still be filling in (its pitch curve).
    void end_render();
    // The main window closes: the sound stops and the take window goes with it.
    void close();

    // The panel's take, the one a render would make now: told by the window's model at the start
    // and whenever a control, the seed, the ends or the width make another. While it plays, the
    // newest is sent to the player once the event that made it is handled.
    void take_changed(const Take& take);
    // How many changes of the patch or seed were sent to the player while it played.
    std::uint64_t changes_sent() const { return changes_sent_; }
    // Whether the take window is being redrawn as its picture moves: only while the window is
    // shown and a take plays or its picture is still being made.
    bool ticking() const { return tick_.isActive(); }
    // Whether a take that the sound server's loss stopped waits to carry on once it is back;
    // Stop cancels that.
    bool waiting_for_sound() const { return resume_.has_value() && !player_.active(); }

signals:
    // Where the take playing is heard, its length and how loud it is there, a few times a second
    // while it plays; nothing once it has stopped.
    void heard(const std::optional<HeardNow>& now);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void play(Take take, double seconds, bool follow_panel, bool resuming = false);
    // Stops the sound, as stop() does, but keeps what is to carry on once the server is back.
    void halt();
    // The sound server went away while a take played: it is to carry on from `seconds` into it.
    void remember_where(double seconds);
    // Plays on where the sound stopped, faded in, and says so.
    void carry_on();
    QString sound_stopped_text() const;
    void send_change();
    void tick();
    void meter_tick();
    void show_motion();
    void show_state();
    void show_caption();
    void check_output();
    void report(const QString& text);
    // What was said of the sound no longer holds.
    void clear_news() { report(QString()); }
    // The first time it shows: beside or below the main window where the screen has room,
    // otherwise, smaller, beside the block, and never over the part to keep clear.
    void place_take_window();
    // Take View (Ctrl+T), checked while the take window is shown: shows or hides it.
    void show_take_window(bool shown);

    AuditionPanel panel_;
    Take panel_take_;  // the newest take_changed gave
    audition::AuditionPlayer player_;
    TakePicture picture_;
    QWidget* take_window_ = nullptr;
    TakeView* view_ = nullptr;
    QLabel* caption_ = nullptr;
    QAction* play_ = nullptr;
    QAction* repeat_loop_ = nullptr;
    QAction* show_window_ = nullptr;
    QTimer tick_;
    QTimer meter_tick_;  // the margin's meter, while a take plays
    HeardLevel level_;
    QString unavailable_;  // why there is nothing to play on; empty when there is, or may be
    bool output_known_ = false;  // whether the sound server has answered yet
    bool window_shown_ = false;  // the take window, neither hidden nor minimized
    bool window_placed_ = false;
    QString last_error_;
    QString reported_;  // the last thing said in the panel's status line
    std::optional<Take> sent_;  // what the player plays now
    // The take the picture shows, when one is shown: a click plays it.
    std::optional<Take> shown_;
    bool following_panel_ = true;  // false while a take from the picture plays
    double played_from_ = 0;        // where the take playing now was started
    // What played when the sound server went away, to carry on with once it is back; nothing
    // once the user plays or stops anything meanwhile.
    struct Resume {
        Take take;
        double seconds = 0;
        bool follow_panel = true;
    };
    std::optional<Resume> resume_;
    bool change_waiting_ = false;
    std::uint64_t changes_sent_ = 0;
};

}  // namespace quorvane::panel
