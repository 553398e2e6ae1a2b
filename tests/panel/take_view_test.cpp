// The take window and Play/Stop. Run twice by the test command: with the test sound server, and
// with no sound server at all.

#include "analysis/loudness.h"
#include "controls/panel_params.h"
#include "knobs/knob_canvas.h"
#include "take_window/heard_level.h"
#include "take_window/play_meter.h"
#include "take_window/take_audition.h"
#include "take_window/take_view.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "support/sound_server.h"
#include "window_helpers.h"
#include "work_folder.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <vector>

namespace quorvane::panel::testing {

class TakeViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pixel_columns_data();
    void pixel_columns();
    void play_follows_the_audio_output();
    void render_fills_the_picture();
    void pitch_labels_are_whole();
    void play_follows_the_patch_and_the_view();
    void audition_hears_changes_by_their_signals();
    void render_and_close_stop_the_audition();
    void play_survives_sound_server_restarts();
    void repeat_loop_plays_the_loop_until_stopped();
    void play_follows_the_stereo_width();
    void heard_level_reads_the_take_itself();
    void stop_cancels_a_take_waiting_for_the_sound();
    void the_margin_meter_shows_where_and_how_loud();

private:
    void short_patch();
    bool audio() const { return AuditionPlayerHasOutput; }

    bool AuditionPlayerHasOutput = false;
    WorkFolder work_;
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

void TakeViewTest::init() {
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
    AuditionPlayerHasOutput = audition::AuditionPlayer::unavailable_reason().isEmpty();
    // Inside the test command a sound server is there unless this run is the one without.
    if (qEnvironmentVariableIsSet("QUORVANE_TEST_SINK"))
        QCOMPARE(AuditionPlayerHasOutput, !qEnvironmentVariableIsSet("QUORVANE_EXPECT_NO_AUDIO_OUTPUT"));
}

void TakeViewTest::cleanup() {
    window_.reset();
    work_.leave();
}

void TakeViewTest::short_patch() {
    type_into(rotary(*window_, PatchKey::duration_minutes), QStringLiteral("1"));
    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("22050")));
}

void TakeViewTest::pixel_columns_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("first of 1000") << 0 << 1000 << 4096 << 0 << 4;
    QTest::newRow("last of 1000") << 999 << 1000 << 4096 << 4091 << 4096;
    QTest::newRow("wider than the take") << 5 << 1000 << 100 << 0 << 1;
    QTest::newRow("beyond the edge") << 2000 << 1000 << 4096 << 4091 << 4096;
    QTest::newRow("before the edge") << -3 << 1000 << 4096 << 0 << 4;
}

void TakeViewTest::pixel_columns() {
    QFETCH(int, x);
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(int, first);
    QFETCH(int, last);
    const auto [f, l] = columns_of_pixel(x, width, static_cast<std::size_t>(columns));
    QCOMPARE(static_cast<int>(f), first);
    QCOMPARE(static_cast<int>(l), last);
    // Every column of the take lands in exactly one pixel column.
    std::size_t next = 0;
    for (int px = 0; px < 700; ++px) {
        const auto [a, b] = columns_of_pixel(px, 700, 4096);
        QCOMPARE(a, next);
        next = b;
    }
    QCOMPARE(next, std::size_t{4096});
    QCOMPARE(seconds_at_pixel(350, 700, 120.0), 60.0);
    QCOMPARE(seconds_at_pixel(-5, 700, 120.0), 0.0);
}

void TakeViewTest::play_follows_the_audio_output() {
    TakeAudition& a = *audition(*window_);
    QCOMPARE(a.play_action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // The window comes up without waiting for the sound server: Play is on until it answers.
    if (!a.player().output_known()) QVERIFY(a.play_action()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(a.player().output_known(), 10000);
    // Nothing moves in the take window, shown or not: nothing redraws it.
    QVERIFY(!a.ticking());
    a.take_window_action()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    QVERIFY(!a.ticking());
    if (audio()) {
        QVERIFY(a.play_action()->isEnabled());
        QCOMPARE(a.play_action()->text(), QStringLiteral("&Play"));
        return;
    }
    QVERIFY(!a.play_action()->isEnabled());
    QCOMPARE(a.play_action()->toolTip(), QStringLiteral("No audio output device"));
    QCOMPARE(a.take_caption()->text(), QStringLiteral("Play is off: No audio output device"));
    QCOMPARE(status_line(*window_)->text().replace(QChar(0x00A0), QLatin1Char(' ')),
             QStringLiteral("Play is off: No audio output device"));
    a.toggle_play();
    a.play_from(3.0);  // a click on the picture
    QVERIFY(!a.player().active());

    // A take started before the server's first answer stops with it, and Play is off as above.
    MainWindow second(dialogs_);
    TakeAudition& b = *audition(second);
    QVERIFY(!b.player().output_known());  // no event was handled since the window was made
    QVERIFY(b.play_action()->isEnabled());
    b.toggle_play();
    QVERIFY(b.player().active());
    QTRY_VERIFY_WITH_TIMEOUT(!b.play_action()->isEnabled(), 10000);
    QVERIFY(!b.player().active());
    QCOMPARE(b.play_action()->text(), QStringLiteral("&Play"));
    QCOMPARE(b.play_action()->toolTip(), QStringLiteral("No audio output device"));
    QCOMPARE(b.take_caption()->text(), QStringLiteral("Play is off: No audio output device"));
    QCOMPARE(status_line(second)->text().replace(QChar(0x00A0), QLatin1Char(' ')),
             QStringLiteral("Play is off: No audio output device"));
}

// The picture of a rendered take holds the extremes of the file in every column, and the pitch.
void TakeViewTest::render_fills_the_picture() {
    short_patch();
    filename_entry(*window_)->setText(QStringLiteral("take"));
    audition(*window_)->take_window_action()->trigger();
    QWidget* take_window = audition(*window_)->take_window();
    QVERIFY(QTest::qWaitForWindowExposed(take_window));
    QVERIFY(press_render(*window_));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));

    const TakePicture& picture = audition(*window_)->picture();
    QTRY_VERIFY_WITH_TIMEOUT(!picture.snapshot().pitch_hz.empty(), 10000);
    const TakePicture::Snapshot s = picture.snapshot();
    QCOMPARE(s.total_samples, std::int64_t{60 * 22050});
    QCOMPARE(s.columns_done, std::size_t{4096});
    QCOMPARE(s.pitch_hz.size(), std::size_t{4096});
    SF_INFO info{};
    SNDFILE* file = sf_open("take.wav", SFM_READ, &info);
    QVERIFY(file != nullptr);
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_read_float(file, samples.data(), info.frames);
    sf_close(file);
    for (std::size_t c = 0; c < 4096; ++c) {
        const auto first = samples.begin() + overview_column_first(s.total_samples, 4096, c);
        const auto end = samples.begin() + overview_column_first(s.total_samples, 4096, c + 1);
        const auto [lo, hi] = std::minmax_element(first, end);
        QCOMPARE(s.min[c], *lo);
        QCOMPARE(s.max[c], *hi);
    }
    // The default patch moves around 55 Hz by its drift, modulations and wander.
    const auto [lo, hi] = std::minmax_element(s.pitch_hz.begin(), s.pitch_hz.end());
    QVERIFY(*lo > 50 && *hi < 60 && *hi - *lo > 0.5);

    // The window's own tick drew the whole picture, and stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!audition(*window_)->ticking(), 10000);
    const QImage by_tick = audition(*window_)->take_view()->grab().toImage();
    // Drawn: the waveform's ink covers much of the upper lane, none of it past the take.
    audition(*window_)->take_view()->refresh();
    const QImage image = audition(*window_)->take_view()->grab().toImage();
    QVERIFY(by_tick == image);
    int ink = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, image.height() / 4) == QColor(0x2F, 0x5D, 0x3A)) ++ink;
    QVERIFY2(ink > image.width() / 2, qPrintable(QString::number(ink)));
}

// The hertz labels of a take as high as the knob goes ("20000.00 Hz" and the like) are drawn
// whole at the smallest size and at a large one: nothing is drawn at the view's left edge, where a
// label too wide for its margin is cut off.
void TakeViewTest::pitch_labels_are_whole() {
    type_into(rotary(*window_, PatchKey::duration_minutes), QStringLiteral("1"));
    type_into(rotary(*window_, PatchKey::base_frequency), QStringLiteral("20000"));
    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("48000")));
    filename_entry(*window_)->setText(QStringLiteral("high"));
    QVERIFY(press_render(*window_));
    const TakePicture& picture = audition(*window_)->picture();
    QTRY_VERIFY_WITH_TIMEOUT(!picture.snapshot().pitch_hz.empty(), 10000);
    TakeView* view = audition(*window_)->take_view();
    view->refresh();
    for (const QSize size : {view->minimumSize(), QSize(1600, 900)}) {
        view->resize(size);
        const QImage image = view->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        int inked = 0;
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != background) ++inked;
        QVERIFY2(inked == 0, qPrintable(QStringLiteral("%1 pixels at the left edge at %2x%3")
                                            .arg(inked).arg(size.width()).arg(size.height())));
    }
}

void TakeViewTest::play_follows_the_patch_and_the_view() {
    if (!audio()) QSKIP("needs an audio output (the test sound server)");
    short_patch();
    TakeAudition& a = *audition(*window_);
    a.play_action()->trigger();
    QVERIFY(a.player().active());
    QCOMPARE(a.play_action()->text(), QStringLiteral("&Stop"));
    QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().value_or(0) > 0.2, 5000);
    QVERIFY(!a.ticking());  // the take window is not shown: nothing there to move
    QTRY_COMPARE_WITH_TIMEOUT(a.picture().snapshot().total_samples, std::int64_t{60 * 22050}, 5000);

    // A knob turned while it plays: the player takes the new patch, with the same seed.
    type_into(rotary(*window_, PatchKey::base_frequency), QStringLiteral("110"));
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take() && a.player().take()->drone().plan().base_frequency == 110,
                             3000);
    QCOMPARE(a.player().take()->seed(), window_->next_seed());
    // And a switch too, before any render copies it in.
    QVERIFY(choose(*window_, QStringLiteral("tape speed"), QStringLiteral("DOUBLE")));
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take()->drone().plan().tape_speed == 2.0, 3000);

    // A click in the middle of the picture plays from the middle.
    a.take_window_action()->trigger();
    TakeView* view = a.take_view();
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    QVERIFY(a.ticking());
    QTRY_COMPARE_WITH_TIMEOUT(a.picture().snapshot().total_samples, std::int64_t{30 * 22050}, 5000);
    view->refresh();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(64 + (view->width() - 76) / 2, 40));
    QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().value_or(0) > 15.0, 5000);
    QVERIFY(a.player().heard_seconds().value_or(99) < 16.5);
    // The playhead stands at the moment being heard (as of the last tick, a pixel or so ago).
    const double heard = a.player().heard_seconds().value_or(0);
    const QImage image = view->grab().toImage();
    int playhead_at = -1;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, image.height() / 4) == QColor(0xB0, 0x10, 0x10)) playhead_at = x;
    const int heard_at = 64 + static_cast<int>(heard / 30.0 * (view->width() - 76));
    QVERIFY2(std::abs(playhead_at - heard_at) <= 8,
             qPrintable(QStringLiteral("%1 for %2").arg(playhead_at).arg(heard_at)));
    // Hidden, the window is not redrawn; shown again, it is.
    a.take_window()->hide();
    QVERIFY(!a.ticking());
    a.take_window()->show();
    QVERIFY(a.ticking());

    a.play_action()->trigger();
    QVERIFY(!a.player().active());
    QCOMPARE(a.play_action()->text(), QStringLiteral("&Play"));
    QTRY_VERIFY_WITH_TIMEOUT(!a.ticking(), 10000);  // once the picture is whole
}

// The audition learns of changes from the controls' and the window's signals, once per handled
// event, and sends nothing when nothing changed.
void TakeViewTest::audition_hears_changes_by_their_signals() {
    if (!audio()) QSKIP("needs an audio output (the test sound server)");
    short_patch();
    TakeAudition& a = *audition(*window_);
    a.play_action()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take() != nullptr, 5000);
    QCOMPARE(a.changes_sent(), std::uint64_t{0});

    // Shift+wheel over base frequency: a semitone up, heard as the take's new tone.
    QWidget* canvas = rotary(*window_, PatchKey::base_frequency)->canvas();
    QWheelEvent notch(QPointF(35, 35), canvas->mapToGlobal(QPointF(35, 35)), {}, {0, 120},
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &notch);
    QTRY_COMPARE_WITH_TIMEOUT(a.changes_sent(), std::uint64_t{1}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take()->drone().plan().base_frequency == 58, 5000);

    // A card load turns many controls at once: one change.
    QFile card(QStringLiteral("card.patchcard.json"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write(R"({"base_frequency": 220, "duration_minutes": 1, "num_layers": 3, "bit_depth": "12",
                  "fm_rate_switch": "LOW", "sample_rate_switch": "22050"})");
    card.close();
    window_->load_patch_card_file(QStringLiteral("card.patchcard.json"));
    QTRY_COMPARE_WITH_TIMEOUT(a.changes_sent(), std::uint64_t{2}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take()->drone().plan().base_frequency == 220, 5000);

    // Undo is a change like any other; a seed too.
    menu_action(*window_, "Edit", "Undo")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(a.changes_sent(), std::uint64_t{3}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take()->drone().plan().base_frequency == 58, 5000);
    menu_action(*window_, "Take", "New Seed")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(a.changes_sent(), std::uint64_t{4}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(a.player().take()->seed(), window_->next_seed(), 5000);

    // Changed and changed back within one event: nothing to send.
    RotaryKnob* amount = rotary(*window_, PatchKey::osc_amount);
    amount->set_value(Value(9));
    amount->set_value(Value(5));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(a.changes_sent(), std::uint64_t{4});
    a.play_action()->trigger();
}

void TakeViewTest::render_and_close_stop_the_audition() {
    if (!audio()) QSKIP("needs an audio output (the test sound server)");
    short_patch();
    TakeAudition& a = *audition(*window_);
    a.play_action()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().has_value(), 5000);
    filename_entry(*window_)->setText(QStringLiteral("take"));
    QVERIFY(press_render(*window_));
    QVERIFY(!a.player().active());
    QVERIFY(QFileInfo::exists(QStringLiteral("take.wav")));

    a.play_action()->trigger();
    a.take_window_action()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    window_->close();
    QVERIFY(!a.player().active());
    QVERIFY(!a.take_window()->isVisible());
}

// Waits until `done`, without handling the panel's events meanwhile: what the panel would do on
// them (a take carrying on as the sound server comes back) must wait for the recorder.
template <typename Done>
bool wait_without_events(Done done, int timeout_ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The sound server stopped, or killed, while a take plays with the take window open, and started
// again, cycle after cycle, and once more while nothing plays: the panel runs on, says in its
// status line why the sound stopped, offers Stop while the take waits for the server (Play is off
// while nothing waits), and once it is back plays on by itself from where it was, faded in, and
// says so.
void TakeViewTest::play_survives_sound_server_restarts() {
    if (!audio()) QSKIP("needs an audio output (the test sound server)");
    const std::optional<test::TestSink> sink = test::test_sink();
    const std::optional<test::SoundServerControl> server =
        test::SoundServerControl::of_environment(QUORVANE_TEST_SOUND_SERVER);
    if (!sink || !server) QSKIP("needs the test command's own sound server, to stop and start it");
    // The tests after this one need the server, whatever happens here.
    const auto restore = qScopeGuard([&] {
        if (!audition::AuditionPlayer::unavailable_reason().isEmpty()) server->bring_back();
    });
    short_patch();
    TakeAudition& a = *audition(*window_);
    a.take_window_action()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(a.take_window()));
    const auto status = [&] {
        return status_line(*window_)->text().replace(QChar(0x00A0), QLatin1Char(' '));
    };

    QVERIFY(a.play_action()->isEnabled());
    QCOMPARE(a.play_action()->text(), QStringLiteral("&Play"));
    a.play_action()->trigger();
    std::optional<test::MonitorRecording> recording(std::in_place, *sink);
    for (const int signal : {SIGTERM, SIGKILL, SIGTERM, SIGKILL}) {
        QVERIFY(a.player().active());
        QCOMPARE(a.play_action()->text(), QStringLiteral("&Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().has_value(), 10000);
        // A tenth of a second of the take reached the sink. (The recorder itself takes up to a
        // couple of seconds to deliver its first samples.)
        QTRY_VERIFY_WITH_TIMEOUT(recording->sounding_so_far() > std::size_t(sink->rate / 10),
                                 10000);
        const double heard_before = *a.player().heard_seconds();
        QVERIFY(server->take_away(signal));
        recording.reset();

        QTRY_VERIFY_WITH_TIMEOUT(a.waiting_for_sound(), 10000);
        QVERIFY(!a.player().active());
        // The take waits for the server: Stop is there to cancel that.
        QVERIFY(a.play_action()->isEnabled());
        QCOMPARE(a.play_action()->text(), QStringLiteral("&Stop"));
        // Said whole, however long the reason the server gives.
        const QString said = status_line(*window_)->toolTip().isEmpty() ? status()
                                                                      : status_line(*window_)->toolTip();
        QVERIFY2(said.startsWith(QStringLiteral("Sound stopped: the sound server went away")) &&
                     said.endsWith(QStringLiteral(
                         " Play carries on by itself when the sound server is back.")),
                 qPrintable(said));
        const QString problem = margin_text_problem(*status_line(*window_), said);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(a.play_action()->toolTip() != QStringLiteral("Stop"));  // what Stop does now
        a.play_from(1.0);  // a click on the picture while the server is away does nothing
        QVERIFY(!a.player().active());
        QVERIFY(a.waiting_for_sound());

        QVERIFY(server->bring_back());
        QElapsedTimer since_return;
        since_return.start();
        // Listening before the panel learns that the server is back, so that the take's first
        // samples are recorded.
        recording.emplace(*sink);
        QVERIFY(wait_without_events([&] { return recording->samples_so_far() > 0; }, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(a.player().active() && a.player().heard_seconds().has_value(),
                                 10000);
        qInfo("Playing on %lld ms after the server's return", since_return.elapsed());
        QCOMPARE(a.play_action()->text(), QStringLiteral("&Stop"));
        QVERIFY(a.play_action()->isEnabled());
        QVERIFY2(status().startsWith(QStringLiteral("Sound is back: playing on from 0:")),
                 qPrintable(status()));
        // From where it was, give or take what the server's buffer held when it went.
        const double heard_after = *a.player().heard_seconds();
        QVERIFY2(heard_after >= heard_before - 0.5 && heard_after < heard_before + 3.0,
                 qPrintable(QStringLiteral("%1 s after %2 s").arg(heard_after).arg(heard_before)));
        // Faded in: its first 10 ms are far quieter than the take a little later.
        const std::size_t rate = static_cast<std::size_t>(sink->rate);
        QTRY_VERIFY_WITH_TIMEOUT(recording->sounding_so_far() > rate / 2, 10000);
        std::vector<float> after = recording->stop();
        recording.emplace(*sink);
        const auto first = std::find_if(after.begin(), after.end(), [](float x) { return x != 0; });
        QVERIFY(after.end() - first > static_cast<std::ptrdiff_t>(rate / 2));
        const auto peak = [&](std::size_t from, std::size_t to) {
            float p = 0;
            for (auto i = first + static_cast<std::ptrdiff_t>(from);
                 i != first + static_cast<std::ptrdiff_t>(to); ++i)
                p = std::max(p, std::abs(*i));
            return p;
        };
        const float start = peak(0, rate / 100);
        const float later = peak(rate / 5, rate * 2 / 5);
        qInfo("At %.2f s after %.2f s; peak %.5f in the first 10 ms, %.3f later", heard_after,
              heard_before, double(start), double(later));
        QVERIFY2(start < 0.1f * later,
                 qPrintable(QStringLiteral("peak %1 in the first 10 ms, %2 later").arg(start).arg(later)));
    }
    a.play_action()->trigger();
    QVERIFY(!a.player().active());
    recording.reset();

    // While nothing plays: Play goes off by itself, saying why, and comes back with the server,
    // and nothing starts by itself.
    QVERIFY(server->take_away(SIGKILL));
    QTRY_VERIFY_WITH_TIMEOUT(!a.play_action()->isEnabled(), 10000);
    QCOMPARE(status(), QStringLiteral("Play is off: No audio output device"));
    QVERIFY(server->bring_back());
    QTRY_VERIFY_WITH_TIMEOUT(a.play_action()->isEnabled(), 10000);
    QCOMPARE(status(), QStringLiteral("Sound is back: Play works again."));
    QCOMPARE(a.play_action()->toolTip(), QStringLiteral("Play"));  // no reason it is off
    QVERIFY(!a.player().active());
}

// A take played with Repeat Loop on plays its loop again at its end, until stopped; with it off
// it plays once. Ends changed in Take > Ends… while a take plays are heard in it at once.
void TakeViewTest::repeat_loop_plays_the_loop_until_stopped() {
    if (!audio()) QSKIP("needs an audio output (the test sound server)");
    short_patch();
    QVERIFY(choose(*window_, QStringLiteral("tape speed"), QStringLiteral("DOUBLE")));  // 30 s
    TakeAudition& a = *audition(*window_);
    QSignalSpy finished(&a.player(), &audition::AuditionPlayer::finished);
    a.repeat_loop_action()->trigger();
    QVERIFY(a.repeat_loop_action()->isChecked());

    // Near the end, without a loop; then a loop is given while it plays.
    a.play_from(27.0);
    QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().value_or(0) > 27.0, 5000);
    dialogs_.ends_answers.push_back({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("4")});
    menu_action(*window_, "Take", "Ends")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take() && a.player().take()->ends().loop_seconds == 4,
                             3000);
    QCOMPARE(a.player().take()->total_samples(), std::int64_t{30 * 22050});
    // Past the take's end, the playhead comes round to its start and the sound goes on.
    QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().value_or(99) < 3.0, 8000);
    QVERIFY(a.player().active());
    QCOMPARE(finished.count(), 0);
    a.stop();

    // Off: the same take plays once and ends by itself at its end.
    a.repeat_loop_action()->trigger();
    QVERIFY(!a.repeat_loop_action()->isChecked());
    a.play_from(28.0);
    QVERIFY(a.player().active());
    QVERIFY(finished.wait(8000));
    QCOMPARE(finished.last().at(0).toString(), QString());  // the take's end, not a failure
    QVERIFY(!a.player().active());
    QCOMPARE(a.play_action()->text(), QStringLiteral("&Play"));
}

// Play plays the width the next render takes; a change of it while playing is heard as one
// change, undo too, and the picture follows the take that plays; a click on it plays the take it
// shows, at that take's width.
void TakeViewTest::play_follows_the_stereo_width() {
    if (!audio()) QSKIP("needs an audio output (the test sound server)");
    short_patch();
    TakeAudition& a = *audition(*window_);
    dialogs_.stereo_answers.push_back(QStringLiteral("100"));
    menu_action(*window_, "Take", "Stereo")->trigger();
    a.play_action()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take() != nullptr, 5000);
    QCOMPARE(a.player().take()->channels(), 2);
    QCOMPARE(a.player().take()->stereo_width(), 100.0);
    QTRY_COMPARE_WITH_TIMEOUT(a.picture().snapshot().channels, 2, 5000);

    dialogs_.stereo_answers.push_back(QStringLiteral("40"));
    menu_action(*window_, "Take", "Stereo")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(a.changes_sent(), std::uint64_t{1}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(a.player().take()->stereo_width(), 40.0, 5000);
    menu_action(*window_, "Edit", "Undo")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(a.changes_sent(), std::uint64_t{2}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(a.player().take()->stereo_width(), 100.0, 5000);
    menu_action(*window_, "Edit", "Undo")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(a.player().take()->channels(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(a.picture().snapshot().channels, 1, 5000);

    // The picture shows a stereo take while the panel has gone mono: a click plays the take
    // shown.
    menu_action(*window_, "Edit", "Redo")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(a.picture().snapshot().channels, 2, 5000);
    a.play_action()->trigger();  // stop
    menu_action(*window_, "Edit", "Undo")->trigger();
    QCOMPARE(window_->stereo_width(), 0.0);
    a.play_from(1.0);
    QTRY_VERIFY_WITH_TIMEOUT(a.player().take() != nullptr && a.player().take()->channels() == 2,
                             5000);
    a.play_action()->trigger();
}

// The meter's level is the take's own: the largest sample of the blocks the last 0.4 s reach
// into and the short-term loudness of the last 3 s, the same whether it follows the take a tick at
// a time or starts at that moment, and afresh after a jump.
void TakeViewTest::heard_level_reads_the_take_itself() {
    ParamSet params = controls::panel_start_params();
    params.set(PatchKey::duration_minutes, 1);
    params.set(PatchKey::sample_rate_switch, Value("22050"));
    const auto take = std::make_shared<const PreparedTake>(prepare_take(Take{params, 5}));
    const double rate = 22050;
    HeardLevel followed;
    HeardLoudness last{};
    for (double t = 6.5; t < 10.0; t += 0.033) last = followed.at(take, t);
    last = followed.at(take, 10.0);
    HeardLevel fresh;
    const HeardLoudness there = fresh.at(take, 10.0);
    QCOMPARE(last.peak_dbfs, there.peak_dbfs);
    QVERIFY2(std::abs(last.short_term_lufs - there.short_term_lufs) < 1e-9,
             qPrintable(QStringLiteral("%1 %2").arg(last.short_term_lufs, 0, 'g', 12).arg(there.short_term_lufs, 0, 'g', 12)));

    // The peak, from the samples themselves.
    const auto end = static_cast<std::int64_t>(10.0 * rate);
    const std::int64_t from =
        (end - static_cast<std::int64_t>(std::ceil(HeardLevel::peak_seconds * rate))) /
        HeardLevel::peak_block * HeardLevel::peak_block;
    std::vector<double> frames(static_cast<std::size_t>(end - from));
    take_samples(*take, from, frames);
    double peak = 0;
    for (const double x : frames) peak = std::max(peak, std::abs(x));
    QCOMPARE(there.peak_dbfs, 20 * std::log10(peak));
    // A steady drone: over its last 3 s, as loud as the integrated loudness of those 3 s.
    std::vector<double> seconds(static_cast<std::size_t>(3 * rate));
    take_samples(*take, end - static_cast<std::int64_t>(seconds.size()), seconds);
    LoudnessMeter meter(22050);
    meter.add(seconds);
    const double integrated = meter.result().integrated_lufs;
    QVERIFY2(std::abs(there.short_term_lufs - integrated) < 1.0,
             qPrintable(QStringLiteral("%1 LUFS short-term, %2 integrated")
                            .arg(there.short_term_lufs).arg(integrated)));
    QVERIFY(there.short_term_lufs < -3 && there.short_term_lufs > -40);

    // Back to the start (the loop again, a click): afresh, as a new meter there.
    HeardLevel at_two;
    QCOMPARE(followed.at(take, 2.0).peak_dbfs, at_two.at(take, 2.0).peak_dbfs);
    // A faded-in take starts in silence.
    const auto faded = std::make_shared<const PreparedTake>(
        prepare_take(Take{params, 5, TakeEnds{5, 0, 0}}));
    QCOMPARE(fresh.at(faded, 0.0).peak_dbfs, -HUGE_VAL);
    QVERIFY(play_meter_text({0, 60, fresh.at(faded, 0.0)}).contains(QStringLiteral("silent")));
}

// A take that the sound server's loss stopped waits for it; Stop cancels that, and the news of
// the sound goes when it no longer holds: once Play starts again, or the take that carried on is
// stopped, the last take's report is back in the status line, and stays through a load.
void TakeViewTest::stop_cancels_a_take_waiting_for_the_sound() {
    if (!audio()) QSKIP("needs an audio output (the test sound server)");
    const std::optional<test::SoundServerControl> server =
        test::SoundServerControl::of_environment(QUORVANE_TEST_SOUND_SERVER);
    if (!server) QSKIP("needs the test command's own sound server, to stop and start it");
    const auto restore = qScopeGuard([&] {
        if (!audition::AuditionPlayer::unavailable_reason().isEmpty()) server->bring_back();
    });
    short_patch();
    filename_entry(*window_)->setText(QStringLiteral("take"));
    QVERIFY(press_render(*window_));
    dialogs_.boxes.clear();
    TakeAudition& a = *audition(*window_);
    const auto status = [&] {
        const QLabel* line = status_line(*window_);
        return (line->toolTip().isEmpty() ? line->text() : line->toolTip())
            .replace(QChar(0x00A0), QLatin1Char(' '));
    };
    const QString report = status();
    QVERIFY2(report.startsWith(QStringLiteral("take.wav")), qPrintable(report));

    a.play_action()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().has_value(), 10000);
    QVERIFY(server->take_away(SIGKILL));
    QTRY_VERIFY_WITH_TIMEOUT(a.waiting_for_sound(), 10000);
    QVERIFY2(status().startsWith(QStringLiteral("Sound stopped: ")), qPrintable(status()));
    QCOMPARE(a.play_action()->text(), QStringLiteral("&Stop"));
    QVERIFY(a.play_action()->isEnabled());
    a.play_action()->trigger();  // Stop: nothing waits any more
    QVERIFY(!a.waiting_for_sound());
    QCOMPARE(a.play_action()->text(), QStringLiteral("&Play"));
    QVERIFY(!a.play_action()->isEnabled());
    QCOMPARE(status(), QStringLiteral("Play is off: No audio output device"));
    QVERIFY(server->bring_back());
    QTRY_VERIFY_WITH_TIMEOUT(a.play_action()->isEnabled(), 10000);
    QCOMPARE(status(), QStringLiteral("Sound is back: Play works again."));
    QVERIFY(!a.player().active());  // it did not carry on

    // Played again: that news is over.
    a.play_action()->trigger();
    QCOMPARE(status(), report);
    QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().has_value(), 10000);
    QVERIFY(server->take_away(SIGTERM));
    QTRY_VERIFY_WITH_TIMEOUT(a.waiting_for_sound(), 10000);
    QVERIFY(server->bring_back());
    QTRY_VERIFY_WITH_TIMEOUT(a.player().active(), 10000);
    QVERIFY2(status().startsWith(QStringLiteral("Sound is back: playing on from 0:")),
             qPrintable(status()));
    a.play_action()->trigger();  // stopped: it no longer plays on
    QCOMPARE(status(), report);
    QFile card(QStringLiteral("card.patchcard.json"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write(R"({"base_frequency": 220})");
    card.close();
    window_->load_patch_card_file(QStringLiteral("card.patchcard.json"));
    dialogs_.boxes.clear();
    QCOMPARE(status(), report);
}

// While a take plays, the margin beside the block shows where it is heard and the take's length,
// and how loud it is there, in lines that fit the margin; it goes when the take stops.
void TakeViewTest::the_margin_meter_shows_where_and_how_loud() {
    if (!audio()) QSKIP("needs an audio output (the test sound server)");
    short_patch();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* meter = window_->findChild<PlayMeter*>(QStringLiteral("play_meter"));
    QVERIFY(meter);
    QVERIFY(!meter->isVisible());
    TakeAudition& a = *audition(*window_);
    a.play_action()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(meter->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(a.player().heard_seconds().value_or(0) > 1.0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(meter->text().startsWith(QStringLiteral("Playing 0:01")
                                                          .replace(QLatin1Char(' '), QChar(0x00A0))),
                             10000);
    const QStringList lines = meter->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    const QString nb(QChar(0x00A0));
    QVERIFY2(lines[0].endsWith(nb + QStringLiteral("/") + nb + QStringLiteral("1:00")),
             qPrintable(lines[0]));
    // The default patch at 22050 Hz peaks a few dB below full scale.
    QVERIFY2(lines[1].startsWith(QStringLiteral("Peak") + nb) && lines[1].endsWith(nb + "dBFS"),
             qPrintable(lines[1]));
    const double peak = lines[1].section(nb, 1, 1).toDouble();
    QVERIFY2(peak < 0 && peak > -20, qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(QStringLiteral("Short-term") + nb) && lines[2].endsWith(nb + "LUFS"),
             qPrintable(lines[2]));
    const double short_term = lines[2].section(nb, 1, 1).toDouble();
    QVERIFY2(short_term < peak && short_term > -40, qPrintable(lines[2]));
    // In the margin: clear of the block and of the menu bar, every line within its width.
    const QRect at(meter->mapTo(window_.get(), QPoint(0, 0)), meter->size());
    const QRect block(centre(*window_)->mapTo(window_.get(), QPoint(0, 0)), centre(*window_)->size());
    QVERIFY(!at.intersects(block));
    QVERIFY(at.top() >= menu_bar(*window_)->geometry().bottom());
    QVERIFY(window_->rect().contains(at));
    for (const QString& line : lines)
        QVERIFY2(meter->fontMetrics().horizontalAdvance(line) <= meter->width(), qPrintable(line));

    a.play_action()->trigger();
    QVERIFY(!meter->isVisible());
    QVERIFY(meter->text().isEmpty());
}

}  // namespace quorvane::panel::testing

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window lists none of the user's own presets: their folder would be in a scratch
    // folder, which has none.
    QTemporaryDir user_data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(user_data.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    quorvane::panel::testing::TakeViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "take_view_test.moc"
