// Take > Stereo…, and the width in the panel's render and its take view.

#include "prepare/prepared_take.h"
#include "take_window/take_audition.h"
#include "take_window/take_view.h"
#include "window/main_window.h"
#include "render_job/render_runner.h"
#include "take_value/take_stereo.h"
#include "dialogs/stereo_dialog.h"
#include "fake_dialogs.h"
#include "look/colours.h"
#include "window_helpers.h"
#include "work_folder.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace quorvane::panel::testing {

class StereoTakeTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stereo_dialog_data();
    void stereo_dialog();
    void stereo_dialog_stays_open_on_a_bad_value();
    void a_card_load_keeps_the_width();
    void render_runner_makes_the_take_of_the_width_data();
    void render_runner_makes_the_take_of_the_width();
    void take_view_shows_a_lane_for_each_channel();
    void screenshots();

private:
    void short_patch();

    WorkFolder work_;
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

void StereoTakeTest::init() {
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
}

void StereoTakeTest::cleanup() {
    window_.reset();
    work_.leave();
}

void StereoTakeTest::short_patch() {
    type_into(rotary(*window_, PatchKey::duration_minutes), QStringLiteral("1"));
    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("22050")));
}

void StereoTakeTest::stereo_dialog_data() {
    QTest::addColumn<QString>("typed");   // a null text: cancel
    QTest::addColumn<QString>("says");    // what is said under the field; empty: taken
    QTest::addColumn<double>("width");    // the width taken (after a correction to 50)
    QTest::addColumn<QString>("shown");   // the line under the next seed; empty: none
    QTest::newRow("full") << "100" << QString() << 100.0 << "Stereo 100 %";
    QTest::newRow("per cent sign, blanks") << " 37.5 % " << QString() << 37.5 << "Stereo 37.5 %";
    QTest::newRow("0 is mono") << "0" << QString() << 0.0 << QString();
    QTest::newRow("cancelled") << QString() << QString() << 0.0 << QString();
    QTest::newRow("too wide")
        << "150" << "the stereo width needs a number from 0 to 100 (per cent), not '150'" << 50.0
        << "Stereo 50 %";
    QTest::newRow("negative")
        << "-1" << "the stereo width needs a number from 0 to 100 (per cent), not '-1'" << 50.0
        << "Stereo 50 %";
    QTest::newRow("text")
        << "wide" << "the stereo width needs a number from 0 to 100 (per cent), not 'wide'" << 50.0
        << "Stereo 50 %";
}

// "Stereo…" offers the width there is and takes what is typed as the command line takes it; what
// it cannot take is said under the field with the command line's message, no box, and the dialog
// waits for a correction. The width stands under the next seed while it is not mono, and a
// change is one step to undo and redo.
void StereoTakeTest::stereo_dialog() {
    QFETCH(QString, typed);
    QFETCH(QString, says);
    QFETCH(double, width);
    QFETCH(QString, shown);
    MainWindow& w = *window_;
    dialogs_.stereo_answers.push_back(typed);
    if (!says.isEmpty()) dialogs_.stereo_answers.push_back(QStringLiteral("50"));  // corrected
    menu_action(w, "Take", "Stereo")->trigger();
    QCOMPARE(dialogs_.last_stereo_offered, std::optional<QString>(QStringLiteral("0")));
    QVERIFY(dialogs_.stereo_answers.empty());  // the correction was asked in the same dialog
    QCOMPARE(dialogs_.stereo_problems,
             says.isEmpty() ? std::vector<QString>{} : std::vector<QString>{says});
    QCOMPARE(dialogs_.boxes.size(), std::size_t{0});
    QCOMPARE(w.stereo_width(), width);
    const QString label = next_seed_label(w)->text().replace(QChar(0x00A0), QLatin1Char(' '));
    if (shown.isEmpty()) {
        QVERIFY2(!label.contains(QStringLiteral("tereo")), qPrintable(label));
        return;
    }
    QVERIFY2(label.endsWith(QLatin1Char('\n') + shown), qPrintable(label));

    // Offered again as it was taken; undone and redone as one step, the line with it.
    dialogs_.stereo_answers.push_back(QString());
    menu_action(w, "Take", "Stereo")->trigger();
    QCOMPARE(dialogs_.last_stereo_offered, std::optional<QString>(QString::number(width)));
    menu_action(w, "Edit", "Undo")->trigger();
    QCOMPARE(w.stereo_width(), 0.0);
    QVERIFY(!next_seed_label(w)->text().contains(QStringLiteral("tereo")));
    menu_action(w, "Edit", "Redo")->trigger();
    QCOMPARE(w.stereo_width(), width);
    QVERIFY(next_seed_label(w)->text().replace(QChar(0x00A0), QLatin1Char(' ')).endsWith(shown));
    // Back to mono: the line goes.
    dialogs_.stereo_answers.push_back(QStringLiteral("0"));
    menu_action(w, "Take", "Stereo")->trigger();
    QCOMPARE(w.stereo_width(), 0.0);
    QVERIFY(!next_seed_label(w)->text().contains(QStringLiteral("tereo")));
}

// The dialog itself: OK with a bad value keeps it open, says what is wrong under the field and
// puts the focus there; an edit clears the message, and OK with a good value takes it and closes.
void StereoTakeTest::stereo_dialog_stays_open_on_a_bad_value() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    StereoDialog dialog(QStringLiteral("0"), read_typed_stereo_width, window_.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QLineEdit* field = dialog.field();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("101"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.width());
    QCOMPARE(dialog.problem(),
             QStringLiteral("the stereo width needs a number from 0 to 100 (per cent), not '101'"));
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->selectedText(), QStringLiteral("101"));
    QLabel* said = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == dialog.problem()) said = label;
    QVERIFY(said && said->isVisible());
    QVERIFY(said->geometry().top() >= field->geometry().bottom());
    QCOMPARE(said->geometry().left(), field->geometry().left());

    QTest::keyClicks(field, QStringLiteral("80"));
    QVERIFY(dialog.problem().isEmpty());
    QVERIFY(!said->isVisible());
    QTest::keyClick(field, Qt::Key_Return);  // the default button, as OK
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.width(), std::optional<double>(80));

    // Cancelled: nothing taken, whatever was typed.
    StereoDialog again(QStringLiteral("80"), read_typed_stereo_width, window_.get());
    QCOMPARE(again.field()->text(), QStringLiteral("80"));
    again.field()->setText(QStringLiteral("20"));
    again.reject();
    QVERIFY(!again.width());
}

// A patch card holds no width: loading one keeps the width, as it keeps the ends.
void StereoTakeTest::a_card_load_keeps_the_width() {
    MainWindow& w = *window_;
    dialogs_.stereo_answers.push_back(QStringLiteral("60"));
    menu_action(w, "Take", "Stereo")->trigger();
    QFile card(QStringLiteral("card.patchcard.json"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write(R"({"base_frequency": 220, "duration_minutes": 1, "sample_rate_switch": "22050"})");
    card.close();
    w.load_patch_card_file(QStringLiteral("card.patchcard.json"));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Patch Card|Patch card loaded."));
    QCOMPARE(w.stereo_width(), 60.0);
    QVERIFY(next_seed_label(w)->text().replace(QChar(0x00A0), QLatin1Char(' ')).endsWith(
        QStringLiteral("\nStereo 60 %")));
    menu_action(w, "Edit", "Undo")->trigger();  // the load
    QCOMPARE(w.stereo_width(), 60.0);
    menu_action(w, "Edit", "Undo")->trigger();  // the width
    QCOMPARE(w.stereo_width(), 0.0);
}

void StereoTakeTest::render_runner_makes_the_take_of_the_width_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("channels");
    QTest::newRow("mono WAV") << 0.0 << "mono.wav" << 1;
    QTest::newRow("stereo WAV") << 100.0 << "wide.wav" << 2;
    QTest::newRow("stereo FLAC") << 100.0 << "wide.flac" << 2;
    QTest::newRow("narrow FLAC") << 0.5 << "narrow.flac" << 2;
}

// The panel's route makes the take of the width it is given: its sinks get frames of as many
// channels, the picture among them.
void StereoTakeTest::render_runner_makes_the_take_of_the_width() {
    QFETCH(double, width);
    QFETCH(QString, file);
    QFETCH(int, channels);
    ParamSet params;
    params.set(PatchKey::duration_minutes, 1);
    params.set(PatchKey::sample_rate_switch, "1000");
    TakePicture picture;
    RenderRunner runner(*window_);
    std::optional<RenderOutcome> outcome;
    connect(&runner, &RenderRunner::finished, this,
            [&](const RenderOutcome& o) { outcome = o; });
    runner.start(Take{params, 12, TakeEnds{}, width}, file.toStdString(), picture.render_sink());
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QCOMPARE(outcome->error, QString());
    QVERIFY(outcome->kind == RenderOutcome::Kind::written);
    QCOMPARE(outcome->take->summary.channels, channels);
    QCOMPARE(outcome->take->summary.seed, std::uint64_t{12});
    const TakePicture::Snapshot s = picture.snapshot();
    QCOMPARE(s.channels, channels);
    QCOMPARE(s.total_samples, std::int64_t{60000});
    QCOMPARE(s.min.size(), std::size_t{4096} * static_cast<std::size_t>(channels));
}

// Counts the lanes a pixel column of the view crosses: stretches of anything but the window's
// green, top to bottom, above the times and the seed (in the last 22 pixels or more).
int lanes_crossed(const QImage& image, int x) {
    const QColor green = colour(altec_green);
    int lanes = 0;
    bool in_lane = false;
    for (int y = 0; y < image.height() - 22; ++y) {
        const bool here = image.pixelColor(x, y) != green;
        if (here && !in_lane) ++lanes;
        in_lane = here;
    }
    return lanes;
}

// A take rendered stereo from the panel shows a lane for each channel above the pitch, each
// labelled in the margin; a mono take one waveform lane, unlabelled.
void StereoTakeTest::take_view_shows_a_lane_for_each_channel() {
    short_patch();
    TakeAudition& a = *audition(*window_);
    TakeView* view = a.take_view();
    for (const double width : {0.0, 100.0}) {
        dialogs_.stereo_answers.push_back(QString::number(width));
        menu_action(*window_, "Take", "Stereo")->trigger();
        filename_entry(*window_)->setText(QStringLiteral("take"));
        QVERIFY(press_render(*window_));
        QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
        QTRY_VERIFY_WITH_TIMEOUT(!a.picture().snapshot().pitch_hz.empty(), 10000);
        QCOMPARE(a.picture().snapshot().channels, stereo_channels(width));
        view->resize(900, 320);
        view->refresh();
        const QImage image = view->grab().toImage();
        const int lanes = stereo_channels(width) + 1;  // and the pitch's
        QCOMPARE(lanes_crossed(image, image.width() / 3), lanes);
        // In the left margin (at least 64 pixels, the last 6 kept clear) beside the top lane:
        // the L of a stereo take, nothing for a mono one (the hertz labels stand lower down,
        // beside the pitch lane).
        int inked = 0;
        for (int y = 0; y < image.height() / 3; ++y)
            for (int x = 0; x < 58; ++x)
                if (image.pixelColor(x, y) != colour(altec_green)) ++inked;
        QVERIFY2((inked > 0) == (width > 0), qPrintable(QString::number(inked)));
    }
}

// The dialog, the next seed's lines and the take window with a mono and a stereo take, as the
// user sees them, saved where QUORVANE_SCREENSHOT_DIR says (for a look under a real X server).
void StereoTakeTest::screenshots() {
    const QString dir = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("saves screenshots only where QUORVANE_SCREENSHOT_DIR names a folder");
    short_patch();
    type_into(rotary(*window_, PatchKey::num_layers), QStringLiteral("4"));
    dialogs_.seed_answers.push_back(QStringLiteral("7"));
    menu_action(*window_, "Take", "Set Seed")->trigger();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    TakeAudition& a = *audition(*window_);
    a.take_window_action()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    for (const double width : {0.0, 100.0}) {
        dialogs_.stereo_answers.push_back(QString::number(width));
        menu_action(*window_, "Take", "Stereo")->trigger();
        filename_entry(*window_)->setText(QStringLiteral("take"));
        QVERIFY(press_render(*window_));
        dialogs_.boxes.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!a.picture().snapshot().pitch_hz.empty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!a.ticking(), 10000);
        QTest::qWait(200);
        const QString name = width > 0 ? QStringLiteral("stereo") : QStringLiteral("mono");
        a.take_window()->grab().save(dir + QStringLiteral("/take-view-%1.png").arg(name));
        window_->grab().save(dir + QStringLiteral("/panel-%1.png").arg(name));
    }
    StereoDialog dialog(QStringLiteral("100"), read_typed_stereo_width, window_.get());
    dialog.field()->setText(QStringLiteral("150"));
    dialog.accept();  // shown with what it says of a width too wide
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(200);
    dialog.grab().save(dir + QStringLiteral("/stereo-dialog.png"));
    menu(*window_, "Take")->popup(window_->mapToGlobal(QPoint(60, 30)));
    QTest::qWait(200);
    window_->screen()->grabWindow(0).save(dir + QStringLiteral("/take-menu.png"));
    menu(*window_, "Take")->close();
}

int run_stereo_take_tests(int argc, char** argv) {
    StereoTakeTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "stereo_take_test.moc"
