/*
 * Declares the panel's top-level window, where the control table, the knob registry, the parameter
 * set and the render runner meet. Private build steps are split by area of the window, and the
 * widgets they concern are held as plain pointers that start null. The const accessors return
 * those pointers as they stand, so a caller gets a widget only after the code that sets it has
 * run. Switch changes reach the parameter set by a separate copying step, so that step has to come
 * before a read of the set that must match the switches on show.
 */
#pragma once

#include "controls/control_table.h"
#include "knob_registry.h"
#include "params/param_set.h"
#include "render_runner.h"

#include <QWidget>

#include <array>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quorvane::panel {

class CaptionedFrame;
class SwitchVariable;
class UserDialogs;

// The program's one window. It owns the parameter set, the only mutable state of the panel; the
// knobs write into it on every change, the switches only through sync_switches.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The dialogs are held by reference, so they must outlive the window; main declares them
    // first, which destroys them last.
    explicit MainWindow(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr int start_width = 1200;
    static constexpr int start_height = 720;
    static constexpr int min_width = 1100;
    static constexpr int min_height = 680;

    // Copies the five switch variables into their keys of the parameter set.
    void sync_switches();
    // The render button's action.
    void on_render();
    // The patch card buttons' actions.
    void save_patch_card();
    void load_patch_card();

    // Returns the live set, not a snapshot: a caller that needs the values of one moment must copy
    // it.
    const ParamSet& params() const { return params_; }
    const KnobRegistry& knob_widgets() const { return knob_widgets_; }
    // Const applies to the stored pointer, not to what it points at, so even a const window hands
    // out a switch that can be changed.
    SwitchVariable& switch_variable(PatchKey key) const;
    CaptionedFrame* group_frame(controls::Group group) const;
    QLineEdit* filename_entry() const { return filename_entry_; }
    QPushButton* render_button() const { return render_button_; }
    QPushButton* save_card_button() const { return save_card_button_; }
    QPushButton* load_card_button() const { return load_card_button_; }
    QWidget* centre() const { return centre_; }
    QWidget* render_holder() const { return render_holder_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_heading(QGridLayout& grid);
    void build_filename_frame(QGridLayout& grid);
    void build_groups(QGridLayout& grid);
    void build_controls();
    void add_knob(const controls::ControlInfo& control);
    void add_discrete_knob(const controls::ControlInfo& control);
    void add_switch(const controls::ControlInfo& control);
    void build_patch_card_buttons();
    void build_render_button(QGridLayout& groups_grid);

    UserDialogs& dialogs_;
    ParamSet params_;
    KnobRegistry knob_widgets_;
    std::array<SwitchVariable*, controls::switch_count> switch_vars_{};
    // One slot for each entry of GROUPS, here and in the columns below, so both arrays change size
    // with that table.
    std::array<CaptionedFrame*, controls::GROUPS.size()> group_frames_{};
    std::array<QVBoxLayout*, controls::GROUPS.size()> group_columns_{};
    QWidget* outer_ = nullptr;
    QWidget* centre_ = nullptr;
    QWidget* groups_ = nullptr;
    QWidget* render_holder_ = nullptr;
    QLineEdit* filename_entry_ = nullptr;
    QPushButton* render_button_ = nullptr;
    QPushButton* save_card_button_ = nullptr;
    QPushButton* load_card_button_ = nullptr;
    RenderRunner render_runner_;
    bool close_after_render_ = false;
};

}  // namespace quorvane::panel
