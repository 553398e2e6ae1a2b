#pragma once

#include "controls/control_table.h"
#include "controls/panel_model.h"
#include "controls/seed_choice.h"
#include "knobs/knob_registry.h"
#include "params/param_set.h"
#include "render_job/render_runner.h"
#include "take_window/heard_level.h"
#include "take_value/take.h"
#include "take_value/take_ends.h"

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QVBoxLayout;

namespace quorvane::panel {

class CaptionedFrame;
class KnobBase;
class HelpWindow;
class PanelHistory;
class PlayMeter;
class SwitchVariable;
class TakeAudition;
class UserDialogs;

// The program's one window. Its model holds all the panel's state: the parameter set, which every
// knob's value reaches as the knob shows it and the switches only through sync_switches, the
// switches' texts, the seed, the ends, the stereo width and the piece. Its parts are
// found from outside as a user finds them: the menus by their titles, the controls by their
// captions; the switch variables (by their names in the control table) and the other parts by
// object name: centre, filename_entry, render_button, save_card_button, load_card_button,
// status_line, next_seed_label and play_meter.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr int start_width = 1200;
    static constexpr int start_height = 720;
    static constexpr int min_width = 1100;
    static constexpr int min_height = 680;

    // Shows the window at its size, or where the screen's available area cannot hold that with
    // the window's frame (a small screen), as large as it can, down to the minimum size. The
    // frame is guessed until the window manager has put one around the window, then taken as it
    // is.
    void show_on_screen();
    // Sizes the window for a screen whose available area is `available`, with `frame` around it,
    // and keeps a shown window's frame inside that area.
    void fit_to(QRect available, QMargins frame);

    // Copies the five switch variables into their keys of the parameter set.
    void sync_switches();
    // The render button's action: starts the render and returns; render_ended() follows.
    void on_render();
    bool rendering() const { return render_runner_->running(); }
    // Loads a patch card, or the patch and seed a rendered take records, from a file, reporting
    // the outcome as the load button does.
    void load_patch_card_file(const QString& path);
    // Lists the presets in `folder` in File > Presets (the program's own at start-up), then the
    // user's own (patchcard/user_presets.h), each marked "(yours)"; a user's card that a shipped
    // preset's name hides is a disabled entry that says so. With no preset at all (a folder that
    // cannot be read) one disabled entry says so.
    void fill_presets_menu(const std::filesystem::path& folder);

    // The seed the next render (and audition) takes; see controls::SeedChoice.
    std::uint64_t next_seed() const { return model_.state().seed.next(); }
    bool seed_kept() const { return model_.state().seed.kept(); }
    // The take's fades and loop for the next renders ("Ends…"; a loaded take sets them to its own).
    const TakeEnds& take_ends() const { return model_.state().ends; }
    // The stereo width for the next renders, in per cent ("Stereo…"; 0: mono; a loaded take sets
    // it to its own).
    double stereo_width() const { return model_.state().stereo_width; }
    // The takes the next renders join after the first ("Piece…"; one take by default).
    const TakePiece& piece() const { return model_.state().piece; }

    const ParamSet& params() const { return model_.params(); }

signals:
    // A render started by on_render has ended and been reported.
    void render_ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build_heading(QGridLayout& grid);
    void build_filename_frame(QGridLayout& grid);
    void build_groups(QGridLayout& grid);
    void build_controls();
    void add_knob(const controls::ControlInfo& control);
    void add_discrete_knob(const controls::ControlInfo& control);
    void place_knob(const controls::ControlInfo& control, KnobBase* knob);
    void add_switch(const controls::ControlInfo& control);
    void build_patch_card_buttons();
    void build_render_button(QGridLayout& groups_grid);
    void build_menus();
    void render_finished(const RenderOutcome& outcome);
    // The model takes every control's value as the control shows it.
    void follow_controls();
    void build_status_line();
    void place_margin_widgets();
    // Puts a take's facts on the status line, each kept on one line where it fits.
    void show_take_report(const QString& report);
    // Puts another report (of a render) on the status line, as it is.
    void show_status(const QString& text);
    // News of the sound, on the status line while it holds (until an empty text says it no
    // longer does, or a render's report comes after it); the last report comes back then.
    void show_sound_news(const QString& news);
    // The margin's meter of the take playing: shown while one plays, under the menu bar.
    void show_heard(const std::optional<HeardNow>& now);
    void show_next_seed();

    // File > Save as Preset…: the patch as a card in the user's presets folder, under a name the
    // user types (as the presets are named); a shipped preset's name and a name that is no
    // preset's are refused, and replacing one of the user's asks first.
    void save_as_preset();
    // The patch card buttons' actions.
    void save_patch_card();
    void load_patch_card();
    // Loads as load_patch_card_file does, as the history's step named `step` ("load preset
    // Crushed").
    void load_file_as(const QString& path, const QString& step);
    // The Take menu's actions.
    void set_seed_kept(bool kept);
    void keep_seed(std::uint64_t seed);  // as "Set Seed..." does with a typed seed
    void ask_seed();  // "Set Seed..."
    void new_seed();  // "New Seed"
    // "Ends…": the take's fades and loop for the next renders, undoable.
    void ask_ends();
    void set_take_ends(const TakeEnds& ends);
    // "Stereo…": the stereo width for the next renders, undoable.
    void ask_stereo_width();
    void set_stereo_width(double width);
    // "Piece…": the takes joined after the first for the next renders, undoable.
    void ask_piece();
    void set_piece(const TakePiece& piece, const std::vector<std::string>& names);
    void show_about();
    // Help > Quorvane Help (F1): the help window, made the first time.
    void show_help();

    // Runs a change of a copy of the seed choice, takes it and records it for undo.
    template <typename Change>
    void change_seed(Change change);
    // What undo puts back: the whole panel's state, or the seed alone.
    void set_panel_state(const controls::PanelState& state);
    void set_seed_choice(const controls::SeedChoice& seed);
    // Shows the model's parameter set on every knob and its switch texts on the switches, as a
    // load does.
    void show_patch();

    UserDialogs& dialogs_;
    PanelHistory* history_ = nullptr;
    controls::PanelModel model_;
    KnobRegistry knob_widgets_;
    std::array<SwitchVariable*, controls::switch_count> switch_vars_{};
    std::array<CaptionedFrame*, controls::GROUPS.size()> group_frames_{};
    std::array<QVBoxLayout*, controls::GROUPS.size()> group_columns_{};
    QWidget* outer_ = nullptr;
    QWidget* centre_ = nullptr;
    QWidget* groups_ = nullptr;
    QLineEdit* filename_entry_ = nullptr;
    QMenuBar* menu_bar_ = nullptr;
    QMenu* take_menu_ = nullptr;
    QMenu* presets_menu_ = nullptr;
    std::filesystem::path shipped_presets_folder_;  // what File > Presets lists first
    // What File > Presets lists, each by its title and file, for "Piece…" to offer as well.
    struct ListedPreset {
        QString title;
        QString path;
    };
    std::vector<ListedPreset> listed_presets_;
    std::vector<ListedPreset> listed_yours_;
    QAction* keep_seed_action_ = nullptr;
    QAction* flac_action_ = nullptr;  // checked: a name without an extension gets ".flac"
    QLabel* status_line_ = nullptr;
    QLabel* next_seed_label_ = nullptr;
    QString status_text_;  // the last report, whole
    QString sound_news_;   // news of the sound that still holds, shown instead of that report
    bool status_is_take_report_ = false;
    QString status_tip_;  // a menu entry's status tip, shown instead while it is pointed at
    QString next_seed_text_;
    RenderRunner* render_runner_ = nullptr;
    std::string render_path_;
    bool close_after_render_ = false;
    bool fit_when_framed_ = false;  // show_on_screen guessed the frame; the real one is to come
    QWidget* render_button_ = nullptr;
    TakeAudition* audition_ = nullptr;
    PlayMeter* play_meter_ = nullptr;
    HelpWindow* help_window_ = nullptr;
};

}  // namespace quorvane::panel
