/*
 * Tests a knob that picks one option from a list, through the mouse, typed text and calls from
 * code. Bench builds a fresh knob beside a parameter set, and the tests compare the entry's text
 * with the value stored there. Before many of the actions the stored value is overwritten with a
 * marker, so a passing check proves that the action itself wrote the option, or that a refused
 * value wrote nothing. The tests that depend on keyboard focus first show the window and wait
 * until it is active.
 */
#include "knobs/discrete_knob.h"
#include "knobs/knob_canvas.h"
#include "knob_values.h"
#include "pointer.h"
#include "support/knob_typing_cases.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>

// Lets Value be a test data column in set_value_data() and be fetched in set_value(); the macro
// has to stand outside every namespace.
Q_DECLARE_METATYPE(quorvane::Value)

namespace quorvane::panel::testing {

namespace {

constexpr PatchKey key = PatchKey::bit_depth;

std::vector<Value> bit_crush_labels() {
    return {"36", "24", "16", "14", "12", "10", "8", "6", "5", "4"};
}

// The panel's bit crush knob on its own, with a parameter set that holds what it shows.
struct Bench {
    // Declared before parent, so destroyed after it: parent deletes its child knob while the
    // parameter set still exists.
    ParamSet params;
    QWidget parent;
    DiscreteKnob* knob;
    explicit Bench(std::vector<Value> options = bit_crush_labels(), Value initial = "36")
        : knob(new DiscreteKnob(&parent, key, options, initial, 70, QStringLiteral("bit crush"))) {
        // Has to leave the initial option in params at once, since construction() reads stored()
        // without touching the knob.
        keep_values(*knob, params);
    }

    QString entry() const { return knob->entry()->text(); }
    QString stored() const {
        // A number in the set gives "<not text>", so a comparison also fails when the right option
        // is stored with the wrong type.
        const Value& v = params[key];
        return v.is_text() ? QString::fromStdString(v.as_text()) : QStringLiteral("<not text>");
    }
    void show_active() {
        parent.show();
        parent.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&parent));
    }
};

}  // namespace

class DiscreteKnobTest : public QObject {
    Q_OBJECT
private slots:
    void construction_data();
    void construction();
    void pointer_data();
    void pointer();
    void accumulator_keeps_the_remainder();
    void typed_text_data();
    void typed_text();
    void focus_loss_rewrites_the_current_option();
    void press_on_entry_selects_all();
    void set_value_data();
    void set_value();
    void single_option_never_moves();
};

void DiscreteKnobTest::construction_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("selected");

    QTest::newRow("default label") << QStringList{"36", "24", "16"} << "36" << "36";
    // "20" is not among the options, so the knob falls back to the first one, "36".
    QTest::newRow("no option: the first") << QStringList{"36", "24", "16"} << "20" << "36";
    QTest::newRow("lower-case options upper-cased") << QStringList{"low", "med"} << "med" << "MED";
    QTest::newRow("equal after upper-casing: the first") << QStringList{"a", "A", "b"} << "A" << "A";
}

void DiscreteKnobTest::construction() {
    QFETCH(QStringList, options);
    QFETCH(QString, initial);
    QFETCH(QString, selected);
    std::vector<Value> values;
    for (const QString& o : options) values.emplace_back(o.toStdString());
    Bench bench(values, Value(initial.toStdString()));
    QCOMPARE(bench.entry(), selected);
    QCOMPARE(bench.stored(), selected);
    QCOMPARE(bench.knob->caption()->text(), QStringLiteral("bit crush"));
}

void DiscreteKnobTest::pointer_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("selected");

    // The canvas is 70 pixels, its centre line at y 35; 120 pixels of offset make one step.
    QTest::newRow("press on the upper half") << "36" << "p10" << "24";
    QTest::newRow("press on the lower half at the start") << "36" << "p60" << "36";
    // y 35 has offset 0 and counts as the lower half, so the press goes back from "16" to "24"; y
    // 34 in the next row still goes forward.
    QTest::newRow("press on the centre line steps back") << "16" << "p35" << "24";
    QTest::newRow("press on the last upper row") << "36" << "p34" << "24";
    // The press itself takes "36" to "24" and adds nothing to the sum; three motions of 30 make
    // 90, short of 120.
    QTest::newRow("30 above: 3 motions, no step yet") << "36" << "p5 m5 m5 m5" << "24";
    QTest::newRow("30 above: the 4th motion steps") << "36" << "p5 m5 m5 m5 m5" << "16";
    // The offset is 35 + 205 = 240, so after the press on "24" a single motion goes past "16" to
    // "14".
    QTest::newRow("240 above: two steps per motion") << "36" << "p-205 m-205" << "14";
    QTest::newRow("10 below: 11 motions") << "16" << "p45" + QString(" m45").repeated(11) << "24";
    QTest::newRow("10 below: the 12th motion steps back")
        << "16" << "p45" + QString(" m45").repeated(12) << "36";
    // Only the press moves the knob, from "16" to "14"; motions at y 35 add 0.
    QTest::newRow("along the centre line") << "16" << "p10 m35 m35 m35" << "14";
    QTest::newRow("held above at the end") << "4" << "p-85 m-85 m-85" << "4";
}

void DiscreteKnobTest::pointer() {
    QFETCH(QString, start);
    QFETCH(QString, gesture);
    QFETCH(QString, selected);
    Bench bench;
    bench.knob->set_value(Value(start.toStdString()));
    // Set after set_value(), which would otherwise replace the marker with the start option.
    bench.params.set(key, Value("stale"));  // a press writes the option even when it stays
    play(bench.knob->canvas(), gesture);
    QCOMPARE(bench.entry(), selected);
    QCOMPARE(bench.stored(), selected);
}

void DiscreteKnobTest::accumulator_keeps_the_remainder() {
    Bench bench;
    bench.knob->set_value(Value("16"));
    // The motion adds 35 - 154 = -119, one short of a step back, so the knob stays on "24".
    play(bench.knob->canvas(), QStringLiteral("p60 m154"));  // press steps back to "24"; -119
    QCOMPARE(bench.entry(), QStringLiteral("24"));
    QCOMPARE(bench.knob->drag_accum(), -119.0);

    // A new gesture starts from zero: had the -119 been kept, the sum would be -249 and leave -9
    // after two steps, not -10.
    play(bench.knob->canvas(), QStringLiteral("p60 m165"));  // "36", then -130: one step back, -10
    QCOMPARE(bench.knob->drag_accum(), -10.0);
    QCOMPARE(bench.entry(), QStringLiteral("36"));

    bench.knob->set_value(Value("4"));
    play(bench.knob->canvas(), QStringLiteral("p-85 m-85"));  // clamped at "4", still loses 120
    QCOMPARE(bench.knob->drag_accum(), 0.0);
}

void DiscreteKnobTest::typed_text_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected");
    for (const auto& c : quorvane::testing_support::discrete_typing_cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.typed) << QString::fromUtf8(c.selected);
}

void DiscreteKnobTest::typed_text() {
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    // Return and loss of focus must commit the text alike, so each case runs once by each route on
    // a fresh Bench.
    for (const bool by_focus_loss : {false, true}) {
        Bench bench;
        bench.show_active();
        bench.knob->set_value(Value(quorvane::testing_support::discrete_typing_start));
        auto* elsewhere = new QLineEdit(&bench.parent);
        elsewhere->move(0, 200);
        elsewhere->show();
        bench.knob->entry()->setFocus();
        bench.knob->entry()->setText(typed);
        // Set after the text is put in the entry and before the commit, so only the commit can
        // replace it.
        bench.params.set(key, Value("stale"));
        if (by_focus_loss) {
            elsewhere->setFocus();
        } else {
            QTest::keyClick(bench.knob->entry(), Qt::Key_Return);
        }
        QCOMPARE(bench.entry(), selected);
        QCOMPARE(bench.stored(), selected);
    }
}

void DiscreteKnobTest::focus_loss_rewrites_the_current_option() {
    std::vector<Value> lower{"low", "High"};
    Bench bench(lower, "LOW");
    bench.show_active();
    auto* elsewhere = new QLineEdit(&bench.parent);
    elsewhere->move(0, 200);
    elsewhere->show();
    bench.knob->entry()->setFocus();
    bench.knob->entry()->setText(QStringLiteral("high"));  // typed in lower case
    elsewhere->setFocus();
    QCOMPARE(bench.stored(), QStringLiteral("HIGH"));

    // Nothing is typed this time: gaining and losing focus alone must write the current option
    // again.
    bench.params.set(key, Value("stale"));
    bench.knob->entry()->setFocus();
    elsewhere->setFocus();
    QCOMPARE(bench.stored(), QStringLiteral("HIGH"));
}

void DiscreteKnobTest::press_on_entry_selects_all() {
    Bench bench;
    bench.show_active();
    QLineEdit* entry = bench.knob->entry();
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(entry->width() - 3, entry->height() / 2));
    QVERIFY(entry->hasFocus());
    QCOMPARE(entry->selectedText(), QStringLiteral("36"));
    // The selected "36" is replaced by the typed digit; with only a caret in the entry, the "8"
    // would be added to the old text.
    QTest::keyClicks(entry, QStringLiteral("8"));
    QCOMPARE(entry->text(), QStringLiteral("8"));
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(bench.stored(), QStringLiteral("8"));
}

void DiscreteKnobTest::set_value_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("selected");  // empty: nothing changes

    QTest::newRow("whole number 16") << Value(16) << "16";
    QTest::newRow("text 16") << Value("16") << "16";
    // Matching goes by the option's text: the whole number 16 finds "16", while the real 16.0, a
    // trailing blank or a truth value finds nothing.
    QTest::newRow("real 16.0") << Value(16.0) << "";
    QTest::newRow("text with a blank") << Value("24 ") << "";
    QTest::newRow("text 20") << Value("20") << "";
    QTest::newRow("truth value") << Value(true) << "";
    QTest::newRow("null") << Value() << "";
}

void DiscreteKnobTest::set_value() {
    QFETCH(Value, value);
    QFETCH(QString, selected);
    Bench bench;
    // Text put in without a commit, to show that a refused value leaves the entry alone as well as
    // the parameter set.
    bench.knob->entry()->setText(QStringLiteral("typed"));
    bench.params.set(key, Value("card's own"));
    bench.knob->set_value(value);
    if (selected.isEmpty()) {
        QCOMPARE(bench.stored(), QStringLiteral("card's own"));
        QCOMPARE(bench.entry(), QStringLiteral("typed"));
    } else {
        QCOMPARE(bench.stored(), selected);
        QCOMPARE(bench.entry(), selected);
    }
}

void DiscreteKnobTest::single_option_never_moves() {
    Bench bench({Value("ONLY")}, Value("ONLY"));
    // Each motion to -300 adds 335, more than two steps forward, and the one to 300 adds -265, two
    // steps back; with one option both directions stay put.
    play(bench.knob->canvas(), QStringLiteral("p5 m-300 m-300 p60 m300"));
    QCOMPARE(bench.stored(), QStringLiteral("ONLY"));
    const QPointF end = bench.knob->canvas()->indicator_end();
    // Measured from (35, 35) the end lies 21.651 to the left and 12.5 up, a length of 25 at 30
    // degrees above the horizontal; the tolerance covers the rounded 13.349.
    QVERIFY(std::abs(end.x() - 13.349) < 1e-3 && std::abs(end.y() - 22.5) < 1e-3);
}

int run_discrete_knob_tests(int argc, char** argv) {
    DiscreteKnobTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing


#include "discrete_knob_test.moc"
