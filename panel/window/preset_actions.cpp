// File > Presets and File > Save as Preset…: the shipped presets and the user's own.

#include "main_window.h"

#include "dialogs/user_dialogs.h"
#include "patchcard/card_format.h"
#include "patchcard/presets.h"
#include "patchcard/user_presets.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <exception>

namespace quorvane::panel {

namespace {

const QString preset_box_title = QStringLiteral("Preset");

QString title_of(const patchcard::Preset& preset) {
    return QString::fromStdString(patchcard::preset_title(preset.name));
}

// The user's presets folder, or nothing where there is none (no home).
std::filesystem::path users_folder() {
    // user_presets_folder() throws where there is no folder to name; the menu treats that as
    // having no presets of the user's rather than as an error.
    try {
        return patchcard::user_presets_folder();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Rebuilds the whole menu, shipped presets first, then the user's, then the hidden ones.
// save_as_preset() passes shipped_presets_folder_ itself as the argument, so the assignment below
// may be to itself, which leaves a path unchanged.
void MainWindow::fill_presets_menu(const std::filesystem::path& folder) {
    shipped_presets_folder_ = folder;
    presets_menu_->clear();
    // These two lists are refilled in step with the menu, and ask_piece() offers its parts from
    // them, so they must not keep entries from the last fill.
    listed_presets_.clear();
    listed_yours_.clear();
    patchcard::PresetLists presets;
    try {
        if (!folder.empty()) presets.shipped = patchcard::list_presets(folder);
    } catch (const std::exception&) {
        // A broken install: the menu says so instead of failing the window.
    }
    // A try of its own, so that a failure here leaves the shipped presets already read in place.
    try {
        const patchcard::PresetLists all = patchcard::list_all_presets({}, users_folder());
        // The user's presets are divided here by name: with a shipped "drone", the user's "drone"
        // goes to hidden and "hum" to yours. Where the shipped list is empty, nothing is hidden.
        for (const patchcard::Preset& preset : all.yours) {
            const bool shipped_name = std::any_of(
                presets.shipped.begin(), presets.shipped.end(),
                [&](const patchcard::Preset& p) { return p.name == preset.name; });
            (shipped_name ? presets.hidden : presets.yours).push_back(preset);
        }
    } catch (const std::exception&) {
        // A folder of the user's that cannot be read: the shipped presets all the same.
    }
    const auto add = [this](const patchcard::Preset& preset, const QString& title,
                            std::vector<ListedPreset>& listed) {
        const QString path = QString::fromStdString(preset.path.string());
        listed.push_back({title, path});
        // The step is named from the plain title, so the " (yours)" of a menu entry does not get
        // into it. Path and step are captured by value because the entry outlives the preset it
        // was made from.
        const QString step = QStringLiteral("load preset %1").arg(title_of(preset));
        QAction* entry = presets_menu_->addAction(title, this, [this, path, step] {
            load_file_as(path, step);
        });
        entry->setStatusTip(QStringLiteral("Loads the preset %1 as a card; the seed and the ends "
                                           "stay as they are.")
                                .arg(QString::fromStdString(preset.name)));
    };
    for (const patchcard::Preset& preset : presets.shipped)
        add(preset, title_of(preset), listed_presets_);
    if (!presets.yours.empty() || !presets.hidden.empty()) presets_menu_->addSeparator();
    for (const patchcard::Preset& preset : presets.yours)
        add(preset, title_of(preset) + QStringLiteral(" (yours)"), listed_yours_);
    // Hidden presets bypass add(): they get no load action and no place in listed_yours_, so
    // ask_piece() does not offer them either.
    for (const patchcard::Preset& preset : presets.hidden) {
        QAction* hidden = presets_menu_->addAction(
            title_of(preset) + QStringLiteral(" (yours, hidden by the shipped preset)"));
        hidden->setEnabled(false);
        hidden->setStatusTip(QStringLiteral("Your card %1 has a shipped preset's name, which loads "
                                            "the shipped one: rename the file to use yours.")
                                 .arg(QString::fromStdString(preset.path.string())));
    }
    if (presets.shipped.empty() && presets.yours.empty() && presets.hidden.empty()) {
        QAction* none = presets_menu_->addAction(QStringLiteral("(no presets found)"));
        none->setEnabled(false);
        none->setStatusTip(QStringLiteral("The program's presets folder could not be read."));
    }
}

// Asks for a name, checks it, saves the model's parameters under it and refills the menu. Whatever
// throws after the name is typed ends in one error box, and the name is not asked for again.
void MainWindow::save_as_preset() {
    sync_switches();
    // A name to start from: the output file's, where it makes one.
    QString suggested;
    // An output file "take.v2.wav" suggests the name made from "take.v2". Where user_preset_name()
    // throws, the suggestion stays empty and the dialog still opens.
    try {
        suggested = QString::fromStdString(patchcard::user_preset_name(
            QFileInfo(filename_entry_->text()).completeBaseName().toStdString()));
    } catch (const std::exception&) {
    }
    const std::optional<QString> typed = dialogs_.ask_preset_name(this, suggested);
    if (!typed) return;
    const auto refuse = [this](const std::exception& e) {
        dialogs_.show_error(this, preset_box_title,
                            QStringLiteral("Could not save the preset.\n\n") +
                                QString::fromUtf8(e.what()));
    };
    try {
        // The name this returns, not the raw text typed, is the one compared, saved and shown.
        const std::string name = patchcard::user_preset_name(typed->toStdString());
        // Called directly rather than through users_folder(): here a missing folder has to reach
        // the user as an error, not pass as an empty path.
        const std::filesystem::path folder = patchcard::user_presets_folder();
        std::vector<patchcard::Preset> shipped;
        // An unreadable shipped folder does not stop the save; the list stays empty, and no name
        // then counts as shipped.
        try {
            if (!shipped_presets_folder_.empty())
                shipped = patchcard::list_presets(shipped_presets_folder_);
        } catch (const std::exception&) {
        }
        const QString qname = QString::fromStdString(name);
        const patchcard::PresetLists yours = patchcard::list_all_presets({}, folder);
        const bool replacing = std::any_of(yours.yours.begin(), yours.yours.end(),
                                           [&](const patchcard::Preset& p) { return p.name == name; });
        const bool shipped_name = std::any_of(shipped.begin(), shipped.end(),
                                              [&](const patchcard::Preset& p) { return p.name == name; });
        // Asks only where a preset of the user's own would be replaced. A name that is also a
        // shipped one skips the question and is left to save_user_preset(), which gets the shipped
        // list.
        if (replacing && !shipped_name &&
            !dialogs_.confirm(this, preset_box_title,
                              QStringLiteral("You have a preset called %1. Replace it?").arg(qname)))
            return;
        patchcard::save_user_preset(model_.params(), name, folder, shipped);
        // Refilled before the message, which tells the user that the menu lists the new preset.
        fill_presets_menu(shipped_presets_folder_);
        dialogs_.show_information(
            this, preset_box_title,
            QStringLiteral("Saved as your preset %1: File > Presets lists it, and quorvane-render "
                           "--preset %1 loads it.")
                .arg(qname));
    } catch (const std::exception& e) {
        refuse(e);
    }
}

}  // namespace quorvane::panel
