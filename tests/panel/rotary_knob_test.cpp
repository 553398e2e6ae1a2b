/*
 * Checks a rotary knob on its own, without a main window: how starting values are fitted to the
 * range, how typed text and drags change the value, and what is drawn. Input goes in as typed
 * text, scripted pointer gestures or direct calls to set_value. The results are read back from the
 * entry's text, from a parameter set that follows the knob, and from the end point of the
 * indicator. Building a fresh bench for each case keeps one case's value from reaching the next.
 */
#include "knobs/knob_canvas.h"
#include "knobs/rotary_knob.h"
#include "knob_values.h"
#include "pointer.h"
#include "support/knob_typing_cases.h"

#include "base/error.h"

#include <QLineEdit>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <limits>

namespace quorvane::panel::testing {

namespace {

// Each bench uses this one key, so the default caption expected below, "osc amount", belongs to
// it.
constexpr PatchKey key = PatchKey::osc_amount;

controls::RotaryRange range(double lo, double hi) { return {lo, hi, 1, true}; }

// A knob on its own, with a parameter set that holds what it shows.
struct Bench {
    // Declared ahead of the parent, so it is destroyed after it and is still there for whatever
    // the knob writes until then. The parent in turn comes before the knob, whose constructor
    // takes its address.
    ParamSet params;
    QWidget parent;
    RotaryKnob* knob;
    explicit Bench(double lo = 0, double hi = 10, Value initial = 5, std::optional<QString> label = {})
        : knob(new RotaryKnob(&parent, key, range(lo, hi), initial, 70, label)) {
        // The tests read params straight after construction, so this must leave the starting value
        // there as well as follow later changes.
        keep_values(*knob, params);
    }

    QString entry() const { return knob->entry()->text(); }
    // Setting the text alone commits nothing; the Return key does.
    void type(const QString& text) {
        knob->entry()->setText(text);
        QTest::keyClick(knob->entry(), Qt::Key_Return);
    }
};

}  // namespace

// Qt Test runs the slot with the _data suffix first, then its partner once per row, so the two
// names must stay matched.
class RotaryKnobTest : public QObject {
    Q_OBJECT
private slots:
    void construction_normalises_and_writes_data();
    void construction_normalises_and_writes();
    void caption();
    void typed_text_data();
    void typed_text();
    void typed_text_waits_for_return();
    void dragging_data();
    void dragging();
    void indicator_follows_value_data();
    void indicator_follows_value();
    void set_value_takes_truth_values();
    void set_value_rejects_text_without_change();
};

void RotaryKnobTest::construction_normalises_and_writes_data() {
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("initial");
    QTest::addColumn<QString>("shown");

    QTest::newRow("default in range") << 20.0 << 20000.0 << 55.0 << "55";
    QTest::newRow("below range") << 1.0 << 80.0 << 0.0 << "1";
    QTest::newRow("above range") << 1.0 << 80.0 << 100.0 << "80";
    // 2.5 lies midway between 2 and 3 and goes to the even 2; rounding half up would show 3.
    QTest::newRow("fraction, half to even") << 0.0 << 10.0 << 2.5 << "2";
    QTest::newRow("equal bounds") << 3.0 << 3.0 << 9.0 << "3";
}

void RotaryKnobTest::construction_normalises_and_writes() {
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, initial);
    QFETCH(QString, shown);
    Bench bench(lo, hi, initial);
    QCOMPARE(bench.entry(), shown);
    // Whole-number knobs store a whole number, never a real.
    QCOMPARE(bench.params[key], Value(std::int64_t{shown.toLongLong()}));
}

void RotaryKnobTest::caption() {
    QCOMPARE(Bench(0, 10, 5).knob->caption()->text(), QStringLiteral("osc amount"));
    QCOMPARE(Bench(0, 10, 5, QStringLiteral("layer amp")).knob->caption()->text(),
             QStringLiteral("layer amp"));
    // An empty string is still a given label and leaves the caption blank; only an absent one
    // falls back to the key's own caption.
    QCOMPARE(Bench(0, 10, 5, QString()).knob->caption()->text(), QString());
}

void RotaryKnobTest::typed_text_data() {
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    for (const auto& c : quorvane::testing_support::rotary_typing_cases) {
        QTest::newRow(c.name) << c.lo << c.hi << c.start << QString::fromUtf8(c.typed)
                              << QString::number(c.shown);
    }
}

void RotaryKnobTest::typed_text() {
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, start);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Bench bench(lo, hi, start);
    bench.params.set(key, Value("stale"));  // Return writes the value afresh, also when rejected
    bench.type(typed);
    QCOMPARE(bench.entry(), shown);
    QCOMPARE(bench.params[key], Value(std::int64_t{shown.toLongLong()}));
}

void RotaryKnobTest::typed_text_waits_for_return() {
    Bench bench;
    auto* other = new QLineEdit(&bench.parent);
    other->move(0, 200);
    bench.parent.show();
    bench.parent.activateWindow();
    // A widget has focus only in the active window, so without this wait the focus checks below
    // could fail.
    QVERIFY(QTest::qWaitForWindowActive(&bench.parent));
    bench.knob->entry()->setFocus();
    QVERIFY(bench.knob->entry()->hasFocus());
    bench.knob->entry()->setText(QStringLiteral("9"));
    other->setFocus();  // focus leaves the entry
    QVERIFY(!bench.knob->entry()->hasFocus());
    QCOMPARE(bench.params[key], Value(5));
    QCOMPARE(bench.entry(), QStringLiteral("9"));  // still there until the next change

    // The drag starts from the stored 5, not from the uncommitted 9: one pixel up gives 6, where 9
    // would have led to 10.
    play(bench.knob->canvas(), QStringLiteral("p40 m39"));
    QCOMPARE(bench.entry(), QStringLiteral("6"));
}

void RotaryKnobTest::dragging_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("value");

    // The knob runs from 0 to 10 and starts at 5; one pixel is one step.
    QTest::newRow("press alone") << "p0" << 5;
    QTest::newRow("5 up in one event") << "p40 m35" << 10;
    QTest::newRow("3 up") << "p40 m37" << 8;
    QTest::newRow("5 down") << "p40 m45" << 0;
    QTest::newRow("sideways") << "p40 s40" << 5;
    QTest::newRow("events add up") << "p40 m39 m38 m37" << 8;
    QTest::newRow("outside the canvas") << "p40 m-100" << 10;
    // 40 pixels up stop at 10, and the surplus is dropped, so one pixel back down gives 9 at once.
    QTest::newRow("no reserve past the end") << "p40 m0 m1" << 9;
    QTest::newRow("motion before any press") << "m30 m20" << 5;
    // The first drag goes 5 to 7, the second 7 to 8. Measured from the old position 38, the move
    // to 59 would have driven the value down to 0.
    QTest::newRow("each drag from its own press") << "p40 m38 p60 m59" << 8;
}

void RotaryKnobTest::dragging() {
    QFETCH(QString, gesture);
    QFETCH(int, value);
    Bench bench;
    play(bench.knob->canvas(), gesture);
    QCOMPARE(bench.params[key], Value(value));
    QCOMPARE(bench.entry(), QString::number(value));
}

void RotaryKnobTest::indicator_follows_value_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QPointF>("end");

    // Up and to the left at the minimum, straight up in the middle, up and to the right at the top.
    QTest::newRow("minimum") << 0 << QPointF(13.349, 22.5);
    QTest::newRow("middle") << 5 << QPointF(35, 10);
    QTest::newRow("maximum") << 10 << QPointF(56.651, 22.5);
}

void RotaryKnobTest::indicator_follows_value() {
    QFETCH(int, value);
    QFETCH(QPointF, end);
    // Starts at 3, which no row uses, so an indicator that failed to move would be noticed.
    Bench bench(0, 10, 3);
    bench.knob->set_value(Value(value));
    const QPointF got = bench.knob->canvas()->indicator_end();
    QVERIFY2(std::abs(got.x() - end.x()) < 1e-3 && std::abs(got.y() - end.y()) < 1e-3,
             qPrintable(QStringLiteral("(%1, %2)").arg(got.x()).arg(got.y())));
}

void RotaryKnobTest::set_value_takes_truth_values() {
    Bench small(0, 10, 5);
    small.knob->set_value(Value(true));
    QCOMPARE(small.params[key], Value(1));
    small.knob->set_value(Value(false));
    QCOMPARE(small.params[key], Value(0));

    // True counts as 1 and is then held to the range like a number, so here it ends at the lower
    // bound, 20.
    Bench wide(20, 20000, 55);
    wide.knob->set_value(Value(true));
    QCOMPARE(wide.entry(), QStringLiteral("20"));
}

void RotaryKnobTest::set_value_rejects_text_without_change() {
    Bench bench(0, 10, 7);
    const QPointF end = bench.knob->canvas()->indicator_end();
    // The text and the list both hold a 3, which is within range, so a knob that converted them
    // would show 3 instead of 7.
    for (const Value& v : {Value("3"), Value(), Value(ValueList{Value(3)})}) {
        QVERIFY_THROWS_EXCEPTION(TypeError, bench.knob->set_value(v));
        QCOMPARE(bench.params[key], Value(7));
        QCOMPARE(bench.entry(), QStringLiteral("7"));
        QCOMPARE(bench.knob->canvas()->indicator_end(), end);
    }
}

int run_rotary_knob_tests(int argc, char** argv) {
    RotaryKnobTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "rotary_knob_test.moc"
