#include "knobs/switch_variable.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"
#include "work_folder.h"

#include "patchcard/apply_card.h"
#include "patchcard/presets.h"
#include "take/take_recipe.h"
#include "version.h"
#include "dialogs/ends_dialog.h"
#include "window/margin_text.h"

#include <QDialogButtonBox>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QMenuBar>
#include <QTest>

namespace quorvane::panel::testing {

class TakeMenusTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menus_offer_their_actions();
    void menu_bar_and_status_line_leave_the_block_in_place();
    void margin_text_data();
    void margin_text();
    void keep_seed_toggle();
    void take_shortcuts_reach_past_a_text_field();
    void set_seed_data();
    void set_seed();
    void new_seed_draws_and_stops_keeping();
    void render_reports_the_take_and_moves_the_seed_on();
    void kept_seed_renders_the_same_take_again();
    void loading_a_take_gives_its_patch_and_seed();
    void wav_without_a_patch_is_refused();
    void flac_choice_names_the_file_and_the_take_loads_back();
    void about_names_the_version();
    void presets_menu_loads_a_preset_as_a_card_undoably();
    void ctrl_z_after_a_menu_load_undoes_the_load();
    void ends_dialog_data();
    void ends_dialog();
    void ends_dialog_stays_open_on_a_bad_value();
    void ends_go_into_the_take_and_a_loaded_take_repeats_them();
    void ends_dialog_screenshot();

private:
    static QStringList titles(const QMenu* menu);
    void short_patch();

    WorkFolder work_;
    FakeDialogs dialogs_;
    // Declared last and so destroyed first: the window works with dialogs_, which has to outlive
    // it.
    std::unique_ptr<MainWindow> window_;
};

void TakeMenusTest::init() {
    // The folder comes first, so that the window is built with it as the current directory. A new
    // FakeDialogs drops answers and boxes left over from the test before.
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
}

void TakeMenusTest::cleanup() {
    window_.reset();
    work_.leave();
}

// Lists a menu as the user reads it, without '&' marks and separators, each title followed by '='
// and its shortcut if it has one. Since separators are left out, a place in this list can differ
// from the index in actions(): in the File menu Render is the fourth title here, yet it is
// actions()[4].
QStringList TakeMenusTest::titles(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        QString title = a->text().remove(QLatin1Char('&'));
        if (!a->shortcut().isEmpty()) title += QLatin1Char('=') + a->shortcut().toString();
        out << title;
    }
    return out;
}

void TakeMenusTest::short_patch() {
    // One minute at 22050 samples per second keeps renders short. The ends tests count on this
    // length: their limit is 60 seconds.
    type_into(rotary(*window_, PatchKey::duration_minutes), QStringLiteral("1"));
    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("22050")));
}

void TakeMenusTest::menus_offer_their_actions() {
    MainWindow& w = *window_;
    QStringList menus;
    for (const QAction* a : menu_bar(w)->actions()) menus << a->text().remove(QLatin1Char('&'));
    QCOMPARE(menus, (QStringList{"File", "Edit", "Take", "Help"}));
    QCOMPARE(titles(menu(w, "File")),
             (QStringList{"Save Patch Card…=Ctrl+S", "Load Patch Card…=Ctrl+O", "Presets",
                          "Save as Preset…", "Render=Ctrl+R", "Quit=Ctrl+Q"}));
    QCOMPARE(titles(menu(w, "Take")),
             (QStringList{"Keep Seed=Ctrl+Shift+K", "Set Seed…=Ctrl+Shift+E", "New Seed=Ctrl+N",
                          "Ends…", "Stereo…", "Piece…", "Render to WAV", "Render to FLAC", "Play=Ctrl+P",
                          "Repeat Loop", "Take View=Ctrl+T"}));
    QCOMPARE(titles(menu(w, "Edit")), (QStringList{"Undo=Ctrl+Z", "Redo=Ctrl+Shift+Z"}));
    QCOMPARE(titles(menu(w, "Help")), (QStringList{"Quorvane Help=F1", "About Quorvane"}));
    QVERIFY(menu_action(w, "Take", "Keep Seed")->isCheckable());
    QVERIFY(!menu_action(w, "Take", "Keep Seed")->isChecked());
    QAction* repeat = menu_action(w, "Take", "Repeat Loop");
    QVERIFY(repeat->isCheckable());
    QVERIFY(!repeat->isChecked());  // a take plays once unless asked
    QVERIFY(repeat->statusTip().contains(QStringLiteral("until stopped")));

    // One container at a time, WAV until another is chosen.
    QAction* wav = menu_action(w, "Take", "Render to WAV");
    QAction* flac = menu_action(w, "Take", "Render to FLAC");
    QVERIFY(wav->isCheckable() && flac->isCheckable());
    QVERIFY(wav->isChecked() && !flac->isChecked());
    QVERIFY(wav->actionGroup() != nullptr && wav->actionGroup() == flac->actionGroup());
    QVERIFY(wav->actionGroup()->isExclusive());

    // The menu's Render is the button's action: with no name it says so.
    menu_action(w, "File", "Render")->trigger();
    QCOMPARE(dialogs_.single_box(), QStringLiteral("error|Error|Even drones need names..."));
}

// The menu bar and the status texts stand in the margin beside the block at every size, and show
// their whole texts: wrapped, and a word wider than the margin shortened with the whole text in
// the tooltip.
void TakeMenusTest::menu_bar_and_status_line_leave_the_block_in_place() {
    MainWindow& w = *window_;
    short_patch();
    filename_entry(w)->setText(QStringLiteral("take with_a_name_longer_than_the_margin_is_wide"));
    QVERIFY(press_render(w));
    dialogs_.boxes.clear();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const auto rect_of = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size());
    };
    w.resize(QSize(1100, 680));
    QTRY_COMPARE(w.size(), QSize(1100, 680));
    const QString report = status_line(w)->toolTip();
    QVERIFY2(report.startsWith(QStringLiteral("take with_a_name_longer_than_the_margin_is_wide.wav: "
                                              "1:00, 22050 Hz, 32-bit float, seed ")),
             qPrintable(report));
    const QString next_seed = QStringLiteral("Next seed: %1").arg(w.next_seed());
    for (const QSize size : {QSize(1100, 680), QSize(1200, 720), QSize(1700, 1050)}) {
        w.resize(size);
        QTRY_COMPARE(w.size(), size);
        const QRect block = rect_of(centre(w));
        QTRY_VERIFY(std::abs(block.center().x() - w.rect().center().x()) <= 1);
        for (const QWidget* margin_widget :
             {static_cast<QWidget*>(menu_bar(w)), static_cast<QWidget*>(status_line(w)),
              static_cast<QWidget*>(next_seed_label(w))}) {
            const QRect r = rect_of(margin_widget);
            QVERIFY(margin_widget->isVisible());
            QVERIFY(w.rect().contains(r));
            QVERIFY2(!r.intersects(block), qPrintable(margin_widget->metaObject()->className()));
        }
        // A menu added later (audition, say) widens the bar at once.
        if (size == QSize(1200, 720)) {
            menu_bar(w)->addMenu(QStringLiteral("Audition"))->addAction(QStringLiteral("Play"));
            QTRY_COMPARE(menu_bar(w)->size(), menu_bar(w)->sizeHint());
            QVERIFY(!rect_of(menu_bar(w)).intersects(block));
        }
        const QString problem = margin_text_problem(*status_line(w), report);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString seed_problem = margin_text_problem(*next_seed_label(w), next_seed);
        QVERIFY2(seed_problem.isEmpty(), qPrintable(seed_problem));
    }
    // Wide enough, nothing is shortened.
    QVERIFY(status_line(w)->toolTip().isEmpty());
}

void TakeMenusTest::margin_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("room");  // the label is as wide as this text
    QTest::addColumn<bool>("facts");    // a take's report, its facts kept whole
    QTest::addColumn<QString>("shown");  // with ~ for a no-break space, = for a no-break hyphen;
                                         // empty: shortened
    QTest::newRow("facts whole")
        << "take.wav: 1:00, 32-bit float, -15.8 LUFS" << "32-bit float, -15" << true
        << "take.wav: 1:00, 32=bit~float, =15.8~LUFS";
    QTest::newRow("a fact too long for a line wraps at its spaces")
        << "take.wav: 1:00, lowered 3 dB to keep the loop's crossfade within the peak limit"
        << "lowered 3 dB to keep" << true
        << "take.wav: 1:00, lowered 3~dB to keep the loop's crossfade within the peak limit";
    // A number never wraps apart from its unit ("loop 10" above "s").
    QTest::newRow("units stay with their numbers")
        << "Ends: fade-in 30 s, fade-out 30 s, loop 10 s" << "fade-out 30 s, loop 10" << false
        << "Ends: fade-in 30~s, fade-out 30~s, loop 10~s";
    QTest::newRow("per cent and loudness")
        << "Stereo 100 %, -15.8 LUFS, 5 minutes, 12 bits" << "5 minutes, 12" << false
        << "Stereo 100~%, -15.8~LUFS, 5~minutes, 12~bits";
    QTest::newRow("news wraps at every space")
        << "Sound stopped: the sound server went away (Connection terminated)"
        << "(Connection terminated)" << false
        << "Sound stopped: the sound server went away (Connection terminated)";
    QTest::newRow("a word wider than the label")
        << "take_with_a_name_longer_than_the_label.wav: 1:00" << "take_with_a_name" << true
        << QString();
}

// The margin's texts wrap between whole facts where they fit, and shorten only a word that
// cannot fit on a line of its own.
void TakeMenusTest::margin_text() {
    QFETCH(QString, text);
    QFETCH(QString, room);
    QFETCH(bool, facts);
    QFETCH(QString, shown);
    const QFontMetrics metrics = status_line(*window_)->fontMetrics();
    const int width = metrics.horizontalAdvance(room);
    const MarginText fitted = fit_margin_text(text, metrics, width, facts);
    for (const QString& word : fitted.text.split(QLatin1Char(' ')))
        QVERIFY2(metrics.horizontalAdvance(word) <= width, qPrintable(word));
    if (shown.isEmpty()) {
        QVERIFY(fitted.shortened);
        QVERIFY(fitted.text.contains(QChar(0x2026)));
        QVERIFY(fitted.text.endsWith(QStringLiteral(".wav: 1:00")));
        return;
    }
    QVERIFY(!fitted.shortened);
    QCOMPARE(fitted.text, QString(shown).replace(QLatin1Char('~'), QChar(0x00A0))
                              .replace(QLatin1Char('='), QChar(0x2011)));
}

void TakeMenusTest::keep_seed_toggle() {
    MainWindow& w = *window_;
    const std::uint64_t seed = w.next_seed();
    QVERIFY(next_seed_label(w)->text().contains(QString::number(seed)));
    menu_action(w, "Take", "Keep Seed")->trigger();
    QVERIFY(w.seed_kept());
    QVERIFY(next_seed_label(w)->text().endsWith(QStringLiteral("(kept)")));
    menu_action(w, "Take", "Keep Seed")->trigger();
    QVERIFY(!w.seed_kept());
    QCOMPARE(w.next_seed(), seed);
}

void TakeMenusTest::take_shortcuts_reach_past_a_text_field() {
    MainWindow& w = *window_;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    filename_entry(w)->setFocus();
    QTRY_VERIFY(filename_entry(w)->hasFocus());
    const auto press = [&](const QKeySequence& keys) {
        QTest::keySequence(filename_entry(w), keys);
    };
    press(menu_action(w, "Take", "Keep Seed")->shortcut());
    QVERIFY(w.seed_kept());
    dialogs_.seed_answers.push_back(QStringLiteral("77"));
    press(menu_action(w, "Take", "Set Seed")->shortcut());
    QCOMPARE(w.next_seed(), std::uint64_t{77});
    press(menu_action(w, "Take", "New Seed")->shortcut());
    QVERIFY(!w.seed_kept());
    QVERIFY(w.next_seed() != 77);
}

// The seed column is read only in rows that are taken; the others compare with the seed held
// before.
void TakeMenusTest::set_seed_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<quint64>("seed");
    QTest::newRow("plain") << "12345" << true << quint64{12345};
    QTest::newRow("blanks around") << "  42 " << true << quint64{42};
    QTest::newRow("largest") << "18446744073709551615" << true << quint64{18446744073709551615u};
    // The largest seed is 2^64 - 1; one more must be refused, not wrapped round to 0.
    QTest::newRow("too large") << "18446744073709551616" << false << quint64{};
    QTest::newRow("negative") << "-3" << false << quint64{};
    QTest::newRow("words") << "lucky" << false << quint64{};
    // A null string is how the fake dialog reports a cancel, as opposed to text that is no seed.
    QTest::newRow("cancelled") << QString() << false << quint64{};
}

void TakeMenusTest::set_seed() {
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(quint64, seed);
    MainWindow& w = *window_;
    const std::uint64_t before = w.next_seed();
    dialogs_.seed_answers.push_back(typed);
    menu_action(w, "Take", "Set Seed")->trigger();
    QCOMPARE(*dialogs_.last_seed_offered, QString::number(before));
    if (taken) {
        QCOMPARE(w.next_seed(), seed);
        QVERIFY(w.seed_kept());
        QVERIFY(menu_action(w, "Take", "Keep Seed")->isChecked());
        QVERIFY(next_seed_label(w)->text().contains(QString::number(seed)));
        QVERIFY(dialogs_.boxes.empty());
    } else {
        QCOMPARE(w.next_seed(), before);
        QVERIFY(!w.seed_kept());
        // Text that is no seed is said so; a cancel says nothing.
        QCOMPARE(dialogs_.boxes.size(), typed.isNull() ? std::size_t{0} : std::size_t{1});
    }
}

void TakeMenusTest::new_seed_draws_and_stops_keeping() {
    MainWindow& w = *window_;
    dialogs_.seed_answers.push_back(QStringLiteral("5"));
    menu_action(w, "Take", "Set Seed")->trigger();
    QVERIFY(w.seed_kept());
    menu_action(w, "Take", "New Seed")->trigger();
    QVERIFY(!w.seed_kept());
    QVERIFY(!menu_action(w, "Take", "Keep Seed")->isChecked());
    QAction* repeat = menu_action(w, "Take", "Repeat Loop");
    QVERIFY(repeat->isCheckable());
    QVERIFY(!repeat->isChecked());  // a take plays once unless asked
    QVERIFY(repeat->statusTip().contains(QStringLiteral("until stopped")));
    QVERIFY(w.next_seed() != 5);  // a fresh draw of 64 bits
}

void TakeMenusTest::render_reports_the_take_and_moves_the_seed_on() {
    MainWindow& w = *window_;
    short_patch();
    filename_entry(w)->setText(QStringLiteral("  take one "));
    w.sync_switches();
    const ParamSet before = w.params();
    const std::uint64_t seed = w.next_seed();
    // Before a render it holds no take (at most a word on Play without a sound device).
    QVERIFY(!status_line(w)->text().contains(QStringLiteral("take one.wav")));

    QVERIFY(press_render(w));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
    // Shown with its facts kept whole: no break at their spaces and hyphens.
    const QString report = status_line(w)
                               ->text()
                               .replace(QChar(0x00A0), QLatin1Char(' '))
                               .replace(QChar(0x2011), QLatin1Char('-'));
    QVERIFY2(report.startsWith(QStringLiteral("take one.wav: 1:00, 22050 Hz, 32-bit float, seed ") +
                               QString::number(seed) + QStringLiteral(", ")),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral(" LUFS, peak -")) && report.endsWith(" dBFS"),
             qPrintable(report));
    // The boxes stay as written; the seed moves on.
    QCOMPARE(filename_entry(w)->text(), QStringLiteral("  take one "));
    QVERIFY(w.params() == before);
    QVERIFY(w.next_seed() != seed);
    QVERIFY(next_seed_label(w)->text().contains(QString::number(w.next_seed())));
}

void TakeMenusTest::kept_seed_renders_the_same_take_again() {
    MainWindow& w = *window_;
    short_patch();
    dialogs_.seed_answers.push_back(QStringLiteral("2024"));
    menu_action(w, "Take", "Set Seed")->trigger();
    QByteArray takes[2];
    for (QByteArray& take : takes) {
        filename_entry(w)->setText(QStringLiteral("kept"));
        QVERIFY(press_render(w));
        QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
        QVERIFY(status_line(w)->text().contains(QStringLiteral("seed\u00A02024,")));
        QFile f(QStringLiteral("kept.wav"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        take = f.readAll();
    }
    QCOMPARE(w.next_seed(), std::uint64_t{2024});
    QVERIFY(takes[0].size() > 22050 * 60 * 4);
    // The samples match; the header's peak chunk carries the time of writing.
    const auto samples = [](const QByteArray& wav) { return wav.mid(wav.indexOf("data")); };
    QVERIFY(samples(takes[0]) == samples(takes[1]));
}

void TakeMenusTest::loading_a_take_gives_its_patch_and_seed() {
    MainWindow& w = *window_;
    short_patch();
    QVERIFY(choose(w, QStringLiteral("harmonics"), QStringLiteral("HIGH")));
    type_into(rotary(w, PatchKey::osc_amount), QStringLiteral("8"));
    filename_entry(w)->setText(QStringLiteral("take"));
    const std::uint64_t seed = w.next_seed();
    QVERIFY(press_render(w));
    dialogs_.boxes.clear();
    const ParamSet rendered = w.params();

    // A fresh window, as after a restart; the take is picked under any name.
    window_ = std::make_unique<MainWindow>(dialogs_);
    QVERIFY(QFile::rename(QStringLiteral("take.wav"), QStringLiteral("take.any")));
    dialogs_.open_answers.push_back(QDir::current().filePath(QStringLiteral("take.any")));
    menu_action(*window_, "File", "Load Patch Card")->trigger();
    QCOMPARE(dialogs_.single_box(),
             QStringLiteral("info|Patch Card|Patch card loaded.\n\nThe take's seed %1 is kept for "
                            "the next renders.")
                 .arg(seed));
    QVERIFY(window_->params() == rendered);
    QCOMPARE(rotary(*window_, PatchKey::osc_amount)->entry()->text(), QStringLiteral("8"));
    QCOMPARE(switch_variable(*window_, PatchKey::harmonics_switch).text(), QStringLiteral("HIGH"));
    QCOMPARE(window_->next_seed(), seed);
    QVERIFY(window_->seed_kept());

    // Rendered again, the take comes out the same.
    filename_entry(*window_)->setText(QStringLiteral("again"));
    QVERIFY(press_render(*window_));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
    QFile a(QStringLiteral("take.any"));
    QFile b(QStringLiteral("again.wav"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray first = a.readAll();
    const QByteArray again = b.readAll();
    QVERIFY(first.mid(first.indexOf("data")) == again.mid(again.indexOf("data")));
}

void TakeMenusTest::wav_without_a_patch_is_refused() {
    MainWindow& w = *window_;
    short_patch();
    filename_entry(w)->setText(QStringLiteral("take"));
    QVERIFY(press_render(w));
    dialogs_.boxes.clear();
    QFile f(QStringLiteral("take.wav"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray wav = f.readAll();
    // Every trace of the take gone (its tag, its recipe, its comment): a WAV file like any other.
    wav.replace("Quorvane", "Elsewise").replace("qrcp", "junk").replace("seed: ", "sood: ");
    QFile other(QStringLiteral("other.wav"));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write(wav) == wav.size());
    other.close();

    const ParamSet before = w.params();
    const std::uint64_t seed = w.next_seed();
    const QString path = QDir::current().filePath(QStringLiteral("other.wav"));
    dialogs_.open_answers.push_back(path);
    QTest::mouseClick(load_card_button(w), Qt::LeftButton);
    QCOMPARE(dialogs_.single_box(),
             QStringLiteral("error|Patch Card|Could not load patch card.\n\n\"%1\": a WAV file "
                            "without a Quorvane patch and seed")
                 .arg(path));
    QVERIFY(w.params() == before);
    QCOMPARE(w.next_seed(), seed);
    QVERIFY(!w.seed_kept());
}

// With FLAC chosen a name without an extension gets ".flac" (one with ".wav" stays a WAV take);
// the FLAC take loads as a WAV take does and renders again to the same file.
void TakeMenusTest::flac_choice_names_the_file_and_the_take_loads_back() {
    MainWindow& w = *window_;
    short_patch();
    type_into(rotary(w, PatchKey::osc_amount), QStringLiteral("7"));
    menu_action(w, "Take", "Render to FLAC")->trigger();
    QVERIFY(!menu_action(w, "Take", "Render to WAV")->isChecked());
    const std::uint64_t seed = w.next_seed();
    filename_entry(w)->setText(QStringLiteral("take"));
    QVERIFY(press_render(w));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
    const QString report = status_line(w)
                               ->text()
                               .replace(QChar(0x00A0), QLatin1Char(' '))
                               .replace(QChar(0x2011), QLatin1Char('-'));
    QVERIFY2(report.startsWith(QStringLiteral("take.flac: 1:00, 22050 Hz, 24-bit FLAC (from 32-bit "
                                              "float), seed ") +
                               QString::number(seed) + QStringLiteral(", ")),
             qPrintable(report));
    QFile take(QStringLiteral("take.flac"));
    QVERIFY(take.open(QIODevice::ReadOnly));
    const QByteArray first = take.readAll();
    QVERIFY(first.startsWith("fLaC"));
    QVERIFY(!QFile::exists(QStringLiteral("take.wav")));

    filename_entry(w)->setText(QStringLiteral("named.wav"));
    QVERIFY(press_render(w));
    dialogs_.boxes.clear();
    QFile named(QStringLiteral("named.wav"));
    QVERIFY(named.open(QIODevice::ReadOnly) && named.read(4) == "RIFF");

    // A fresh window, as after a restart, loads the FLAC take: its patch and seed.
    window_ = std::make_unique<MainWindow>(dialogs_);
    dialogs_.open_answers.push_back(QDir::current().filePath(QStringLiteral("take.flac")));
    menu_action(*window_, "File", "Load Patch Card")->trigger();
    QCOMPARE(dialogs_.single_box(),
             QStringLiteral("info|Patch Card|Patch card loaded.\n\nThe take's seed %1 is kept for "
                            "the next renders.")
                 .arg(seed));
    QCOMPARE(rotary(*window_, PatchKey::osc_amount)->entry()->text(), QStringLiteral("7"));
    menu_action(*window_, "Take", "Render to FLAC")->trigger();
    filename_entry(*window_)->setText(QStringLiteral("again"));
    QVERIFY(press_render(*window_));
    QFile again(QStringLiteral("again.flac"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QVERIFY(again.readAll() == first);
}

void TakeMenusTest::about_names_the_version() {
    menu_action(*window_, "Help", "About Quorvane")->trigger();
    QCOMPARE(dialogs_.boxes.size(), std::size_t{1});
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("About Quorvane"));
    QVERIFY(dialogs_.boxes[0].text.startsWith(
        QStringLiteral("Quorvane ") + QString::fromUtf8(program_version.data())));
}

// Gives back the result of qExec, which is 0 when all tests pass.
int run_take_menus_tests(int argc, char** argv) {
    TakeMenusTest test;
    return QTest::qExec(&test, argc, argv);
}

// File > Presets lists the shipped presets by title; one chosen loads as its card would, as one
// undoable step that keeps the seed and the ends.
void TakeMenusTest::presets_menu_loads_a_preset_as_a_card_undoably() {
    MainWindow& w = *window_;
    w.fill_presets_menu(BUILD_PRESETS_DIR);
    const std::vector<patchcard::Preset> presets = patchcard::list_presets(BUILD_PRESETS_DIR);
    QVERIFY(presets.size() >= 12);
    QStringList expected;
    for (const patchcard::Preset& p : presets)
        expected << QString::fromStdString(patchcard::preset_title(p.name));
    QCOMPARE(titles(presets_menu(w)), expected);

    for (const std::size_t i : {std::size_t{0}, presets.size() - 1}) {
        const ParamSet before = w.params();
        const std::uint64_t seed = w.next_seed();
        const TakeEnds ends = w.take_ends();
        presets_menu(w)->actions()[static_cast<qsizetype>(i)]->trigger();
        QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));
        const patchcard::AppliedCard card =
            patchcard::apply_card_file(before, presets[i].path.string());
        QVERIFY(w.params() == card.params);
        QCOMPARE(w.next_seed(), seed);
        QVERIFY(w.take_ends() == ends);
        if (!(card.params == before)) {
            menu_action(w, "Edit", "Undo")->trigger();
            QVERIFY(w.params() == before);
            menu_action(w, "Edit", "Redo")->trigger();
            QVERIFY(w.params() == card.params);
        }
    }
    // A folder that cannot be read: one entry that says so.
    w.fill_presets_menu("/no/such/folder");
    QCOMPARE(titles(presets_menu(w)), QStringList{"(no presets found)"});
    QVERIFY(!presets_menu(w)->actions()[0]->isEnabled());
}

// A load from a menu is what Ctrl+Z undoes next, also with the focus back in the file-name field
// (where it was before the menu, and where it comes back when the load's box closes), and the
// step is named as the user chose it: the preset's title, the card's file name. Typing in the
// field afterwards is the field's to undo first.
void TakeMenusTest::ctrl_z_after_a_menu_load_undoes_the_load() {
    MainWindow& w = *window_;
    w.fill_presets_menu(BUILD_PRESETS_DIR);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    QTRY_VERIFY(w.isActiveWindow());
    QLineEdit* name = filename_entry(w);
    name->setFocus();
    QTRY_VERIFY(name->hasFocus());
    QTest::keyClicks(name, QStringLiteral("drone"));
    const QKeySequence undo(Qt::CTRL | Qt::Key_Z);
    const QKeySequence redo(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    const ParamSet before = w.params();

    QAction* crushed = nullptr;
    for (QAction* a : presets_menu(w)->actions())
        if (a->text() == QStringLiteral("Crushed")) crushed = a;
    QVERIFY(crushed);
    crushed->trigger();
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));
    const ParamSet loaded = w.params();
    QVERIFY(!(loaded == before));
    QCOMPARE(title_of(menu_action(w, "Edit", "Undo")), QStringLiteral("Undo load preset Crushed"));
    QVERIFY(name->hasFocus());
    QTest::keySequence(name, undo);
    QVERIFY(w.params() == before);
    QCOMPARE(name->text(), QStringLiteral("drone"));
    QCOMPARE(title_of(menu_action(w, "Edit", "Redo")), QStringLiteral("Redo load preset Crushed"));
    QTest::keySequence(name, redo);
    QVERIFY(w.params() == loaded);
    QCOMPARE(name->text(), QStringLiteral("drone"));

    // Typed after the load: the field's first, then the load.
    QTest::keyClicks(name, QStringLiteral("s"));
    QTest::keySequence(name, undo);
    QCOMPARE(name->text(), QStringLiteral("drone"));
    QVERIFY(w.params() == loaded);
    QTest::keySequence(name, undo);
    QVERIFY(w.params() == before);
    QCOMPARE(name->text(), QStringLiteral("drone"));

    // A card from File > Load Patch Card…: its file's name.
    QFile card(QStringLiteral("high.patchcard.json"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write(R"({"base_frequency": 880})");
    card.close();
    dialogs_.open_answers.push_back(QDir::current().filePath(QStringLiteral("high.patchcard.json")));
    menu_action(w, "File", "Load Patch Card")->trigger();
    dialogs_.boxes.clear();
    QCOMPARE(title_of(menu_action(w, "Edit", "Undo")), QStringLiteral("Undo load high.patchcard.json"));
    QTest::keySequence(name, undo);
    QVERIFY(w.params() == before);
}

void TakeMenusTest::ends_dialog_data() {
    QTest::addColumn<QStringList>("typed");  // fade-in, fade-out, loop; empty: cancel
    QTest::addColumn<QString>("says");       // what is said beside a field; empty: taken
    QTest::addColumn<int>("field");          // that field (EndsField)
    QTest::addColumn<QString>("shown");      // the ends shown beside the next seed afterwards
    const int fade_in = static_cast<int>(EndsField::fade_in);
    const int fade_out = static_cast<int>(EndsField::fade_out);
    const int loop = static_cast<int>(EndsField::loop);
    QTest::newRow("taken") << QStringList{"2.5", "10", "4"} << QString() << 0
                           << "fade-in 2.5 s, fade-out 10 s, loop 4 s";
    QTest::newRow("blanks around") << QStringList{" 1 ", "0", "0"} << QString() << 0
                                   << "fade-in 1 s";
    QTest::newRow("all off") << QStringList{"0", "0", "0"} << QString() << 0 << QString();
    QTest::newRow("cancelled") << QStringList{} << QString() << 0 << QString();
    QTest::newRow("negative") << QStringList{"-1", "0", "0"}
                              << "the fade-in needs a time in seconds, 0 or more, not '-1'"
                              << fade_in << QString();
    QTest::newRow("not a number") << QStringList{"0", "nan", "0"}
                                  << "the fade-out needs a time in seconds, 0 or more, not 'nan'"
                                  << fade_out << QString();
    QTest::newRow("text") << QStringList{"0", "0", "four"}
                          << "the loop needs a time in seconds, 0 or more, not 'four'" << loop
                          << QString();
    QTest::newRow("longer than the take") << QStringList{"0", "0", "61"}
                                          << "the loop (61 s) is longer than the take (60 s)"
                                          << loop << QString();
    QTest::newRow("one longer, all together too")
        << QStringList{"30", "61", "30"} << "the fade-out (61 s) is longer than the take (60 s)"
        << fade_out << QString();
    QTest::newRow("together longer")
        << QStringList{"30", "20", "11"}
        << "the fade-in, fade-out and loop together (61 s) are longer than the take (60 s)"
        << loop << QString();
    QTest::newRow("the fades together longer")
        << QStringList{"40", "30", "0"}
        << "the fade-in, fade-out and loop together (70 s) are longer than the take (60 s)"
        << fade_out << QString();
}

// "Ends…" offers the ends there are and takes what is typed and checked as the command line
// checks it. What it cannot take is said beside its field with the command line's message, no
// box, and the dialog waits for a correction, which it takes; a change is one undo step.
void TakeMenusTest::ends_dialog() {
    QFETCH(QStringList, typed);
    QFETCH(QString, says);
    QFETCH(int, field);
    QFETCH(QString, shown);
    MainWindow& w = *window_;
    short_patch();
    if (typed.isEmpty())
        dialogs_.ends_answers.push_back({});
    else
        dialogs_.ends_answers.push_back({typed[0], typed[1], typed[2]});
    const bool refused = !says.isEmpty();
    if (refused) {
        dialogs_.ends_answers.push_back({QStringLiteral("1"), QStringLiteral("0"),
                                         QStringLiteral("0")});  // corrected
        shown = QStringLiteral("fade-in 1 s");
    }
    menu_action(w, "Take", "Ends")->trigger();
    QVERIFY(dialogs_.last_ends_offered);
    QCOMPARE(dialogs_.last_ends_offered->fade_in, QStringLiteral("0"));
    QVERIFY(dialogs_.ends_answers.empty());  // the correction was asked in the same dialog
    if (refused) {
        QCOMPARE(dialogs_.ends_problems.size(), std::size_t{1});
        QCOMPARE(dialogs_.ends_problems[0].text, says);
        QCOMPARE(static_cast<int>(dialogs_.ends_problems[0].field), field);
    } else {
        QVERIFY(dialogs_.ends_problems.empty());
    }
    QCOMPARE(dialogs_.boxes.size(), std::size_t{0});
    const QString label = next_seed_label(w)->text().replace(QChar(0x00A0), QLatin1Char(' '));
    if (shown.isEmpty()) {
        QVERIFY(w.take_ends().none());
        QVERIFY2(!label.contains(QStringLiteral("Ends:")), qPrintable(label));
        return;
    }
    QVERIFY2(label.endsWith(QStringLiteral("Ends: ") + shown), qPrintable(label));
    // Offered again as it was taken; undone and redone as one step.
    dialogs_.ends_answers.push_back({});
    menu_action(w, "Take", "Ends")->trigger();
    QCOMPARE(dialogs_.last_ends_offered->fade_in,
             refused ? QStringLiteral("1") : typed[0].trimmed());
    menu_action(w, "Edit", "Undo")->trigger();
    QVERIFY(w.take_ends().none());
    menu_action(w, "Edit", "Redo")->trigger();
    QVERIFY(!w.take_ends().none());
}

// The dialog itself: OK with a bad value keeps it open, says what is wrong beside the field and
// puts the focus there; an edit of that field clears the message, and OK with good values takes
// them and closes it.
void TakeMenusTest::ends_dialog_stays_open_on_a_bad_value() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const TakeLength minute{60 * 22050, 22050};
    EndsDialog dialog({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")},
                      [minute](const EndsTexts& typed) { return read_typed_ends(typed, minute); },
                      window_.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QLineEdit* loop = dialog.field(EndsField::loop);
    loop->selectAll();
    QTest::keyClicks(loop, QStringLiteral("61"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.ends());
    QCOMPARE(dialog.problem(EndsField::loop),
             QStringLiteral("the loop (61 s) is longer than the take (60 s)"));
    QVERIFY(dialog.problem(EndsField::fade_in).isEmpty());
    QTRY_VERIFY(loop->hasFocus());
    QCOMPARE(loop->selectedText(), QStringLiteral("61"));
    // Said beside the field: under it, in its column, and shown.
    QLabel* said = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == dialog.problem(EndsField::loop)) said = label;
    QVERIFY(said && said->isVisible());
    QVERIFY(said->geometry().top() >= loop->geometry().bottom());
    QCOMPARE(said->geometry().left(), loop->geometry().left());

    QTest::keyClicks(loop, QStringLiteral("4"));
    QVERIFY(dialog.problem(EndsField::loop).isEmpty());
    QVERIFY(!said->isVisible());
    QTest::keyClick(loop, Qt::Key_Return);  // the default button, as OK
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.ends() == (TakeEnds{0, 0, 4}));
}

// The ends go into the next render and are recorded with it; a take loaded repeats them, and
// says so.
void TakeMenusTest::ends_go_into_the_take_and_a_loaded_take_repeats_them() {
    MainWindow& w = *window_;
    short_patch();
    dialogs_.ends_answers.push_back({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    menu_action(w, "Take", "Ends")->trigger();
    filename_entry(w)->setText(QStringLiteral("ends"));
    QVERIFY(press_render(w));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
    const TakeEnds ends{1, 2, 3};
    QVERIFY(read_take_recipe("ends.wav").ends == ends);

    window_ = std::make_unique<MainWindow>(dialogs_);
    QVERIFY(window_->take_ends().none());
    dialogs_.open_answers.push_back(QDir::current().filePath(QStringLiteral("ends.wav")));
    menu_action(*window_, "File", "Load Patch Card")->trigger();
    QVERIFY2(dialogs_.single_box().endsWith(
                 QStringLiteral("\n\nIts ends (fade-in 1 s, fade-out 2 s, loop 3 s) are kept "
                                "for the next renders.")),
             "the load's message names the ends");
    QVERIFY(window_->take_ends() == ends);
    menu_action(*window_, "Edit", "Undo")->trigger();
    QVERIFY(window_->take_ends().none());
}

// The dialog and the menu as the user sees them, saved where QUORVANE_SCREENSHOT_DIR says (for a
// look under a real X server); without it the dialog is only built and checked.
void TakeMenusTest::ends_dialog_screenshot() {
    EndsDialog dialog({QStringLiteral("2.5"), QStringLiteral("0"), QStringLiteral("4")},
                      [](const EndsTexts& typed) {
                          return read_typed_ends(typed, TakeLength{60 * 22050, 22050});
                      },
                      window_.get());
    QCOMPARE(dialog.texts().fade_in, QStringLiteral("2.5"));
    dialog.field(EndsField::loop)->setText(QStringLiteral("80"));
    QCOMPARE(dialog.texts().loop, QStringLiteral("80"));
    dialog.accept();  // shown with what it says of a loop too long
    QVERIFY(!dialog.problem(EndsField::loop).isEmpty());
    const QByteArray dir = qgetenv("QUORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    window_->show();
    window_->fill_presets_menu(BUILD_PRESETS_DIR);
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    menu(*window_, "File")->popup(window_->mapToGlobal(QPoint(10, 30)));
    QTest::qWait(200);
    presets_menu(*window_)->popup(window_->mapToGlobal(QPoint(260, 80)));
    QTest::qWait(200);
    window_->screen()->grabWindow(0).save(QString::fromUtf8(dir) + QStringLiteral("/menu.png"));
    presets_menu(*window_)->close();
    menu(*window_, "File")->close();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(200);
    dialog.grab().save(QString::fromUtf8(dir) + QStringLiteral("/ends.png"));
}

}  // namespace quorvane::panel::testing

#include "take_menus_test.moc"
