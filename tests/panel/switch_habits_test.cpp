// The switches with the keyboard, as drop-down lists: reached by Tab and marked while they have
// the focus, stepped by Up and Down (one undo step a burst), their list opened at the current
// option.

#include "knobs/option_switch.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"
#include "work_folder.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace quorvane::panel::testing {

class SwitchHabitsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tab_reaches_every_switch_and_marks_it();
    void up_and_down_step_the_switch_data();
    void up_and_down_step_the_switch();
    void the_list_opens_at_the_current_option_data();
    void the_list_opens_at_the_current_option();

private:
    void activate();
    QAction* undo() const { return menu_action(*window_, "Edit", "Undo"); }

    WorkFolder work_;
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

namespace {

// A key pressed and released on `target` at `at_ms`, as the window system delivers it with its
// time.
void key_at(QWidget* target, int key, std::uint64_t at_ms, Qt::KeyboardModifiers mods = {}) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, mods);
        event.setTimestamp(at_ms);
        QApplication::sendEvent(target, &event);
    }
}

}  // namespace

void SwitchHabitsTest::init() {
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
}

void SwitchHabitsTest::cleanup() {
    window_.reset();
    work_.leave();
}

void SwitchHabitsTest::activate() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QApplication::setActiveWindow(window_.get());
    QTRY_VERIFY(window_->isActiveWindow());
}

// Tab from the knob before each switch lands on the switch, which then looks otherwise than
// without the focus; a click on it opens its list without leaving the mark.
void SwitchHabitsTest::tab_reaches_every_switch_and_marks_it() {
    activate();
    MainWindow& w = *window_;
    QStringList reached;
    QWidget* start = filename_entry(w);
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (OptionSwitch* s : w.findChildren<OptionSwitch*>())
            if (s->button()->hasFocus()) reached << s->caption()->text();
        if (QApplication::focusWidget() == start) break;
    }
    QCOMPARE(reached, (QStringList{"osc rate", "harmonics", "fm rate", "tape speed", "sample rate"}));

    for (OptionSwitch* s : w.findChildren<OptionSwitch*>()) {
        QPushButton* button = s->button();
        start->setFocus();
        QTRY_VERIFY(!button->hasFocus());
        const QImage without = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        const QImage with = button->grab().toImage();
        QVERIFY2(with != without, qPrintable(s->caption()->text()));
        QCOMPARE(with.size(), without.size());  // the mark takes no room of its own
    }
    QCOMPARE(switch_captioned(w, QStringLiteral("osc rate"))->button()->focusPolicy(),
             Qt::TabFocus);  // a click leaves no mark
}

void SwitchHabitsTest::up_and_down_step_the_switch_data() {
    // The switch (at its default), the keys pressed on it ('u' Up, 'd' Down, 'U' and 'D' on the
    // keypad, each 50 ms after the last; '.' a pause of a second), the option it ends at, and the
    // options undo goes back through, one a step.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("ends_at");
    QTest::addColumn<QStringList>("undone");
    QTest::newRow("Up from 44100") << "sample rate" << "u" << "22050" << QStringList{"44100"};
    QTest::newRow("Down past the end, one burst")
        << "sample rate" << "dddd" << "96000" << QStringList{"44100"};
    QTest::newRow("Up at the top stays") << "osc rate" << "uuu" << "LOW" << QStringList{"MED"};
    QTest::newRow("two bursts, two steps")
        << "harmonics" << "u.dd" << "HIGH" << QStringList{"LOW", "MED"};
    QTest::newRow("keypad arrows") << "tape speed" << "DD" << "DOUBLE" << QStringList{"NORMAL"};
    QTest::newRow("there and back: no step") << "fm rate" << "du" << "MED" << QStringList{};
}

void SwitchHabitsTest::up_and_down_step_the_switch() {
    QFETCH(QString, caption);
    QFETCH(QString, keys);
    QFETCH(QString, ends_at);
    QFETCH(QStringList, undone);
    activate();
    OptionSwitch* s = switch_captioned(*window_, caption);
    QVERIFY(s);
    s->button()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(s->button()->hasFocus());
    std::uint64_t at = 100000;
    for (const QChar c : keys) {
        at += c == QLatin1Char('.') ? 1000 : 50;
        if (c == QLatin1Char('.')) continue;
        const bool up = c.toLower() == QLatin1Char('u');
        const Qt::KeyboardModifiers pad = c.isUpper() ? Qt::KeypadModifier : Qt::NoModifier;
        key_at(s->button(), up ? Qt::Key_Up : Qt::Key_Down, at, pad);
    }
    QCOMPARE(s->value(), ends_at);
    QCOMPARE(s->button()->text(), ends_at);
    QVERIFY(!s->menu()->isVisible());  // stepped, not opened
    QStringList seen;
    while (undo()->isEnabled()) {
        QTest::keySequence(s->button(), QKeySequence(Qt::CTRL | Qt::Key_Z));  // the window's undo
        seen << s->value();
    }
    QCOMPARE(seen, undone);
}

void SwitchHabitsTest::the_list_opens_at_the_current_option_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

// Opened from the keyboard, the list's cursor stands on the option shown: Up then Return picks
// the one above it, as one undo step.
void SwitchHabitsTest::the_list_opens_at_the_current_option() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    activate();
    OptionSwitch* s = switch_captioned(*window_, QStringLiteral("sample rate"));
    s->button()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(s->button()->hasFocus());
    QString opened_at;
    // The list runs an event loop of its own while it is open; these run in it.
    QTimer::singleShot(0, s->menu(), [&] {
        QTRY_VERIFY(s->menu()->isVisible());
        opened_at = s->menu()->activeAction() ? s->menu()->activeAction()->text() : QString();
        QTest::keyClick(s->menu(), Qt::Key_Up);
        QTest::keyClick(s->menu(), Qt::Key_Return);
    });
    QTest::keyClick(s->button(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!s->menu()->isVisible());
    QCOMPARE(opened_at, QStringLiteral("44100"));
    QCOMPARE(s->value(), QStringLiteral("22050"));
    undo()->trigger();
    QCOMPARE(s->value(), QStringLiteral("44100"));
    QVERIFY(!undo()->isEnabled());
}

int run_switch_habits_tests(int argc, char** argv) {
    SwitchHabitsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "switch_habits_test.moc"
