// Help in the panel: F1's window with the README's own words for the panel, a status tip for
// every menu entry, and numbers that keep their units in the margin's texts.

#include "take_window/take_audition.h"
#include "window/help_window.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"
#include "work_folder.h"

#include <QApplication>
#include <QFile>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace quorvane::panel::testing {

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void f1_opens_the_panel_section_of_the_readme();
    void every_menu_entry_has_a_status_tip();
    void numbers_keep_their_units_in_the_margin();

private:
    void activate();

    WorkFolder work_;
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

namespace {

// The README's section "The panel", from its heading to the next one of its level.
QString readme_panel_section() {
    QFile readme(QStringLiteral(QUORVANE_README));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("## The panel\n"));
    if (start < 0) return {};
    const qsizetype next = text.indexOf(QStringLiteral("\n## "), start + 1);
    return next < 0 ? text.mid(start) : text.mid(start, next + 1 - start);
}

// Every entry of a menu and of its submenus, the submenus' own entries included.
void collect(const QMenu& menu, QList<QAction*>& out) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        out << action;
        if (action->menu() != nullptr) collect(*action->menu(), out);
    }
}

}  // namespace

void HelpTest::init() {
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
}

void HelpTest::cleanup() {
    window_.reset();
    work_.leave();
}

void HelpTest::activate() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QApplication::setActiveWindow(window_.get());
    QTRY_VERIFY(window_->isActiveWindow());
}

// F1, wherever the focus is in the window, opens a window of the program's own with the README's
// section on the panel, word for word; pressed again it brings the same window back.
void HelpTest::f1_opens_the_panel_section_of_the_readme() {
    activate();
    MainWindow& w = *window_;
    QVERIFY(w.findChild<HelpWindow*>() == nullptr);
    filename_entry(w)->setFocus();
    QTRY_VERIFY(filename_entry(w)->hasFocus());
    QTest::keyClick(filename_entry(w), Qt::Key_F1);
    auto* help = w.findChild<HelpWindow*>();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QVERIFY(help->isWindow());
    const QString section = readme_panel_section();
    QVERIFY(section.startsWith(QStringLiteral("## The panel\n")));
    QCOMPARE(HelpWindow::source_text(), section);
    // Shown formatted: the heading and the gestures, no Markdown marks.
    const QString shown = help->browser()->toPlainText();
    QVERIFY2(shown.startsWith(QStringLiteral("The panel")), qPrintable(shown.left(40)));
    for (const char* words : {"Make the Magick Happen", "Ctrl+Z", "Save as Preset", "F1"})
        QVERIFY2(shown.contains(QString::fromUtf8(words)), words);
    QVERIFY(!shown.contains(QStringLiteral("## ")));

    help->close();
    QTRY_VERIFY(!help->isVisible());
    QApplication::setActiveWindow(&w);
    QTest::keyClick(rotary(w, PatchKey::base_frequency)->entry(), Qt::Key_F1);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(w.findChildren<HelpWindow*>().size(), 1);
}

// Every entry of every menu, the presets' too, says what it does in the status line while the
// pointer is on it; Play's and Take View's among them, whatever the sound server says.
void HelpTest::every_menu_entry_has_a_status_tip() {
    MainWindow& w = *window_;
    w.fill_presets_menu(BUILD_PRESETS_DIR);
    QList<QAction*> entries;
    for (QAction* top : menu_bar(w)->actions()) collect(*top->menu(), entries);
    QVERIFY(entries.size() > 20);
    QStringList bare;
    for (const QAction* action : entries)
        if (action->statusTip().isEmpty()) bare << title_of(action);
    QCOMPARE(bare, QStringList{});

    // Pointed at, an entry's tip stands in the status line, and the report comes back after.
    activate();
    QAction* ends = menu_action(w, "Take", "Ends");
    QStatusTipEvent pointed(ends->statusTip());
    QApplication::sendEvent(&w, &pointed);
    QCOMPARE(status_line(w)->text().replace(QChar(0x00A0), QLatin1Char(' ')), ends->statusTip());
    QStatusTipEvent left{QString()};
    QApplication::sendEvent(&w, &left);
    QVERIFY(status_line(w)->text() != ends->statusTip());
}

// The ends and the width under the next seed keep each number with its unit, at the window's
// smallest size too: "loop 10 s" never ends a line with "10".
void HelpTest::numbers_keep_their_units_in_the_margin() {
    MainWindow& w = *window_;
    dialogs_.ends_answers.push_back({QStringLiteral("30"), QStringLiteral("30"), QStringLiteral("10")});
    menu_action(w, "Take", "Ends")->trigger();
    dialogs_.stereo_answers.push_back(QStringLiteral("100"));
    menu_action(w, "Take", "Stereo")->trigger();
    activate();
    for (const QSize size : {QSize(1100, 680), QSize(1200, 720)}) {
        w.resize(size);
        QTRY_COMPARE(w.size(), size);
        const QString shown = next_seed_label(w)->text();
        for (const char* kept : {"fade-in 30\u00A0s", "fade-out 30\u00A0s", "loop 10\u00A0s",
                                 "100\u00A0%"})
            QVERIFY2(shown.contains(QString::fromUtf8(kept)), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("10 s")), qPrintable(shown));
        const QString whole = QStringLiteral("Next seed: %1\nEnds: fade-in 30 s, fade-out 30 s, loop "
                                             "10 s\nStereo 100 %")
                                  .arg(w.next_seed());
        const QString problem = margin_text_problem(*next_seed_label(w), whole);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

int run_help_tests(int argc, char** argv) {
    HelpTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "help_test.moc"
