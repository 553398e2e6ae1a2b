// Where the panel's windows open on the screen: the main window on a small screen, the take window
// beside it.

#include "look/window_places.h"
#include "take_window/take_audition.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace quorvane::panel::testing {

class WindowPlacesTest : public QObject {
    Q_OBJECT
private slots:
    void opening_size_data();
    void opening_size();
    void kept_inside();
    void place_beside_data();
    void place_beside();
    void place_take_window_data();
    void place_take_window();
    void main_window_fits_a_small_screen();
    void take_window_opens_by_the_placement();
    void ctrl_t_shows_and_hides_the_take_window();
};

namespace {

// A frame as a common window manager draws it: a title bar of 20 and thin borders.
const QMargins frame(1, 20, 1, 5);

}  // namespace

void WindowPlacesTest::opening_size_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::newRow("large screen: its own size") << QRect(0, 0, 1920, 1080) << QSize(1200, 720);
    QTest::newRow("just large enough") << QRect(0, 0, 1202, 745) << QSize(1200, 720);
    QTest::newRow("1200x720: the title bar's height less")
        << QRect(0, 0, 1200, 720) << QSize(1198, 695);
    QTest::newRow("a little short") << QRect(0, 0, 1280, 710) << QSize(1200, 685);
    QTest::newRow("a panel at the top") << QRect(0, 32, 1280, 688) << QSize(1200, 680);
    QTest::newRow("short and wide") << QRect(0, 0, 1920, 700) << QSize(1200, 680);
    QTest::newRow("smaller than the minimum") << QRect(0, 0, 1024, 600) << QSize(1100, 680);
}

void WindowPlacesTest::opening_size() {
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QCOMPARE(panel::opening_size({1200, 720}, {1100, 680}, available, frame), size);
}

void WindowPlacesTest::kept_inside() {
    const QRect screen(0, 0, 1200, 720);
    QCOMPARE(panel::kept_inside(QRect(100, 50, 300, 200), screen), QRect(100, 50, 300, 200));
    QCOMPARE(panel::kept_inside(QRect(1000, 600, 300, 200), screen), QRect(900, 520, 300, 200));
    QCOMPARE(panel::kept_inside(QRect(-40, -10, 300, 200), screen), QRect(0, 0, 300, 200));
    // Larger than the area: its top-left corner stays inside.
    QCOMPARE(panel::kept_inside(QRect(50, 30, 1300, 800), screen), QRect(0, 0, 1300, 800));
}

void WindowPlacesTest::place_beside_data() {
    // The main window's frame, its render button, the screen's area, and where the take window
    // (902x385 with its frame) goes.
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QSize take(902, 385);
    const QRect main_at_left(0, 0, 1202, 745);
    const QRect button_at_left(683, 652, 228, 52);
    QTest::newRow("room on the right")
        << main_at_left << button_at_left << QRect(0, 0, 2560, 1440)
        << QRect(QPoint(1202, 0), take);
    QTest::newRow("room below only")
        << main_at_left << button_at_left << QRect(0, 0, 1300, 1200)
        << QRect(QPoint(0, 745), take);
    const QRect main_at_right(1100, 300, 1202, 745);
    QTest::newRow("room on the left")
        << main_at_right << button_at_left.translated(1100, 300) << QRect(0, 0, 2302, 1080)
        << QRect(QPoint(198, 300), take);
    QTest::newRow("room above only")
        << QRect(0, 400, 1202, 745) << button_at_left.translated(0, 400) << QRect(0, 0, 1300, 1145)
        << QRect(QPoint(0, 15), take);
    // Centred on a 1920x1080 screen there is no room: the corner that covers the least.
    QTest::newRow("no room: a corner at the top")
        << QRect(359, 167, 1202, 745) << button_at_left.translated(359, 167)
        << QRect(0, 0, 1920, 1080) << QRect(QPoint(1018, 0), take);
    // The render button at the top (say, a panel moved): the foot of the screen.
    QTest::newRow("the button in the way at the top")
        << QRect(0, 0, 1200, 720) << QRect(0, 100, 1200, 52) << QRect(0, 0, 1200, 720)
        << QRect(QPoint(298, 335), take);
    // The main window fills the screen: the top, away from the button at its foot.
    QTest::newRow("the screen is the main window's")
        << QRect(0, 0, 1200, 720) << QRect(683, 630, 228, 52) << QRect(0, 0, 1200, 720)
        << QRect(QPoint(298, 0), take);
    // A take window too tall for any corner clear of the button: above the button, shortened.
    QTest::newRow("too tall for a corner")
        << QRect(0, 0, 1200, 720) << QRect(0, 500, 1200, 52) << QRect(0, 0, 1200, 720)
        << QRect(0, 0, 902, 500);
}

void WindowPlacesTest::place_beside() {
    QFETCH(QRect, main);
    QFETCH(QRect, button);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QSize take(902, 385);
    if (QByteArray(QTest::currentDataTag()) == "too tall for a corner") take = QSize(902, 600);
    const QRect r = panel::place_beside(main, take, available, button);
    QCOMPARE(r, placed);
    QVERIFY(available.contains(r));
    QVERIFY(!r.intersects(button));
}

void WindowPlacesTest::place_take_window_data() {
    // The main window's frame, its block, the screen's area, and where the take window (902x385
    // with its frame, 222x265 at the least) goes; a null rectangle: where place_beside puts it.
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("block");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("room on the right: its own size beside the window")
        << QRect(0, 0, 1202, 745) << QRect(269, 25, 662, 650) << QRect(0, 0, 2560, 1440)
        << QRect(1202, 0, 902, 385);
    // Centred by the window manager on a 1280x800 screen: the stretch right of the block, from
    // the block's top down.
    QTest::newRow("1280x800: beside the block")
        << QRect(39, 27, 1202, 745) << QRect(309, 73, 662, 650) << QRect(0, 0, 1280, 800)
        << QRect(977, 73, 303, 577);
    QTest::newRow("1200x720: the window fills the screen")
        << QRect(0, 0, 1200, 720) << QRect(269, 45, 662, 650) << QRect(0, 0, 1200, 720)
        << QRect(937, 45, 263, 577);
    QTest::newRow("wider on the left")
        << QRect(0, 0, 1200, 720) << QRect(500, 45, 662, 650) << QRect(0, 0, 1200, 720)
        << QRect(0, 45, 494, 577);
    QTest::newRow("a short block: no taller than it")
        << QRect(0, 0, 1200, 720) << QRect(269, 45, 662, 300) << QRect(0, 0, 1200, 720)
        << QRect(937, 45, 263, 300);
    QTest::newRow("no stretch wide enough: over the window, clear of the button")
        << QRect(0, 0, 1100, 680) << QRect(219, 0, 662, 680) << QRect(0, 0, 1100, 680) << QRect();
}

void WindowPlacesTest::place_take_window() {
    QFETCH(QRect, main);
    QFETCH(QRect, block);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    const QSize take(902, 385);
    const QSize smallest(222, 265);
    // The render button at the foot of the block, to its right.
    const QRect button(block.left() + 414, block.bottom() - 60, 228, 52);
    if (placed.isNull()) placed = panel::place_beside(main, take, available, button);
    const QRect r = panel::place_take_window(main, take, smallest, available, block, button);
    QCOMPARE(r, placed);
    QVERIFY(available.contains(r));
    QVERIFY(!r.intersects(button));
    if (r.intersects(main) && r.size() != take) QVERIFY(!r.intersects(block));
}

// On a screen that cannot hold the window with its frame, the window takes the room there is,
// its block unchanged in the middle, its margin texts still in the window; on a large screen it
// keeps its size.
void WindowPlacesTest::main_window_fits_a_small_screen() {
    FakeDialogs dialogs;
    MainWindow w(dialogs);
    const QSize block = centre(w)->sizeHint();
    w.fit_to(QRect(0, 0, 1200, 720), frame);
    QCOMPARE(w.size(), QSize(1198, 695));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.size(), QSize(1198, 695));
    const QRect at(centre(w)->mapTo(&w, QPoint(0, 0)), centre(w)->size());
    QCOMPARE(at.size(), block);
    QVERIFY(std::abs(at.center().x() - w.rect().center().x()) <= 1);
    QVERIFY(std::abs(at.center().y() - w.rect().center().y()) <= 1);
    for (const QWidget* part : {static_cast<QWidget*>(status_line(w)),
                                static_cast<QWidget*>(next_seed_label(w))})
        QVERIFY(w.rect().contains(QRect(part->mapTo(&w, QPoint(0, 0)), part->size())));

    MainWindow large(dialogs);
    large.fit_to(QRect(0, 0, 1920, 1080), frame);
    QCOMPARE(large.size(), QSize(1200, 720));
    MainWindow tiny(dialogs);
    tiny.fit_to(QRect(0, 0, 1024, 600), frame);
    QCOMPARE(tiny.size(), QSize(1100, 680));
}

// Take View opens the take window where place_take_window says, for the main window as it stands,
// its block and its render button.
void WindowPlacesTest::take_window_opens_by_the_placement() {
    FakeDialogs dialogs;
    MainWindow w(dialogs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TakeAudition& a = *audition(w);
    const QMargins margins = w.windowHandle()->frameMargins();
    const QRect button(render_button(w)->mapToGlobal(QPoint(0, 0)), render_button(w)->size());
    const QRect block(centre(w)->mapToGlobal(QPoint(0, 0)), centre(w)->size());
    const QRect expected = panel::place_take_window(
        w.frameGeometry(), a.take_window()->size().grownBy(margins),
        QSize(220, 240).grownBy(margins), w.screen()->availableGeometry(), block, button);
    a.take_window_action()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    QTRY_COMPARE(a.take_window()->frameGeometry().topLeft(), expected.topLeft());
    QVERIFY(!a.take_window()->frameGeometry().intersects(button));
    // Shown again after the user closed it, it comes back where it was.
    a.take_window()->move(expected.topLeft() + QPoint(10, 10));
    QTRY_COMPARE(a.take_window()->frameGeometry().topLeft(), expected.topLeft() + QPoint(10, 10));
    a.take_window()->hide();
    a.take_window_action()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    QCOMPARE(a.take_window()->frameGeometry().topLeft(), expected.topLeft() + QPoint(10, 10));
}

// Ctrl+T shows the take window and, pressed again (in either window), hides it; Take View is
// checked while it is shown, also when the user closes it by its own title bar.
void WindowPlacesTest::ctrl_t_shows_and_hides_the_take_window() {
    FakeDialogs dialogs;
    MainWindow w(dialogs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    QTRY_VERIFY(w.isActiveWindow());
    TakeAudition& a = *audition(w);
    QAction* view = a.take_window_action();
    QVERIFY(view->isCheckable());
    QCOMPARE(view->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(!view->isChecked());
    filename_entry(w)->setFocus();
    QTest::keySequence(filename_entry(w), view->shortcut());
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    QVERIFY(view->isChecked());
    QApplication::setActiveWindow(a.take_window());
    QTest::keySequence(a.take_window(), view->shortcut());
    QTRY_VERIFY(!a.take_window()->isVisible());
    QVERIFY(!view->isChecked());
    QApplication::setActiveWindow(&w);
    QTest::keySequence(filename_entry(w), view->shortcut());
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    a.take_window()->close();  // its own close button
    QTRY_VERIFY(!view->isChecked());
}

int run_window_places_tests(int argc, char** argv) {
    WindowPlacesTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "window_places_test.moc"
