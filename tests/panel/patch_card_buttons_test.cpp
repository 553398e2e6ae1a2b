/*
 * Drives the save and load buttons of a real main window with scripted dialogs and checks three
 * places after each step: the file, the parameter set and the controls. A test queues the path a
 * dialog will answer, clicks the button, then reads the message box and the results; with no
 * answer queued the dialog counts as cancelled. The parameter set and the controls are checked
 * apart because they may differ: a switch moved by hand reaches the set only at a sync, and a
 * loaded value may stay in the set without its control taking it. The window, the dialogs and the
 * folder are renewed for each test and each data row.
 */
#include "knobs/switch_variable.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace quorvane::panel::testing {

namespace {

// The card saved from the default parameter set, byte for byte.
const char default_card[] =
    "{\n"
    "  \"base_frequency\": 55,\n"
    "  \"duration_minutes\": 2,\n"
    "  \"num_layers\": 2,\n"
    "  \"layer_detune\": 3,\n"
    "  \"layer_amp\": 2,\n"
    "  \"drift_amount\": 2,\n"
    "  \"osc_amount\": 5,\n"
    "  \"glitch_chance\": 2,\n"
    "  \"glitch_amount\": 2,\n"
    "  \"random_drift\": 2,\n"
    "  \"saturation\": 0,\n"
    "  \"dropouts\": 0,\n"
    "  \"osc_rate_switch\": \"MED\",\n"
    "  \"fm_rate_switch\": \"MED\",\n"
    "  \"harmonics_switch\": \"MED\",\n"
    "  \"tape_speed_switch\": \"NORMAL\",\n"
    "  \"sample_rate_switch\": \"44100\",\n"
    "  \"bit_depth\": \"36\",\n"
    "  \"__quorvane__\": \"patchcard_v1\"\n"
    "}";

// A file that cannot be opened gives a marker text and not an empty array, so a failed comparison
// tells a missing file from an empty one.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Replaces what the file held. The file is closed on return, so the window then reads all of the
// bytes.
bool write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// Qt Test pairs a slot whose name ends in _data with the slot of the same name without it, and
// runs that one once per row, with init() and cleanup() around each row.
class PatchCardButtonsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void save_writes_the_default_card();
    void save_dialog_suggests_a_name_data();
    void save_dialog_suggests_a_name();
    void save_takes_the_switches_as_shown();
    void cancelled_dialogs_change_nothing();
    void round_trip_through_the_buttons();
    void partial_card_data();
    void partial_card();
    void switch_missing_from_card_returns_to_params();
    void values_the_panel_did_not_adopt_reach_save_and_render();
    void unreadable_card_changes_nothing_data();
    void unreadable_card_changes_nothing();
    void save_failure_is_reported();
    void load_by_name_as_at_start();

private:
    // Only joins the names and creates nothing, which save_failure_is_reported() relies on. Valid
    // between init() and cleanup(), while dir_ holds a folder.
    QString path(const QString& name) const { return QDir(dir_->path()).filePath(name); }
    void load(const QByteArray& card);

    std::optional<QTemporaryDir> dir_;  // a fresh folder for every test
    // The window works with this very object, so answers queued after the window is made still
    // reach it.
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

void PatchCardButtonsTest::init() {
    dir_.emplace();
    QVERIFY(dir_->isValid());
    // Clears leftover answers, boxes and recorded requests. Checks such as an empty last_open mean
    // something only from this clean state.
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
}

void PatchCardButtonsTest::cleanup() {
    // The window goes first, while the folder it may have used still exists; resetting dir_ then
    // deletes the folder with its files.
    window_.reset();
    dir_.reset();
}

// Loads a card with the given bytes through the button.
void PatchCardButtonsTest::load(const QByteArray& card) {
    // The name is fixed because unreadable_card_changes_nothing() builds the expected message from
    // it.
    const QString file = path(QStringLiteral("in.patchcard.json"));
    // A failure here leaves only this helper: the calling test is marked as failed but runs on.
    QVERIFY(write_all(file, card));
    // Queued before the click, because the dialog is asked and answered while the click is
    // handled.
    dialogs_.open_answers.push_back(file);
    QTest::mouseClick(load_card_button(*window_), Qt::LeftButton);
}

void PatchCardButtonsTest::save_writes_the_default_card() {
    const QString file = path(QStringLiteral("default.patchcard.json"));
    dialogs_.save_answers.push_back(file);
    QTest::mouseClick(save_card_button(*window_), Qt::LeftButton);

    // The box is taken out by this call, so a later check in the same test sees only the boxes
    // that came after it.
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card saved."));
    QCOMPARE(read_all(file), QByteArray(default_card));
    // With no newline after the closing brace and 20 line breaks of one byte each, the length is
    // 455; breaks written as two bytes would make it 475.
    QCOMPARE(read_all(file).size(), 455);

    const SaveRequest& asked = *dialogs_.last_save;
    QCOMPARE(asked.title, QStringLiteral("Save Patch Card"));
    QCOMPARE(asked.default_suffix, QStringLiteral(".patchcard.json"));
    QStringList filters;
    // Name and pattern are joined into one text, so a single comparison covers the wording and the
    // order of the filters.
    for (const FileFilter& f : asked.filters) filters << f.name + QLatin1Char('=') + f.pattern;
    QCOMPARE(filters, (QStringList{"Patch cards=*.patchcard.json", "JSON=*.json", "All files=*.*"}));
}

void PatchCardButtonsTest::save_dialog_suggests_a_name_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("wav name") << "drone.wav" << "drone.patchcard.json";
    // The blanks are trimmed and only the last suffix is dropped: "  take.2.wav " becomes
    // "take.2", not "take".
    QTest::newRow("blanks dropped first") << "  take.2.wav " << "take.2.patchcard.json";
    // The dot belongs to the folder, so nothing is cut: taking the last dot of the whole text
    // would leave "takes".
    QTest::newRow("folder with a dot") << "takes.old/drone" << "takes.old/drone.patchcard.json";
    QTest::newRow("empty field") << "" << "quorvane_patch.patchcard.json";
    // Blanks alone are trimmed to nothing, so this gets the same stock name as an empty field.
    QTest::newRow("only spaces") << "   " << "quorvane_patch.patchcard.json";
}

void PatchCardButtonsTest::save_dialog_suggests_a_name() {
    QFETCH(QString, field);
    QFETCH(QString, suggested);
    filename_entry(*window_)->setText(field);
    QTest::mouseClick(save_card_button(*window_), Qt::LeftButton);  // cancelled: no answer
    // The request is recorded even when the dialog is cancelled. This check has to come before
    // last_save is dereferenced below.
    QVERIFY(dialogs_.last_save.has_value());
    QCOMPARE(dialogs_.last_save->initial_name, suggested);
}

void PatchCardButtonsTest::save_takes_the_switches_as_shown() {
    // Moves the switch only. The parameter set still holds MED until something syncs it, and here
    // the save must do that.
    QVERIFY(choose(*window_, QStringLiteral("fm rate"), QStringLiteral("LOW")));
    const QString file = path(QStringLiteral("moved.patchcard.json"));
    dialogs_.save_answers.push_back(file);
    QTest::mouseClick(save_card_button(*window_), Qt::LeftButton);
    QVERIFY(read_all(file).contains("\"fm_rate_switch\": \"LOW\",\n"));
    // The save does more than write LOW to the file: it also leaves it in the parameter set, so
    // the two agree afterwards.
    QCOMPARE(window_->params()[PatchKey::fm_rate_switch], Value("LOW"));
}

void PatchCardButtonsTest::cancelled_dialogs_change_nothing() {
    // HIGH differs from the MED in the parameter set, so a cancelled load that still refreshed the
    // switches would be noticed below.
    QVERIFY(choose(*window_, QStringLiteral("osc rate"), QStringLiteral("HIGH")));
    // No answer is queued, for this click or for the save below, so both dialogs are cancelled.
    QTest::mouseClick(load_card_button(*window_), Qt::LeftButton);
    QVERIFY(dialogs_.last_open.has_value());
    QCOMPARE(dialogs_.last_open->title, QStringLiteral("Load Patch Card"));
    // The card filters of the save dialog, then rendered takes, which record their patch.
    QStringList filters;
    for (const FileFilter& f : dialogs_.last_open->filters) filters << f.name + QLatin1Char('=') + f.pattern;
    QCOMPARE(filters, (QStringList{"Patch cards=*.patchcard.json", "JSON=*.json", "All files=*.*",
                                   "Takes=*.wav *.flac *.ogg *.opus *.mp3"}));
    QCOMPARE(switch_variable(*window_, PatchKey::osc_rate_switch).text(), QStringLiteral("HIGH"));

    QTest::mouseClick(save_card_button(*window_), Qt::LeftButton);
    QVERIFY(dialogs_.boxes.empty());
    // Neither a card nor a temporary file is left behind by the cancelled save.
    QVERIFY(QDir(dir_->path()).isEmpty());
}

void PatchCardButtonsTest::round_trip_through_the_buttons() {
    MainWindow& w = *window_;
    // The values are typed and chosen as a user would do it, and all differ from the defaults, so
    // a load that merely reset the panel would fail.
    type_into(rotary(w, PatchKey::base_frequency), QStringLiteral("440"));
    type_into(rotary(w, PatchKey::dropouts), QStringLiteral("7"));
    type_into(bit_crush(w), QStringLiteral("8"));
    QVERIFY(choose(w, QStringLiteral("tape speed"), QStringLiteral("HALF")));
    QVERIFY(choose(w, QStringLiteral("sample rate"), QStringLiteral("48000")));
    const QString file = path(QStringLiteral("mine.patchcard.json"));
    dialogs_.save_answers.push_back(file);
    QTest::mouseClick(save_card_button(w), Qt::LeftButton);
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card saved."));
    // A copy, taken after the save because the save brings the two moved switches into the
    // parameter set. Taken earlier it would still hold NORMAL and 44100.
    const ParamSet saved = w.params();

    // Everything moves elsewhere; the load brings it all back.
    type_into(rotary(w, PatchKey::base_frequency), QStringLiteral("20000"));
    type_into(rotary(w, PatchKey::dropouts), QStringLiteral("0"));
    type_into(bit_crush(w), QStringLiteral("36"));
    QVERIFY(choose(w, QStringLiteral("tape speed"), QStringLiteral("DOUBLE")));
    QVERIFY(choose(w, QStringLiteral("sample rate"), QStringLiteral("22050")));
    dialogs_.open_answers.push_back(file);
    QTest::mouseClick(load_card_button(w), Qt::LeftButton);

    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));
    // Equality of the sets does not prove that the controls followed, so each moved control is
    // read as well.
    QVERIFY(w.params() == saved);
    QCOMPARE(rotary(w, PatchKey::base_frequency)->entry()->text(), QStringLiteral("440"));
    QCOMPARE(rotary(w, PatchKey::dropouts)->entry()->text(), QStringLiteral("7"));
    QCOMPARE(bit_crush(w)->entry()->text(), QStringLiteral("8"));
    QCOMPARE(switch_variable(w, PatchKey::tape_speed_switch).text(), QStringLiteral("HALF"));
    QCOMPARE(switch_captioned(w, QStringLiteral("sample rate"))->button()->text(),
             QStringLiteral("48000"));
}

// Each row loads a card with one known key over the default panel. Two results are given because
// the parameter set can keep a value that the control cannot show.
void PatchCardButtonsTest::partial_card_data() {
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");  // what the parameter set holds afterwards
    QTest::addColumn<QString>("shown");   // what the control shows

    // Clamped to the top of the range, 20000, though 1e300 is far too large for any whole number
    // type.
    QTest::newRow("far above the range") << QByteArray(R"({"base_frequency": 1e300})")
                                         << "base_frequency" << "20000" << "20000";
    // Too long for 64 bits, yet still read as a number and clamped to the lower end, 20, with its
    // sign kept.
    QTest::newRow("huge whole number") << QByteArray(R"({"base_frequency": -123456789012345678901234567890})")
                                       << "base_frequency" << "20" << "20";
    // A half goes to the even neighbour: 2.5 gives 2, where rounding halves up would give 3.
    QTest::newRow("fraction to even") << QByteArray(R"({"osc_amount": 2.5})") << "osc_amount" << "2" << "2";
    // Standard JSON has no NaN or Infinity, but the card reader takes them. NaN ends at 10, the
    // same value as Infinity, and not at the default of 5.
    QTest::newRow("NaN") << QByteArray(R"({"osc_amount": NaN})") << "osc_amount" << "10" << "10";
    QTest::newRow("Infinity") << QByteArray(R"({"osc_amount": Infinity})") << "osc_amount" << "10" << "10";
    QTest::newRow("-Infinity") << QByteArray(R"({"osc_amount": -Infinity})") << "osc_amount" << "0" << "0";
    QTest::newRow("true") << QByteArray(R"({"osc_amount": true})") << "osc_amount" << "1" << "1";
    QTest::newRow("bit crush number 16") << QByteArray(R"({"bit_depth": 16})") << "bit_depth" << "16" << "16";
    QTest::newRow("bit crush text 16") << QByteArray(R"({"bit_depth": "16"})") << "bit_depth" << "16" << "16";
    // The set keeps the text 20, but the control does not take it and stays at its default, 36.
    QTest::newRow("bit crush text 20 kept in params") << QByteArray(R"({"bit_depth": "20"})")
                                                      << "bit_depth" << "20" << "36";
    // Not the same as the whole number 16 above: the real number stays in the set as it is and the
    // control remains at 36.
    QTest::newRow("bit crush 16.0 kept in params") << QByteArray(R"({"bit_depth": 16.0})")
                                                   << "bit_depth" << "<a real number>" << "36";
    QTest::newRow("switch outside its options") << QByteArray(R"({"sample_rate_switch": "FAST"})")
                                                << "sample_rate_switch" << "FAST" << "FAST";
    // A number without quotes is accepted for a switch. Both columns compare it as text, so the
    // row does not tell whether the set holds a number or a text.
    QTest::newRow("switch as a whole number") << QByteArray(R"({"sample_rate_switch": 48000})")
                                              << "sample_rate_switch" << "48000" << "48000";
    // The set gets 4, not 9, and a marker with another value than a saved card has does not stop
    // the load.
    QTest::newRow("later duplicate wins, marker ignored")
        << QByteArray(R"({"__quorvane__": "other", "layer_amp": 9, "layer_amp": 4})")
        << "layer_amp" << "4" << "4";
}

void PatchCardButtonsTest::partial_card() {
    QFETCH(QByteArray, card);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    MainWindow& w = *window_;
    // Dereferenced without a check, so the key column must name an existing key.
    const PatchKey k = *patch_key_from_name(key.toStdString());
    // Copied before the load, as the base for the comparison at the end.
    ParamSet expected = w.params();

    load(card);
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));
    const Value& v = w.params()[k];
    // A real number is compared by its kind alone, so the row does not depend on how it is written
    // out.
    QCOMPARE(v.is_real() ? QStringLiteral("<a real number>") : text_of(v), stored);

    QString on_panel;
    // Three ways to read what is shown: a switch is found by its caption, the bit crush has a
    // control of its own, and the other keys are rotary knobs.
    if (controls::control_for(k).kind == controls::ControlKind::switch_) {
        on_panel = switch_captioned(w, QString::fromUtf8(controls::control_for(k).caption.data()))
                       ->button()->text();
    } else if (k == PatchKey::bit_depth) {
        on_panel = bit_crush(w)->entry()->text();
    } else {
        on_panel = rotary(w, k)->entry()->text();
    }
    QCOMPARE(on_panel, shown);

    // Every other key keeps its value.
    expected.set(k, v);
    QVERIFY(w.params() == expected);
}

void PatchCardButtonsTest::switch_missing_from_card_returns_to_params() {
    // A switch moved since the last sync, and missing from the card, goes back to the value the
    // parameter set holds for it.
    QVERIFY(choose(*window_, QStringLiteral("tape speed"), QStringLiteral("DOUBLE")));
    // The card names only saturation. DOUBLE was not synced, so the set still holds NORMAL, and
    // the load shows that again.
    load(R"({"saturation": 3})");
    QCOMPARE(switch_variable(*window_, PatchKey::tape_speed_switch).text(), QStringLiteral("NORMAL"));
    QCOMPARE(rotary(*window_, PatchKey::saturation)->entry()->text(), QStringLiteral("3"));
}

void PatchCardButtonsTest::values_the_panel_did_not_adopt_reach_save_and_render() {
    // Two values that load without complaint: a real number the bit crush control does not take,
    // and a text the sample rate switch does not offer.
    load(R"({"bit_depth": 16.0, "sample_rate_switch": "FAST"})");
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));

    const QString file = path(QStringLiteral("again.patchcard.json"));
    dialogs_.save_answers.push_back(file);
    QTest::mouseClick(save_card_button(*window_), Qt::LeftButton);
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card saved."));
    const QByteArray saved = read_all(file);
    QVERIFY(saved.contains("\"sample_rate_switch\": \"FAST\",\n"));
    // Written as 16.0, not 16 and not the 36 on show: the save takes this value from the parameter
    // set, not from the control.
    QVERIFY(saved.contains("\"bit_depth\": 16.0,\n"));

    // The engine cannot use a sample rate of FAST: the render says so and writes nothing.
    filename_entry(*window_)->setText(path(QStringLiteral("fast")));
    QVERIFY(press_render(*window_));
    QCOMPARE(dialogs_.boxes.size(), std::size_t{1});
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Render failed"));
    QCOMPARE(dialogs_.boxes[0].text,
             QStringLiteral("sample_rate_switch must be a whole number, not text \"FAST\""));
    QVERIFY(!QFile::exists(path(QStringLiteral("fast.wav"))));
}

void PatchCardButtonsTest::unreadable_card_changes_nothing_data() {
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("base_frequency = 80")
                              << "not valid JSON: Invalid value. (line 1, column 1)";
    // The text is 22 characters long and ends with the comma, so column 23 is the place just past
    // the end, where the next name should begin.
    QTest::newRow("cut short") << QByteArray(R"({"base_frequency": 80,)")
                               << "not valid JSON: Missing a name for object member. (line 1, "
                                  "column 23)";
    // The JSON after the mark is valid, so the mark alone is the reason for the refusal.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"base_frequency\": 80}")
                                     << "the file starts with a byte-order mark";
    // The byte C3 opens a sequence of two bytes, but 28 cannot be its second. The column is that
    // of C3: 29 characters stand before it, counting the opening quote of the text.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"base_frequency\": 80, \"x\": \"\xC3\x28\"}")
                                   << "invalid UTF-8 at line 1, column 30";
    QTest::newRow("a list, not an object")
        << QByteArray("[1, 2]") << "a patch card holds one JSON object, this file holds a list";
    // The good value comes first on purpose. A loader that applied keys while reading would have
    // set dropouts to 5 before it met the bad one.
    QTest::newRow("knob given text") << QByteArray(R"({"dropouts": 5, "base_frequency": "80"})")
                                     << "base_frequency: expected a number, got text";
}

void PatchCardButtonsTest::unreadable_card_changes_nothing() {
    QFETCH(QByteArray, card);
    QFETCH(QString, reason);
    // Left unsynced, so the switch shows LOW while the set holds MED. The two checks at the end
    // need this difference.
    QVERIFY(choose(*window_, QStringLiteral("osc rate"), QStringLiteral("LOW")));
    const ParamSet before = window_->params();

    load(card);
    QCOMPARE(dialogs_.boxes.size(), std::size_t{1});
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Patch Card"));
    // Both places are filled in one call, so a percent sign in the path is not taken for the place
    // of the reason.
    QCOMPARE(dialogs_.boxes[0].text, QStringLiteral("Could not load patch card.\n\n\"%1\": %2")
                                         .arg(path(QStringLiteral("in.patchcard.json")), reason));
    QVERIFY(window_->params() == before);
    // The knob still shows the default 0, so nothing of a refused card reached the panel, not even
    // its valid keys.
    QCOMPARE(rotary(*window_, PatchKey::dropouts)->entry()->text(), QStringLiteral("0"));
    // A refused load leaves a moved switch where it is, whereas a successful one would have put it
    // back to the value in the set.
    QCOMPARE(switch_variable(*window_, PatchKey::osc_rate_switch).text(), QStringLiteral("LOW"));
}

void PatchCardButtonsTest::save_failure_is_reported() {
    // Neither missing nor missing/folder exists, and the save is expected to report that and not
    // to create them.
    dialogs_.save_answers.push_back(path(QStringLiteral("missing/folder/x.patchcard.json")));
    QTest::mouseClick(save_card_button(*window_), Qt::LeftButton);
    QCOMPARE(dialogs_.boxes.size(), std::size_t{1});
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Patch Card"));
    // Only the outer folder is put in, at both places in the message, and the text adds "/folder"
    // to it.
    const QString missing = path(QStringLiteral("missing"));
    QCOMPARE(dialogs_.boxes[0].text,
             QStringLiteral("Could not save patch card.\n\nCould not write \"%1/folder/x.patchcard.json\": "
                            "No such file or directory: the folder \"%1/folder\" is missing.")
                 .arg(missing));
}

void PatchCardButtonsTest::load_by_name_as_at_start() {
    // A card named on the command line: no dialog, the button's rules and messages.
    const QString file = path(QStringLiteral("start.patchcard.json"));
    // 440.4 is rounded to the 440 checked below, as for a card loaded through the button.
    QVERIFY(write_all(file, R"({"base_frequency": 440.4, "tape_speed_switch": "HALF"})"));
    window_->load_patch_card_file(file);
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));
    // init() has cleared the record, so an empty last_open proves that no open dialog was asked.
    QVERIFY(!dialogs_.last_open.has_value());
    QCOMPARE(rotary(*window_, PatchKey::base_frequency)->entry()->text(), QStringLiteral("440"));
    QCOMPARE(switch_variable(*window_, PatchKey::tape_speed_switch).text(), QStringLiteral("HALF"));

    // Taken after the first load, so the failed one must keep the values of that card and not
    // return to the defaults.
    const ParamSet before = window_->params();
    window_->load_patch_card_file(path(QStringLiteral("missing.patchcard.json")));
    // The box of the first load was already taken out above, so this one belongs to the missing
    // file.
    QCOMPARE(dialogs_.boxes.size(), std::size_t{1});
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Patch Card"));
    QCOMPARE(dialogs_.boxes[0].text,
             QStringLiteral("Could not load patch card.\n\ncannot open \"%1\": No such file or directory")
                 .arg(path(QStringLiteral("missing.patchcard.json"))));
    QVERIFY(window_->params() == before);
}

// One object serves all the tests, so what they must not share has to be renewed in init().
int run_patch_card_buttons_tests(int argc, char** argv) {
    PatchCardButtonsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "patch_card_buttons_test.moc"
