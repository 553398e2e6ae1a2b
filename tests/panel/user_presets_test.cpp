// File > Save as Preset… and the user's presets in File > Presets.

#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"
#include "work_folder.h"

#include "patchcard/card_writer.h"
#include "patchcard/presets.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <filesystem>
#include <memory>

namespace quorvane::panel::testing {

class UserPresetsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void save_as_preset_lists_it_after_the_shipped_ones();
    void hostile_and_shipped_names_are_refused_data();
    void hostile_and_shipped_names_are_refused();
    void replacing_a_preset_asks_first();
    void a_card_under_a_shipped_name_is_shown_hidden();

private:
    // The user's presets folder of this test, and a preset's card in it.
    std::filesystem::path folder() const {
        return std::filesystem::path(work_.path().toStdString()) / "data" / "quorvane" / "presets";
    }
    std::filesystem::path card(const char* name) const {
        return folder() / (std::string(name) + ".patchcard.json");
    }
    QStringList entries() const;

    WorkFolder work_;
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
    QByteArray data_home_;
};

namespace {

std::string bytes_of(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

}  // namespace

void UserPresetsTest::init() {
    QVERIFY(work_.enter());
    data_home_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(work_.path()).filePath(QStringLiteral("data"))));
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
    window_->fill_presets_menu(BUILD_PRESETS_DIR);
}

void UserPresetsTest::cleanup() {
    window_.reset();
    qputenv("XDG_DATA_HOME", data_home_);
    work_.leave();
}

// The entries of File > Presets as shown, a separator as "--", disabled ones in brackets.
QStringList UserPresetsTest::entries() const {
    QStringList out;
    for (const QAction* a : presets_menu(*window_)->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("--");
        else
            out << (a->isEnabled() ? a->text() : QLatin1Char('[') + a->text() + QLatin1Char(']'));
    }
    return out;
}

// Saved under a typed name, the patch is an ordinary card in the user's folder (made on the way),
// listed after a separator below the shipped presets, marked as the user's, and loaded from there
// as one undoable step named by its title.
void UserPresetsTest::save_as_preset_lists_it_after_the_shipped_ones() {
    MainWindow& w = *window_;
    QStringList shipped;
    for (const patchcard::Preset& p : patchcard::list_presets(BUILD_PRESETS_DIR))
        shipped << QString::fromStdString(patchcard::preset_title(p.name));
    QCOMPARE(entries(), shipped);
    QVERIFY(!std::filesystem::exists(folder()));

    type_into(rotary(w, PatchKey::base_frequency), QStringLiteral("110"));
    QVERIFY(choose(w, QStringLiteral("tape speed"), QStringLiteral("HALF")));
    filename_entry(w)->setText(QStringLiteral("Slow Hum.wav"));
    dialogs_.preset_name_answers.push_back(QStringLiteral("My Drone"));
    menu_action(w, "File", "Save as Preset")->trigger();
    QCOMPARE(dialogs_.last_preset_name_offered, std::optional<QString>(QStringLiteral("slow-hum")));
    QCOMPARE(dialogs_.single_box(),
             QStringLiteral("info|Preset|Saved as your preset my-drone: File > Presets lists it, "
                            "and quorvane-render --preset my-drone loads it."));
    const ParamSet saved = w.params();
    QCOMPARE(bytes_of(card("my-drone")), patchcard::patch_card_text(saved));
    QCOMPARE(entries(), shipped + QStringList({"--", "My drone (yours)"}));

    type_into(rotary(w, PatchKey::base_frequency), QStringLiteral("440"));
    QAction* mine = presets_menu(w)->actions().last();
    QVERIFY(!mine->statusTip().isEmpty());
    mine->trigger();
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));
    QVERIFY(w.params() == saved);
    QCOMPARE(title_of(menu_action(w, "Edit", "Undo")), QStringLiteral("Undo load preset My drone"));
    // A new window finds it too: it is kept between runs.
    MainWindow again(dialogs_);
    again.fill_presets_menu(BUILD_PRESETS_DIR);
    QCOMPARE(presets_menu(again)->actions().last()->text(), QStringLiteral("My drone (yours)"));
}

void UserPresetsTest::hostile_and_shipped_names_are_refused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("says");
    const QString rule = QStringLiteral(
        "a preset's name is letters a to z, digits and single hyphens between them, at most 64 "
        "characters, like deep-and-still");
    for (const char* hostile : {"../crushed", "/etc/passwd", "a/b", ".hidden", "-rf", "", "drône",
                                "mine.patchcard.json", "two\nlines"})
        QTest::newRow(hostile) << QString::fromUtf8(hostile)
                               << QStringLiteral("cannot name a preset '%1': %2")
                                      .arg(QString::fromUtf8(hostile).replace(QLatin1Char('\n'),
                                                                              QStringLiteral("\\n")),
                                           rule);
    QTest::newRow("a shipped name") << QStringLiteral("Crushed")
                                    << QStringLiteral("'crushed' is the name of a shipped preset: "
                                                      "give yours another name");
}

// What is no preset's name, and a shipped preset's, are refused with a box that says why; nothing
// is written, anywhere.
void UserPresetsTest::hostile_and_shipped_names_are_refused() {
    QFETCH(QString, typed);
    QFETCH(QString, says);
    dialogs_.preset_name_answers.push_back(typed);
    menu_action(*window_, "File", "Save as Preset")->trigger();
    QCOMPARE(dialogs_.single_box(),
             QStringLiteral("error|Preset|Could not save the preset.\n\n") + says);
    QVERIFY(!std::filesystem::exists(folder()) || std::filesystem::is_empty(folder()));
    QCOMPARE(QDir(work_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             std::filesystem::exists(folder()) ? QStringList{"data"} : QStringList{});
    QVERIFY(!std::filesystem::exists(std::filesystem::path(work_.path().toStdString()) / "crushed"));
    // Cancelled: nothing asked further, nothing said.
    dialogs_.preset_name_answers.push_back(QString());
    menu_action(*window_, "File", "Save as Preset")->trigger();
    QVERIFY(dialogs_.boxes.empty());
}

// Saving under a name of the user's presets asks before replacing it: no keeps the card, yes
// replaces it.
void UserPresetsTest::replacing_a_preset_asks_first() {
    MainWindow& w = *window_;
    dialogs_.preset_name_answers.push_back(QStringLiteral("keep"));
    menu_action(w, "File", "Save as Preset")->trigger();
    dialogs_.boxes.clear();
    const std::string first = bytes_of(card("keep"));
    QVERIFY(dialogs_.questions.empty());  // nothing to replace the first time

    type_into(rotary(w, PatchKey::base_frequency), QStringLiteral("220"));
    dialogs_.preset_name_answers.push_back(QStringLiteral("keep"));
    dialogs_.confirm_answers.push_back(false);
    menu_action(w, "File", "Save as Preset")->trigger();
    QCOMPARE(dialogs_.questions,
             std::vector<QString>{QStringLiteral("You have a preset called keep. Replace it?")});
    QVERIFY(dialogs_.boxes.empty());
    QCOMPARE(bytes_of(card("keep")), first);

    dialogs_.preset_name_answers.push_back(QStringLiteral("keep"));
    dialogs_.confirm_answers.push_back(true);
    menu_action(w, "File", "Save as Preset")->trigger();
    QCOMPARE(dialogs_.boxes.size(), std::size_t{1});
    QCOMPARE(bytes_of(card("keep")), patchcard::patch_card_text(w.params()));
    QVERIFY(bytes_of(card("keep")) != first);
}

// A card of the user's named as a shipped preset (put there by hand) loads nothing in its place:
// the menu shows it disabled, saying why.
void UserPresetsTest::a_card_under_a_shipped_name_is_shown_hidden() {
    std::filesystem::create_directories(folder());
    patchcard::save_patch_card(window_->params(), card("crushed").string());
    window_->fill_presets_menu(BUILD_PRESETS_DIR);
    const QStringList shown = entries();
    QCOMPARE(shown.mid(shown.size() - 2),
             (QStringList{"--", "[Crushed (yours, hidden by the shipped preset)]"}));
    QVERIFY(presets_menu(*window_)->actions().last()->statusTip().contains(
        QStringLiteral("rename the file")));
    QCOMPARE(shown.count(QStringLiteral("Crushed")), 1);  // the shipped one
}

int run_user_presets_tests(int argc, char** argv) {
    UserPresetsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "user_presets_test.moc"
