// The Take menu's Ends… and Stereo…: the next takes' fades, loop and stereo width, each change a
// step of the history.

#include "main_window.h"

#include "panel_history.h"
#include "base/error.h"
#include "dialogs/typed_ends.h"
#include "dialogs/typed_stereo.h"
#include "dialogs/user_dialogs.h"
#include "render/render_plan.h"
#include "take_value/take_stereo.h"

#include <optional>

namespace quorvane::panel {

void MainWindow::set_take_ends(const TakeEnds& ends) {
    if (ends == take_ends()) return;
    history_->record_load(QStringLiteral("change ends"), [&] {
        model_.set_ends(ends);
        show_next_seed();
    });
}

void MainWindow::ask_ends() {
    const auto text = [](double seconds) { return QString::fromStdString(end_seconds_text(seconds)); };
    // Checked against the patch as it stands; the render checks again, as the patch may change
    // meanwhile. A patch that cannot be rendered at all is left for the render to say.
    std::optional<TakeLength> take;
    try {
        const RenderPlan plan = plan_render(model_.take().params);
        take = TakeLength{plan.total_samples, plan.sr};
    } catch (const Error&) {
    }
    const TakeEnds& now = take_ends();
    const std::optional<TakeEnds> ends = dialogs_.ask_ends(
        this, {text(now.fade_in_seconds), text(now.fade_out_seconds), text(now.loop_seconds)},
        [take](const EndsTexts& typed) { return read_typed_ends(typed, take); });
    if (ends) set_take_ends(*ends);
}

void MainWindow::set_stereo_width(double width) {
    if (width == stereo_width()) return;
    history_->record_load(QStringLiteral("change stereo width"), [&] {
        model_.set_stereo_width(width);
        show_next_seed();
    });
}

void MainWindow::ask_stereo_width() {
    const std::optional<double> width = dialogs_.ask_stereo_width(
        this, QString::fromStdString(stereo_width_text(stereo_width())), read_typed_stereo_width);
    if (width) set_stereo_width(*width);
}

}  // namespace quorvane::panel
