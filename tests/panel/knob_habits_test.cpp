// The knobs' habits beside drag and typing: wheel, double-click, arrow and page keys in
// the entry, value signals, undo and what assistive technology learns of them. Every gesture is
// played as real events on the panel's own widgets.

#include "knobs/knob_canvas.h"
#include "knobs/switch_variable.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "pointer.h"
#include "window_helpers.h"
#include "work_folder.h"

#include <QAccessible>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace quorvane::panel::testing {

namespace {

// The data tables carry a key as its plain int, so one int column serves rotary knobs and the bit
// crush knob alike. The overloads of play_on, entry_of and shown that take an int cast it straight
// back, so a row must hold a value made here from a real PatchKey.
int key_row(PatchKey key) { return static_cast<int>(key); }

// The bit crush knob is a DiscreteKnob with a finder of its own; the other keys are looked up as
// rotary knobs. This function and entry_of branch on that one key, so another discrete knob would
// need a case in both.
QWidget* canvas_of(const MainWindow& w, PatchKey key) {
    if (key == PatchKey::bit_depth) return bit_crush(w)->canvas();
    return rotary(w, key)->canvas();
}

QLineEdit* entry_of(const MainWindow& w, PatchKey key) {
    if (key == PatchKey::bit_depth) return bit_crush(w)->entry();
    return rotary(w, key)->entry();
}

QLineEdit* entry_of(const MainWindow& w, int key) { return entry_of(w, static_cast<PatchKey>(key)); }


// One wheel event on a knob's face, as the toolkit delivers it.
void wheel(QWidget* canvas, QPoint angle, QPoint pixels, Qt::KeyboardModifiers modifiers,
           std::uint64_t timestamp_ms) {
    // The point is relative to the canvas, and the event needs the same point in screen
    // coordinates too. Its x of 35 is also the x at which play_on presses and moves.
    const QPointF at(35, 35);
    QWheelEvent event(at, canvas->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // The time stamp is set by hand because the undo rows depend on it: notches close in time make
    // one undo step and distant ones make two. The scripts can so stand seconds apart without the
    // test waiting.
    event.setTimestamp(timestamp_ms);
    // sendEvent handles the event before it returns and does not take ownership of it, so the
    // event may live on the stack and the caller may compare values right away.
    QApplication::sendEvent(canvas, &event);
}

// Plays a script of gestures on a knob. Tokens: "a120" a wheel event of 120 angle units, "p5" one
// of 5 pixels only, each optionally led by c (Ctrl) and s (Shift) and followed by @ms (its time
// stamp; events without one come 10 ms apart) and xN (N such events); "P40" presses the face at
// y 40, "M30" moves there with the button held; "D20" double-clicks at y 20; "U", "N", "PU",
// "PD", "H", "E": Up, Down, PageUp, PageDown, Home, End in the entry; "T100" types 100 and Return.
void play_on(const MainWindow& w, PatchKey key, const QString& script) {
    QWidget* canvas = canvas_of(w, key);
    QLineEdit* entry = entry_of(w, key);
    // The clock starts anew with each call, so an unstamped first wheel event comes at 1010. Two
    // calls on the same knob therefore reuse the same times.
    std::uint64_t clock = 1000;
    for (QString token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        int times = 1;
        // The repeat count is cut off before the token is read further, so "a120x12" becomes
        // "a120" played twelve times. It looks for the first x anywhere in the token, so text
        // typed with T can hold neither an x nor a space.
        if (const qsizetype x = token.indexOf(QLatin1Char('x')); x > 0) {
            times = token.mid(x + 1).toInt();
            token.truncate(x);
        }
        for (int i = 0; i < times; ++i) {
            // The order of these tests matters: "PU" and "PD" are matched whole before the P
            // branch, which in turn asks for a digit. The wheel letters are lower case, so a "p5"
            // gets past the capital P test and reaches the last branch.
            if (token == QLatin1String("U")) QTest::keyClick(entry, Qt::Key_Up);
            else if (token == QLatin1String("N")) QTest::keyClick(entry, Qt::Key_Down);
            else if (token == QLatin1String("PU")) QTest::keyClick(entry, Qt::Key_PageUp);
            else if (token == QLatin1String("PD")) QTest::keyClick(entry, Qt::Key_PageDown);
            else if (token == QLatin1String("H")) QTest::keyClick(entry, Qt::Key_Home);
            else if (token == QLatin1String("E")) QTest::keyClick(entry, Qt::Key_End);
            else if (token.startsWith(QLatin1Char('T'))) {
                // The new text replaces the old in one go, and the Return after it is what commits
                // the value. Without that key the knob would still hold its earlier one.
                entry->setText(token.mid(1));
                QTest::keyClick(entry, Qt::Key_Return);
            }
            else if (token.startsWith(QLatin1Char('P')) && token.size() > 1 && token[1].isDigit())
                press_at(canvas, 35, token.mid(1).toInt());
            else if (token.startsWith(QLatin1Char('M'))) move_held(canvas, 35, token.mid(1).toInt());
            else if (token.startsWith(QLatin1Char('D'))) {
                // As the toolkit delivers a double-click: a click, then the second press as a
                // double-click event.
                const QPoint at(35, token.mid(1).toInt());
                // On the bit crush knob this click already changes the value, so a double-click
                // has to end at the default from whatever the click left behind.
                QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
                QTest::mouseDClick(canvas, Qt::LeftButton, {}, at);
            }
            else {
                Qt::KeyboardModifiers mods;
                // Counts the leading modifier letters. For "ca120" it stops at 1 with Ctrl set,
                // the kind is the letter a and the amount starts right after it.
                qsizetype at = 0;
                for (; token[at] == QLatin1Char('c') || token[at] == QLatin1Char('s'); ++at)
                    mods |= token[at] == QLatin1Char('c') ? Qt::ControlModifier : Qt::ShiftModifier;
                const QChar kind = token[at];
                const QStringList amount_time = token.mid(at + 1).split(QLatin1Char('@'));
                const int amount = amount_time[0].toInt();
                // A stamp moves the clock itself, so an unstamped event after "a120@1100" comes at
                // 1110. Repeats of a stamped token all carry the same time, while repeats of an
                // unstamped one stay 10 ms apart.
                clock = amount_time.size() > 1 ? amount_time[1].toULongLong() : clock + 10;
                if (kind == QLatin1Char('a')) wheel(canvas, {0, amount}, {}, mods, clock);
                else if (kind == QLatin1Char('p')) wheel(canvas, {}, {0, amount}, mods, clock);
                else qFatal("bad token %s", qPrintable(token));
            }
        }
    }
}

void play_on(const MainWindow& w, int key, const QString& script) {
    play_on(w, static_cast<PatchKey>(key), script);
}

}  // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// its namesake, and init and cleanup run around each row. A row therefore starts from a new window
// with default values and an empty undo history.
class KnobHabitsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wheel_data();
    void wheel();
    void double_click_data();
    void double_click();
    void entry_keys_data();
    void entry_keys();
    void undo_steps_data();
    void undo_steps();
    void undo_covers_switches_seeds_and_loads();
    void entry_keeps_its_own_undo_while_editing();
    void value_changed_once_per_real_change();
    void controls_tell_assistive_technology();

private:
    // Reads the window's parameter set and not the widget, which is why the tests compare the
    // entry's text separately. It suits knobs; a switch's choice can be ahead of the set, so
    // switches are read through their variable.
    QString shown(int key) const { return shown(static_cast<PatchKey>(key)); }
    QString shown(PatchKey key) const { return text_of(window_->params()[key]); }
    // Edit > Undo and Edit > Redo, enabled while there is something to undo or redo.
    QAction* undo() const { return menu_action(*window_, "Edit", "Undo"); }
    QAction* redo() const { return menu_action(*window_, "Edit", "Redo"); }
    void activate();

    WorkFolder work_;
    FakeDialogs dialogs_;
    // Declared last and so destroyed first, which keeps the dialogs and the folder alive for as
    // long as the window. The window goes on using dialogs_ itself: answers pushed after it was
    // built still reach it.
    std::unique_ptr<MainWindow> window_;
};

// The folder is entered before the window exists, so relative file names used by the window and
// the test mean the same place. The dialogs are reset in place before the window is handed them,
// which clears boxes and answers left from the last row.
void KnobHabitsTest::init() {
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
}

void KnobHabitsTest::cleanup() {
    // The window goes while its work folder is still current, so nothing it does on closing can
    // happen elsewhere.
    window_.reset();
    work_.leave();
}

// Key sequences reach the window's shortcuts only when it is the active window, and a field can
// take the focus only then. Both the exposing and the activation may take a few rounds of the
// event loop, hence the waiting.
void KnobHabitsTest::activate() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QApplication::setActiveWindow(window_.get());
    QTRY_VERIFY(window_->isActiveWindow());
}

void KnobHabitsTest::wheel_data() {
    QTest::addColumn<int>("key");  // a PatchKey
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("value");

    const int base = key_row(PatchKey::base_frequency);  // 20 to 20000, starts at 55
    const int amount = key_row(PatchKey::osc_amount);    // 0 to 10, starts at 5
    const int crush = key_row(PatchKey::bit_depth);      // "36", "24", ... "4", starts at "36"
    QTest::newRow("a notch up") << base << "a120" << "56";
    QTest::newRow("a notch down") << amount << "a-120" << "4";
    QTest::newRow("two notches in one event") << amount << "a240" << "7";
    // An ordinary notch is 120 angle units. Three events of 40 add up to one and move 5 to 6; in
    // the next row two of them give 80 and the value stays.
    QTest::newRow("fine wheel adds up") << amount << "a40x3" << "6";
    QTest::newRow("fine wheel short of a notch") << amount << "a40x2" << "5";
    // Pixels are gathered across events as well: 12 of them are enough for one step and not enough
    // for two.
    QTest::newRow("touchpad pixels add up") << amount << "p4 p4 p4" << "6";
    // The first 60 units are forgotten when the direction turns, so the two events of -60 make a
    // full notch down, 5 to 4. Had the rest been kept, the sum would be only -60 and the value
    // would stay 5.
    QTest::newRow("turning back drops the rest") << amount << "a60 a-60 a-60" << "4";
    QTest::newRow("Ctrl: ten steps") << base << "ca120" << "65";
    QTest::newRow("clamped at the end") << amount << "ca120x3" << "10";
    QTest::newRow("Shift: a semitone") << base << "sa120" << "58";
    // Guards against rounding at each notch. From 55, whole numbers carried along would run 58,
    // 61, 65 and so on to 109; only the unrounded frequency lands on 110 after twelve semitones.
    QTest::newRow("Shift: twelve notches an octave") << base << "sa120x12" << "110";
    // Half of 55 is 27.5, shown as 28. Together with the 110.5 shown as 110 in the accessibility
    // test, this fits halves going to the even neighbour.
    QTest::newRow("Shift: an octave down") << base << "sa-120x12" << "28";
    QTest::newRow("Shift: up and back") << base << "sa120x7 sa-120x7" << "55";
    QTest::newRow("Shift elsewhere: a step") << amount << "sa120" << "6";
    // Forward means along the option list, so turning up lowers the number shown, 36 to 24. The
    // list does not wrap: a notch down at "36" stays there, and ten steps with Ctrl stop at "4".
    QTest::newRow("bit crush: an option forward") << crush << "a120" << "24";
    QTest::newRow("bit crush: stops at the first") << crush << "a-120" << "36";
    QTest::newRow("bit crush: Ctrl") << crush << "ca120" << "4";
}

void KnobHabitsTest::wheel() {
    QFETCH(int, key);
    QFETCH(QString, script);
    QFETCH(QString, value);
    play_on(*window_, key, script);
    QCOMPARE(shown(key), value);
    // The parameter set and the entry are checked apart, since a gesture could change one and
    // leave the other behind.
    QCOMPARE(entry_of(*window_, key)->text(), value);
}

void KnobHabitsTest::double_click_data() {
    QTest::addColumn<int>("key");  // a PatchKey
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("value");

    QTest::newRow("base frequency") << key_row(PatchKey::base_frequency) << "440" << 40 << "55";
    QTest::newRow("osc amount") << key_row(PatchKey::osc_amount) << "9" << 10 << "5";
    QTest::newRow("saturation") << key_row(PatchKey::saturation) << "7" << 60 << "0";
    // The presses of the double-click step the bit crush knob first; the default wins.
    QTest::newRow("bit crush, upper half") << key_row(PatchKey::bit_depth) << "8" << 10 << "36";
    QTest::newRow("bit crush, lower half") << key_row(PatchKey::bit_depth) << "8" << 60 << "36";
}

void KnobHabitsTest::double_click() {
    QFETCH(int, key);
    QFETCH(QString, before);
    QFETCH(int, y);
    QFETCH(QString, value);
    // The starting value is typed, which leaves an undo step of its own under the double-click.
    // The undo at the end must therefore return to this value and not to the default.
    play_on(*window_, key, QStringLiteral("T") + before);
    QCOMPARE(shown(key), before);
    // Traced for bit crush at y 10: from "8" the click in the upper half moves one option on, then
    // the double-click resets to "36". At y 60 the click moves the other way with the same end.
    play_on(*window_, key, QStringLiteral("D%1").arg(y));
    QCOMPARE(shown(key), value);
    QCOMPARE(entry_of(*window_, key)->text(), value);
    // The double-click with its presses is one step.
    undo()->trigger();
    // A single undo has to pass over the option the click chose on its way. Were click and reset
    // two steps, this would show that option instead of the value typed before.
    QCOMPARE(shown(key), before);
}

void KnobHabitsTest::entry_keys_data() {
    QTest::addColumn<int>("key");  // a PatchKey
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("value");

    QTest::newRow("Up") << key_row(PatchKey::osc_amount) << "U" << "6";
    QTest::newRow("Down") << key_row(PatchKey::osc_amount) << "N" << "4";
    QTest::newRow("PageUp clamps") << key_row(PatchKey::osc_amount) << "PU" << "10";
    QTest::newRow("PageDown clamps") << key_row(PatchKey::osc_amount) << "PD" << "0";
    QTest::newRow("PageUp on base frequency") << key_row(PatchKey::base_frequency) << "PU" << "65";
    // The entry is rewritten after a key changes the value, so the next key counts from the new
    // one: 55, 56, 57 and back to 56.
    QTest::newRow("Up twice, Down once") << key_row(PatchKey::base_frequency) << "U U N" << "56";
    QTest::newRow("bit crush Up") << key_row(PatchKey::bit_depth) << "U" << "24";
    QTest::newRow("bit crush PageUp") << key_row(PatchKey::bit_depth) << "PU" << "4";
    QTest::newRow("bit crush Down at the first") << key_row(PatchKey::bit_depth) << "N" << "36";
    QTest::newRow("Home and End edit text") << key_row(PatchKey::base_frequency) << "H E" << "55";
}

void KnobHabitsTest::entry_keys() {
    QFETCH(int, key);
    QFETCH(QString, script);
    QFETCH(QString, value);
    QLineEdit* entry = entry_of(*window_, key);
    // The cursor starts between the two digits of "55", so a Home and End pair that did nothing
    // would leave it at 1 and not at 2.
    entry->setCursorPosition(1);
    play_on(*window_, key, script);
    QCOMPARE(shown(key), value);
    QCOMPARE(entry->text(), value);
    if (script == QLatin1String("H E")) {
        QCOMPARE(entry->cursorPosition(), 2);  // End moved the cursor, nothing else
        QVERIFY(!undo()->isEnabled());
    }
}

void KnobHabitsTest::undo_steps_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("values");  // after the script, then after each undo

    // On base frequency, from 55. One drag or one burst of notches is one step.
    QTest::newRow("one drag") << "P40 M39 M35 M30" << QStringList{"65", "55"};
    // Scripts have no release token, so it is the second press that begins the new drag. A pixel
    // upwards is one step here: 10 pixels take 55 to 65, and 5 more take it to 70.
    QTest::newRow("two drags") << "P40 M30 P40 M35" << QStringList{"70", "65", "55"};
    // The value is back at 55 when the drag ends, so nothing may be left to undo and the list
    // holds just the one value.
    QTest::newRow("a drag back to its start") << "P40 M30 M40" << QStringList{"55"};
    QTest::newRow("one burst of notches") << "a120 a120@1100 a120@1200" << QStringList{"58", "55"};
    // The gap of 100 ms keeps the first two notches together and the gap of 3900 ms splits off the
    // third. One undo thus takes 58 to 57 and the next goes straight to 55.
    QTest::newRow("two bursts") << "a120@1000 a120@1100 a120@5000" << QStringList{"58", "57", "55"};
    // The notches are only 10 ms apart by their stamps, yet the key between them ends the first
    // burst, so three undo steps result.
    QTest::newRow("a burst broken by a key") << "a120 U a120" << QStringList{"58", "57", "56", "55"};
    QTest::newRow("semitones, one burst") << "sa120x12" << QStringList{"110", "55"};
    QTest::newRow("typed") << "T440 T441" << QStringList{"441", "440", "55"};
    QTest::newRow("keys") << "U PU" << QStringList{"66", "56", "55"};
}

void KnobHabitsTest::undo_steps() {
    QFETCH(QString, script);
    QFETCH(QStringList, values);
    const PatchKey key = PatchKey::base_frequency;
    play_on(*window_, key, script);
    QStringList seen{shown(key)};
    // Undoing goes on until the action is disabled, not for a fixed count, so a step too many or
    // too few changes the length of the list and fails the comparison.
    while (undo()->isEnabled()) {
        undo()->trigger();
        seen << shown(key);
    }
    QCOMPARE(seen, values);
    // Redo walks the same steps forward again.
    QStringList again;
    while (redo()->isEnabled()) {
        redo()->trigger();
        // Redo yields oldest first, so prepending restores the newest-first order of the table.
        // For "T440 T441" it shows 440, then 441, giving 441, 440; the starting 55 is never redone
        // and is added after the loop.
        again.prepend(shown(key));
    }
    again << values.last();
    QCOMPARE(again, values);
}

void KnobHabitsTest::undo_covers_switches_seeds_and_loads() {
    MainWindow& w = *window_;
    const std::uint64_t first_seed = w.next_seed();
    QVERIFY(choose(w, QStringLiteral("osc rate"), QStringLiteral("HIGH")));
    menu_action(w, "Take", "New Seed")->trigger();
    const std::uint64_t second_seed = w.next_seed();
    QFile card(QStringLiteral("low.patchcard.json"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write(R"({"base_frequency": 440, "bit_depth": "8", "osc_rate_switch": "LOW"})");
    // Closing writes out what QFile has buffered, so the card is complete on disk before the panel
    // reads it.
    card.close();
    dialogs_.open_answers.push_back(QStringLiteral("low.patchcard.json"));
    QTest::mouseClick(load_card_button(w), Qt::LeftButton);
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));

    // What each step shows: base frequency, bit crush, osc rate, seed.
    const auto state = [&] {
        // The seed is shown only as the first one or another, to keep the expected lines fixed
        // while the number itself may vary. That is why the exact second seed is compared
        // separately at the end.
        return QStringLiteral("%1 %2 %3 %4")
            .arg(shown(PatchKey::base_frequency), shown(PatchKey::bit_depth),
                 switch_variable(w, PatchKey::osc_rate_switch).text(),
                 w.next_seed() == first_seed ? QStringLiteral("first") : QStringLiteral("second"));
    };
    QCOMPARE(undo()->text(), QStringLiteral("&Undo load low.patchcard.json"));
    // Newest first. The card changes three controls but is undone at once, from "440 8 LOW" to "55
    // 36 HIGH"; then the seed goes back, and last the switch returns to MED.
    const QStringList steps{"440 8 LOW second", "55 36 HIGH second", "55 36 HIGH first",
                            "55 36 MED first"};
    QStringList seen{state()};
    for (int i = 0; i < 3; ++i) {
        undo()->trigger();
        seen << state();
    }
    QCOMPARE(seen, steps);
    QVERIFY(!undo()->isEnabled());
    QStringList forward;
    for (int i = 0; i < 3; ++i) {
        redo()->trigger();
        forward << state();
    }
    // After three undos the window stands at the last entry, so redo shows the third, second and
    // first.
    QCOMPARE(forward, (QStringList{steps[2], steps[1], steps[0]}));
    // Redo must bring back the very seed that was drawn, not draw a fresh one; the state line
    // would read "second" in either case.
    QCOMPARE(w.next_seed(), second_seed);
    // A switch is undone as it is changed: on its variable; the parameter set learns it at the
    // next render or save.
    QCOMPARE(w.params()[PatchKey::osc_rate_switch], Value("LOW"));
}

void KnobHabitsTest::entry_keeps_its_own_undo_while_editing() {
    activate();
    MainWindow& w = *window_;
    // Sends the keys and returns the field's text together with the osc amount. One string so
    // tells who acted: the field changes the first part, the panel's history the second.
    const auto keys = [&](QLineEdit* entry, QKeySequence sequence) {
        QTest::keySequence(entry, sequence);
        return entry->text() + QLatin1Char(' ') + shown(PatchKey::osc_amount);
    };
    const QKeySequence undo(Qt::CTRL | Qt::Key_Z);
    const QKeySequence redo(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    // Gives the panel one step to undo, 5 to 6, on a knob other than the two being edited.
    play_on(w, PatchKey::osc_amount, QStringLiteral("a120"));

    QLineEdit* base = entry_of(w, PatchKey::base_frequency);
    base->setFocus();
    QTRY_VERIFY(base->hasFocus());
    // No edit pending: Ctrl+Z is the panel's.
    QCOMPARE(keys(base, undo), QStringLiteral("55 5"));
    // An edit pending: Ctrl+Shift+Z and Ctrl+Z are the field's; once the field shows the value
    // again, they are the panel's.
    base->end(false);
    QTest::keyClicks(base, QStringLiteral("0"));
    // The panel does have a step to redo at this point, so an amount still at 5 proves the keys
    // were kept from it while the field held an unfinished edit.
    QCOMPARE(keys(base, redo), QStringLiteral("550 5"));
    QCOMPARE(keys(base, undo), QStringLiteral("55 5"));
    // The field could itself redo the typed 0, but its text matches the knob's value again, so the
    // keys go to the panel and the amount returns to 6.
    QCOMPARE(keys(base, redo), QStringLiteral("55 6"));

    QLineEdit* crush = entry_of(w, PatchKey::bit_depth);
    crush->setFocus();
    QTRY_VERIFY(crush->hasFocus());
    crush->end(false);
    QTest::keyClicks(crush, QStringLiteral("0"));
    // The first undo turns "360" back into "36" and leaves the amount at 6. The second finds no
    // pending edit and undoes the panel's step instead.
    QCOMPARE(keys(crush, undo), QStringLiteral("36 6"));
    QCOMPARE(keys(crush, undo), QStringLiteral("36 5"));
}

void KnobHabitsTest::value_changed_once_per_real_change() {
    MainWindow& w = *window_;
    RotaryKnob* amount = rotary(w, PatchKey::osc_amount);
    DiscreteKnob* crush = bit_crush(w);
    QSignalSpy amount_spy(amount, &RotaryKnob::valueChanged);
    QSignalSpy crush_spy(crush, &DiscreteKnob::valueChanged);
    OptionSwitch* rate = switch_captioned(w, QStringLiteral("osc rate"));
    QSignalSpy rate_spy(rate, &OptionSwitch::valueChanged);

    // Traced: 3 pixels up take 5 to 8 and signal once, typing 8 twice signals nothing, and the
    // drag to y 0 is clamped at 10 and signals again. Moving further up and the notch after it
    // leave 10 as it is.
    play_on(w, PatchKey::osc_amount, QStringLiteral("P40 M37 T8 T8 P40 M0 M-10 a120"));
    // 5 to 8 by the drag, 8 typed twice, the top reached and held, a notch beyond it.
    QCOMPARE(amount_spy.size(), 2);
    QCOMPARE(amount_spy.at(0).at(0).toDouble(), 8.0);
    QCOMPARE(amount_spy.at(1).at(0).toDouble(), 10.0);
    QCOMPARE(amount->property("value").toDouble(), 10.0);
    // Setting the value from code follows the same rule: an equal value sends no signal.
    amount->set_value(Value(10));
    QCOMPARE(amount_spy.size(), 2);

    // The press in the lower half asks for the option before "36", which does not exist, so it
    // sends nothing. Typing "24" once the upper press has chosen it is silent too.
    play_on(w, PatchKey::bit_depth, QStringLiteral("P60 P10 T24 N"));
    QCOMPARE(crush_spy.size(), 2);  // "24" by the upper press, "36" by Down
    QCOMPARE(crush_spy.at(1).at(0).toString(), QStringLiteral("36"));
    QCOMPARE(crush->property("value").toString(), QStringLiteral("36"));

    QVERIFY(choose(w, QStringLiteral("osc rate"), QStringLiteral("MED")));
    QVERIFY(choose(w, QStringLiteral("osc rate"), QStringLiteral("LOW")));
    // MED is the value the switch starts with, so choosing it is no change and only LOW is
    // counted.
    QCOMPARE(rate_spy.size(), 1);
    QCOMPARE(rate->property("value").toString(), QStringLiteral("LOW"));
}

void KnobHabitsTest::controls_tell_assistive_technology() {
    MainWindow& w = *window_;
    // Moves one knob off its default, so the list below shows that the current value is announced
    // and not the one the knob was built with.
    play_on(w, PatchKey::base_frequency, QStringLiteral("T440"));
    QStringList seen;
    for (KnobBase* knob : knobs(w)) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(knob);
        QVERIFY(a != nullptr);
        QCOMPARE(a->role(), QAccessible::Dial);
        seen << a->text(QAccessible::Name) + QLatin1Char('=') + a->text(QAccessible::Value);
    }
    // The names are the captions seen on the panel and the order is that of the controls, so
    // renaming, adding or moving a knob changes this list.
    QCOMPARE(seen, (QStringList{"base frequency=440", "osc amount=5", "layers=2", "detune=3",
                                "layer amp=2", "drift=2", "random drift=2", "glitch rate=2",
                                "glitch amount=2", "bit crush=36", "saturation=0", "dropouts=0",
                                "minutes=2"}));

    QAccessibleValueInterface* value =
        QAccessible::queryAccessibleInterface(rotary(w, PatchKey::base_frequency))->valueInterface();
    QVERIFY(value != nullptr);
    QCOMPARE(value->currentValue().toDouble(), 440.0);
    QCOMPARE(value->minimumValue().toDouble(), 20.0);
    QCOMPARE(value->maximumValue().toDouble(), 20000.0);
    QCOMPARE(value->minimumStepSize().toDouble(), 1.0);
    // Assistive technology can also set the value. It passes through the knob's own rounding, so
    // 110.5 ends as a whole number in the parameter set.
    value->setCurrentValue(110.5);
    QCOMPARE(shown(PatchKey::base_frequency), QStringLiteral("110"));

    QStringList switches;
    QVERIFY(choose(w, QStringLiteral("tape speed"), QStringLiteral("DOUBLE")));
    for (OptionSwitch* s : w.findChildren<OptionSwitch*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(s);
        QCOMPARE(a->role(), QAccessible::ComboBox);
        switches << a->text(QAccessible::Name) + QLatin1Char('=') + a->text(QAccessible::Value);
    }
    QCOMPARE(switches, (QStringList{"osc rate=MED", "harmonics=MED", "fm rate=MED",
                                    "tape speed=DOUBLE", "sample rate=44100"}));
    // What takes the focus carries the caption too.
    QCOMPARE(QAccessible::queryAccessibleInterface(entry_of(w, PatchKey::bit_depth))
                 ->text(QAccessible::Name),
             QStringLiteral("bit crush"));
}

// Called from the table in main.cpp. qExec returns the number of failed tests, which main adds up
// over the classes, and the arguments are passed on so that Qt Test's own options still work.
int run_knob_habits_tests(int argc, char** argv) {
    KnobHabitsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "knob_habits_test.moc"
