// The Take menu's seed actions, Keep Seed, Set Seed… and New Seed, each a step of the history; and
// the seed as undo or a render puts it.

#include "main_window.h"

#include "panel_history.h"
#include "dialogs/user_dialogs.h"

#include <optional>

namespace quorvane::panel {

template <typename Change>
void MainWindow::change_seed(Change change) {
    const controls::SeedChoice before = model_.state().seed;
    controls::SeedChoice after = before;
    change(after);
    set_seed_choice(after);
    history_->seed_changed(before, after);
}

void MainWindow::set_seed_choice(const controls::SeedChoice& seed) {
    model_.set_seed(seed);
    show_next_seed();
}

void MainWindow::set_seed_kept(bool kept) {
    change_seed([&](controls::SeedChoice& seed) { seed.set_kept(kept); });
}

void MainWindow::ask_seed() {
    const std::optional<QString> typed = dialogs_.ask_seed(this, QString::number(next_seed()));
    if (!typed) return;
    const std::optional<std::uint64_t> seed =
        controls::seed_from_text(typed->trimmed().toStdString());
    if (!seed) {
        dialogs_.show_error(
            this, QStringLiteral("Error"),
            QStringLiteral("A seed is a whole number from 0 to 18446744073709551615, not \"%1\".")
                .arg(*typed));
        return;
    }
    keep_seed(*seed);
}

void MainWindow::keep_seed(std::uint64_t seed) {
    change_seed([&](controls::SeedChoice& choice) { choice.choose(seed); });
}

void MainWindow::new_seed() {
    change_seed([](controls::SeedChoice& seed) { seed.renew(); });
}

}  // namespace quorvane::panel
