// How the panel's buttons and switches are drawn.

#include "knobs/switch_variable.h"
#include "look/colours.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"

#include <QImage>
#include <QTest>

namespace quorvane::panel::testing {

// Qt Test runs init() before each test slot and cleanup() after it, so every test grabs its
// pictures from a window of its own, on show from the start.
class PanelLookTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void buttons_and_switches_are_drawn_in_the_button_colour();
    void a_switch_shows_its_focus_frame();
    void a_switch_list_marks_the_current_option();

private:
    FakeDialogs dialogs_;
    // Declared after dialogs_, so it is destroyed first and the dialogs it was built with outlive
    // it.
    std::unique_ptr<MainWindow> window_;
};

void PanelLookTest::init() {
    window_ = std::make_unique<MainWindow>(dialogs_);
    window_->show();
    // Focus and window activation need a window that is really on the screen, so a test does not
    // begin before that.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void PanelLookTest::cleanup() { window_.reset(); }

void PanelLookTest::buttons_and_switches_are_drawn_in_the_button_colour() {
    const QColor face = colour(button_color);
    std::vector<QPushButton*> buttons = {render_button(*window_), save_card_button(*window_),
                                         load_card_button(*window_)};
    // The search goes through all levels of children, so the five switches are found wherever the
    // layout puts them.
    for (OptionSwitch* s : window_->findChildren<OptionSwitch*>()) buttons.push_back(s->button());
    // Three plain buttons and five switches. Without this count, a search that found no switch
    // would let the loop pass on the three buttons alone.
    QCOMPARE(buttons.size(), std::size_t{8});
    for (QPushButton* button : buttons) {
        const QImage image = button->grab().toImage();
        // Counts exact matches only, so a shade one step off the face colour does not count. A
        // picture of 100 by 30 has 3000 pixels and needs more than 1800 of them. Multiplying both
        // sides keeps the test in whole numbers.
        qsizetype exact = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) exact += image.pixelColor(x, y) == face;
        // Everything but the edges, the text and the arrow: no gradient anywhere.
        QVERIFY2(exact * 10 > image.width() * image.height() * 6, qPrintable(button->text()));
        // Two spots near the left and the top edge, where a gradient or a wide bevel could hide
        // within the 40 percent allowed above.
        QCOMPARE(image.pixelColor(3, image.height() / 2), face);
        QCOMPARE(image.pixelColor(image.width() / 2, 2), face);
    }
}

void PanelLookTest::a_switch_shows_its_focus_frame() {
    QPushButton* button = switch_captioned(*window_, QStringLiteral("osc rate"))->button();
    // A widget has the keyboard focus only in the active window, so hasFocus() below would fail
    // without this.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->setAttribute(Qt::WA_KeyboardFocusChange);  // as after a Tab: focus frames show
    // Taken after the attribute is set, so that the focus is what differs between the two
    // pictures.
    const QImage without = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    // Framed as the panel's buttons are, for the keyboard's sake.
    QVERIFY(button->grab().toImage() != without);
    // The render button keeps its frame too.
    const QImage plain = render_button(*window_)->grab().toImage();
    // This takes the focus from the switch, and the picture in plain was made before that.
    render_button(*window_)->setFocus(Qt::TabFocusReason);
    QVERIFY(render_button(*window_)->grab().toImage() != plain);
}

void PanelLookTest::a_switch_list_marks_the_current_option() {
    OptionSwitch* s = switch_captioned(*window_, QStringLiteral("tape speed"));
    // Reads the menu anew at each call and returns every marked text, so two marks at once fail
    // the comparison just as a missing one does.
    const auto marked = [s] {
        QStringList out;
        for (QAction* action : s->menu()->actions())
            if (action->isChecked()) out << action->text();
        return out;
    };
    QCOMPARE(marked(), QStringList{QStringLiteral("NORMAL")});
    QVERIFY(choose(*window_, QStringLiteral("tape speed"), QStringLiteral("HALF")));
    QCOMPARE(marked(), QStringList{QStringLiteral("HALF")});
    // Choosing the current option again must not switch its mark off, as a plain checkable action
    // would do.
    QVERIFY(choose(*window_, QStringLiteral("tape speed"), QStringLiteral("HALF")));
    QCOMPARE(marked(), QStringList{QStringLiteral("HALF")});
    // Set through the variable and not the menu, as a load does it: the mark has to follow the
    // text.
    switch_variable(*window_, PatchKey::tape_speed_switch).set_text(QStringLiteral("DOUBLE"));
    QCOMPARE(marked(), QStringList{QStringLiteral("DOUBLE")});
    // A loaded card may hold a text the switch does not offer: nothing is marked then.
    switch_variable(*window_, PatchKey::tape_speed_switch).set_text(QStringLiteral("FAST"));
    QCOMPARE(marked(), QStringList{});
}

// Returns 0 when all tests pass. The caller must have a QApplication alive, since the tests make
// widgets.
int run_panel_look_tests(int argc, char** argv) {
    PanelLookTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "panel_look_test.moc"
