// The render's progress dialog and the panel while a render runs.

#include "knobs/switch_variable.h"
#include "take_window/take_audition.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"
#include "work_folder.h"

#include <QDir>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace quorvane::panel::testing {

class RenderDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void return_and_enter_do_not_cancel();
    void the_dialog_goes_with_the_render();
    void escape_cancels_data();
    void escape_cancels();
    void the_panel_takes_no_input_from_the_start();
    void closing_the_window_cancels_data();
    void closing_the_window_cancels();

private:
    // A render of `minutes` at 96000 samples per second into "long.wav", in a shown window.
    void long_render(const QString& minutes);
    // Presses the render button and waits for the render's end; `with_dialog` runs once the
    // progress dialog shows. Returns whether it showed.
    bool render(const std::function<void(QProgressDialog&)>& with_dialog);
    QStringList files() const {
        return QDir(work_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                            QDir::Hidden);
    }

    WorkFolder work_;
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

void RenderDialogTest::init() {
    // The dialog shows as the render starts, however fast the machine makes it.
    qputenv("QUORVANE_PROGRESS_DELAY_MS", "0");
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
}

void RenderDialogTest::cleanup() {
    qunsetenv("QUORVANE_PROGRESS_DELAY_MS");
    window_.reset();
    work_.leave();
}

void RenderDialogTest::long_render(const QString& minutes) {
    type_into(rotary(*window_, PatchKey::duration_minutes), minutes);
    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("96000")));
    filename_entry(*window_)->setText(QStringLiteral("long"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

bool RenderDialogTest::render(const std::function<void(QProgressDialog&)>& with_dialog) {
    bool seen = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* progress = window_->findChild<QProgressDialog*>();
        if (seen || progress == nullptr || !progress->isVisible()) return;
        seen = true;
        with_dialog(*progress);
    });
    watch.start(20);
    QSignalSpy ended(window_.get(), &MainWindow::render_ended);
    QTest::mouseClick(render_button(*window_), Qt::LeftButton);
    if (ended.count() == 0 && !ended.wait(180000)) return false;
    return seen;
}

void RenderDialogTest::return_and_enter_do_not_cancel() {
    long_render(QStringLiteral("6"));
    QVERIFY(render([](QProgressDialog& progress) {
        auto* cancel = progress.findChild<QPushButton*>();
        cancel->setFocus();
        for (QWidget* target : {static_cast<QWidget*>(&progress), static_cast<QWidget*>(cancel)}) {
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QVERIFY(!progress.wasCanceled());
    }));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
    QCOMPARE(files(), QStringList{QStringLiteral("long.wav")});
}

void RenderDialogTest::the_dialog_goes_with_the_render() {
    // The report of the take may be a box with a loop of its own: a dialog still there, merely
    // hidden, would show itself over it once its delay ran out.
    long_render(QStringLiteral("1"));
    bool gone_at_the_end = false;
    connect(window_.get(), &MainWindow::render_ended, this,
            [&] { gone_at_the_end = window_->findChild<QProgressDialog*>() == nullptr; });
    QVERIFY(render([](QProgressDialog&) {}));
    QVERIFY(gone_at_the_end);
}

void RenderDialogTest::escape_cancels_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("in the dialog") << QStringLiteral("dialog");
    QTest::newRow("in the locked panel") << QStringLiteral("panel");
    QTest::newRow("in the take window") << QStringLiteral("take window");
}

void RenderDialogTest::escape_cancels() {
    QFETCH(QString, focus);
    long_render(QStringLiteral("20"));
    QVERIFY(render([&](QProgressDialog& progress) {
        QWidget* target = &progress;
        if (focus == QStringLiteral("panel")) {
            // A click on the locked panel takes the focus from the dialog.
            QTest::mouseClick(filename_entry(*window_), Qt::LeftButton);
            target = filename_entry(*window_);
        } else if (focus == QStringLiteral("take window")) {
            audition(*window_)->take_window()->show();
            target = audition(*window_)->take_window();
        }
        QTest::keyClick(target, Qt::Key_Escape);
    }));
    QVERIFY(dialogs_.boxes.empty());
    QVERIFY(files().isEmpty());
    // No box, but the status line says it, in place of the last take's facts.
    const QString problem = margin_text_problem(
        *status_line(*window_), QStringLiteral("Render cancelled: nothing was written to long.wav."));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void RenderDialogTest::the_panel_takes_no_input_from_the_start() {
    long_render(QStringLiteral("20"));
    const ParamSet before = [&] {
        window_->sync_switches();
        return window_->params();
    }();
    // Right after the press, before the dialog can show: keys and clicks meant for the panel.
    QTimer::singleShot(50, window_.get(), [this] {
        QTest::keyClicks(filename_entry(*window_), QStringLiteral("x"));
        RotaryKnob* knob = rotary(*window_, PatchKey::base_frequency);
        QTest::keyClicks(knob->entry(), QStringLiteral("9"));
        QTest::keyClick(knob->entry(), Qt::Key_Return);
        QTest::mouseClick(switch_captioned(*window_, QStringLiteral("osc rate"))->button(),
                          Qt::LeftButton);
        QTest::mouseClick(render_button(*window_), Qt::LeftButton);
    });
    QVERIFY(render([](QProgressDialog& progress) {
        QTest::mouseClick(progress.findChild<QPushButton*>(), Qt::LeftButton);
    }));
    QCOMPARE(filename_entry(*window_)->text(), QStringLiteral("long"));
    QVERIFY(window_->params() == before);
    QVERIFY(dialogs_.boxes.empty());
    QVERIFY(files().isEmpty());

    // Once the render has ended, the panel answers again.
    QTest::keyClicks(filename_entry(*window_), QStringLiteral("x"));
    QCOMPARE(filename_entry(*window_)->text(), QStringLiteral("longx"));
}

void RenderDialogTest::closing_the_window_cancels_data() {
    QTest::addColumn<bool>("dialog_up");
    QTest::newRow("as the render starts") << false;
    QTest::newRow("with the dialog up") << true;
}

void RenderDialogTest::closing_the_window_cancels() {
    QFETCH(bool, dialog_up);
    // Closed as the render starts, the dialog must not show up afterwards, however long the
    // cancel takes.
    if (!dialog_up) qputenv("QUORVANE_PROGRESS_DELAY_MS", "60000");
    long_render(QStringLiteral("20"));
    // Closed as soon as the render has started: no dialog shows up afterwards.
    if (!dialog_up) QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
    const bool seen = render([this, dialog_up](QProgressDialog&) {
        if (dialog_up) window_->close();
    });
    QCOMPARE(seen, dialog_up);
    QVERIFY(!window_->isVisible());
    QVERIFY(dialogs_.boxes.empty());
    QVERIFY(files().isEmpty());
}

int run_render_dialog_tests(int argc, char** argv) {
    RenderDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "render_dialog_test.moc"
