/*
 * Drives a real main window through its own controls and checks its opening state, its layout and
 * what a press of the render button writes or reports. A knob's value goes straight into the
 * window's parameter set, while a switch changes only its variable until sync_switches copies it
 * over; the render press does that copying first, then looks at the file name, then renders. The
 * tests share a scratch folder, where rendered files are looked for, and fake dialogs that record
 * message boxes and hand out prepared answers. Both are renewed together with the window around
 * each test.
 */
#include "knobs/switch_variable.h"
#include "look/captioned_frame.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"
#include "work_folder.h"

#include "controls/control_table.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

namespace quorvane::panel::testing {

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void start_up_state();
    void switches_show_their_variable();
    void switch_reaches_params_only_through_sync();
    void block_stays_centred_data();
    void block_stays_centred();
    void render_button_under_damage_and_output();
    void controls_stand_in_table_order();
    void name_missing_data();
    void name_missing();
    void return_in_name_field_does_nothing();
    void render_writes_the_file_data();
    void render_writes_the_file();
    void render_into_missing_folder_fails();
    void cancelled_render_leaves_nothing();

private:
    void short_patch();
    // Folders are listed as well as files, so a directory left behind fails the tests that expect
    // nothing. Hidden entries are not listed, because QDir shows them only when asked.
    QStringList files() const { return QDir(work_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    WorkFolder work_;
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

void MainWindowTest::init() {
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
}

void MainWindowTest::cleanup() {
    window_.reset();
    work_.leave();
}

// A render of a minute at 22050 samples per second, set up through the controls.
void MainWindowTest::short_patch() {
    type_into(rotary(*window_, PatchKey::duration_minutes), QStringLiteral("1"));
    // The rate stays in the switch's variable at this point. A test that compares the parameter
    // set must sync first, as the one for the missing folder does.
    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("22050")));
}

void MainWindowTest::start_up_state() {
    MainWindow& w = *window_;
    QCOMPARE(w.windowTitle(), QStringLiteral("The Quorvane"));
    QCOMPARE(w.size(), QSize(1200, 720));
    QCOMPARE(w.minimumSize(), QSize(1100, 680));
    QVERIFY(filename_entry(w)->text().isEmpty());

    // Building the controls from the defaults leaves every default as it was.
    QVERIFY(w.params() == ParamSet());

    // The order is part of the check: the knobs are expected in this sequence, with the bit crush
    // knob in its place among the rotary ones.
    const PatchKey knob_keys[] = {
        PatchKey::base_frequency, PatchKey::osc_amount,    PatchKey::num_layers,
        PatchKey::layer_detune,   PatchKey::layer_amp,     PatchKey::drift_amount,
        PatchKey::random_drift,   PatchKey::glitch_chance, PatchKey::glitch_amount,
        PatchKey::bit_depth,      PatchKey::saturation,    PatchKey::dropouts,
        PatchKey::duration_minutes};
    const QList<KnobBase*> shown_knobs = knobs(w);
    // The counts are compared first because a failed comparison leaves the test, which keeps the
    // loop below from indexing past the shorter list.
    QCOMPARE(std::size_t(shown_knobs.size()), std::size(knob_keys));
    for (std::size_t i = 0; i < std::size(knob_keys); ++i) {
        QCOMPARE(patch_key_name(shown_knobs[qsizetype(i)]->name()), patch_key_name(knob_keys[i]));
    }

    const std::pair<PatchKey, const char*> variables[] = {
        {PatchKey::osc_rate_switch, "MED"}, {PatchKey::fm_rate_switch, "MED"},
        {PatchKey::harmonics_switch, "MED"}, {PatchKey::tape_speed_switch, "NORMAL"},
        {PatchKey::sample_rate_switch, "44100"}};
    for (const auto& [key, text] : variables) {
        QCOMPARE(switch_variable(w, key).text(), QString::fromLatin1(text));
    }

    const char* captions[] = {"OSC A", "OSC B", "DRIFT", "DAMAGE", "OUTPUT"};
    // The index is cast to a Group, so the captions must stand in the order of that enumeration,
    // with OSC A at 0.
    for (std::size_t i = 0; i < std::size(captions); ++i) {
        QCOMPARE(group_frame(w, static_cast<controls::Group>(i))->caption(),
                 QString::fromLatin1(captions[i]));
    }
    QCOMPARE(render_button(w)->text(), QStringLiteral("Make the Magick Happen"));
}

void MainWindowTest::switches_show_their_variable() {
    OptionSwitch* rate = switch_captioned(*window_, QStringLiteral("sample rate"));
    QVERIFY(rate);
    QStringList offered;
    for (QAction* a : rate->menu()->actions()) offered << a->text();
    QCOMPARE(offered, (QStringList{"22050", "44100", "48000", "96000"}));
    QCOMPARE(rate->button()->text(), QStringLiteral("44100"));

    // Text that is none of the options is shown as it is; the list keeps offering the options.
    switch_variable(*window_, PatchKey::sample_rate_switch).set_text(QStringLiteral("FAST"));
    QCOMPARE(rate->button()->text(), QStringLiteral("FAST"));
    // The foreign text must not be added to the menu, so there are still the same four options,
    // and choosing one of them replaces it.
    QCOMPARE(rate->menu()->actions().size(), 4);

    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("96000")));
    QCOMPARE(rate->button()->text(), QStringLiteral("96000"));
}

void MainWindowTest::switch_reaches_params_only_through_sync() {
    QVERIFY(choose(*window_, QStringLiteral("harmonics"), QStringLiteral("HIGH")));
    QCOMPARE(switch_variable(*window_, PatchKey::harmonics_switch).text(), QStringLiteral("HIGH"));
    QCOMPARE(window_->params()[PatchKey::harmonics_switch], Value("MED"));

    window_->sync_switches();
    QCOMPARE(window_->params()[PatchKey::harmonics_switch], Value("HIGH"));
    // Harmonics and fm rate both start at MED, so a copy made to the wrong key would show up here.
    QCOMPARE(window_->params()[PatchKey::fm_rate_switch], Value("MED"));  // its neighbour stays
}

void MainWindowTest::block_stays_centred_data() {
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("got");
    QTest::newRow("start size") << QSize(1200, 720) << QSize(1200, 720);
    QTest::newRow("smallest") << QSize(1100, 680) << QSize(1100, 680);
    // A request under the minimum size is raised to it, so 700 by 400 becomes 1100 by 680 and
    // centring is checked at that size.
    QTest::newRow("below the minimum") << QSize(700, 400) << QSize(1100, 680);
    QTest::newRow("large") << QSize(1700, 1050) << QSize(1700, 1050);
}

void MainWindowTest::block_stays_centred() {
    QFETCH(QSize, asked);
    QFETCH(QSize, got);
    MainWindow& w = *window_;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Measured before the resize, as the frames have to keep their size while the free space
    // around the block grows.
    const QSize frame_size = group_frame(w, controls::Group::drift)->size();

    w.resize(asked);
    QTRY_COMPARE(w.size(), got);
    // The layout may settle only after the resize event, so the first check is retried and the
    // second can be made at once. One pixel of slack allows for QRect::center rounding to whole
    // pixels.
    QTRY_VERIFY(std::abs(centre(w)->geometry().center().x() - w.rect().center().x()) <= 1);
    QVERIFY(std::abs(centre(w)->geometry().center().y() - w.rect().center().y()) <= 1);
    QCOMPARE(group_frame(w, controls::Group::drift)->size(), frame_size);
}

void MainWindowTest::render_button_under_damage_and_output() {
    MainWindow& w = *window_;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto frame_rect = [&](controls::Group g) {
        QWidget* f = group_frame(w, g);
        // The frames are mapped into window coordinates, since positions relative to different
        // parents could not be compared.
        return QRect(f->mapTo(&w, QPoint(0, 0)), f->size());
    };
    int tallest_bottom = 0;
    // A negative top means that no frame has been measured yet. The first one sets it and the
    // others must match it.
    int top = -1;
    for (const controls::GroupInfo& info : controls::GROUPS) {
        const QRect r = frame_rect(info.group);
        tallest_bottom = std::max(tallest_bottom, r.bottom());
        if (top < 0) top = r.top();
        QCOMPARE(r.top(), top);  // all hang from the top of the row
    }
    const QRect damage = frame_rect(controls::Group::damage);
    const QRect output = frame_rect(controls::Group::output);
    const QRect button(render_button(w)->mapTo(&w, QPoint(0, 0)), render_button(w)->size());

    // The button ends two pixels above the bottom of the tallest group. QRect::bottom is the last
    // row inside a rectangle on both sides of the comparison, so no correction is needed.
    QCOMPARE(button.bottom(), tallest_bottom - 2);
    QVERIFY(button.top() > damage.bottom() && button.top() > output.bottom());
    // The margins of 10 widen the two frames to their cells and cancel out in the sum. With a left
    // edge of 700 and a right edge of 1100, the centre is (690 + 1110) / 2 = 900.
    const int cells_centre = (damage.left() - 10 + output.right() + 10) / 2;
    QVERIFY(std::abs(button.center().x() - cells_centre) <= 1);

    // The heading, the file-name block and the groups share one vertical centre line.
    const QRect entry(filename_entry(w)->mapTo(&w, QPoint(0, 0)), filename_entry(w)->size());
    QVERIFY(std::abs(entry.center().x() - centre(w)->geometry().center().x()) <= 1);
    QVERIFY(entry.bottom() < top);
}

void MainWindowTest::controls_stand_in_table_order() {
    // Within a group the controls stack from the top in table order: in OSC B the harmonics switch
    // stands above the fm rate switch.
    MainWindow& w = *window_;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Reads positions in window coordinates, so controls nested in different parents can be
    // compared. They are final only once the window has been shown and laid out.
    auto top_of = [&](QWidget* widget) { return widget->mapTo(&w, QPoint(0, 0)).y(); };
    QVERIFY(top_of(rotary(w, PatchKey::layer_amp)) <
            top_of(switch_captioned(w, QStringLiteral("harmonics"))));
    QVERIFY(top_of(switch_captioned(w, QStringLiteral("harmonics"))) <
            top_of(switch_captioned(w, QStringLiteral("fm rate"))));
    QVERIFY(top_of(bit_crush(w)) < top_of(rotary(w, PatchKey::saturation)));
    QVERIFY(top_of(switch_captioned(w, QStringLiteral("sample rate"))) <
            top_of(save_card_button(w)));
    QVERIFY(top_of(save_card_button(w)) < top_of(load_card_button(w)));
}

void MainWindowTest::name_missing_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("right after start") << QString();
    QTest::newRow("spaces only") << "    ";
    // Tabs and the no-break space U+00A0 count as blank as well, so a name that looks empty is
    // treated as missing.
    QTest::newRow("tabs and no-break spaces") << QString::fromUtf8("\t\u00a0 \t");
}

void MainWindowTest::name_missing() {
    QFETCH(QString, field);
    filename_entry(*window_)->setText(field);
    // The switch is moved off NORMAL so that the last check can tell whether the press copied it,
    // even though the render is then refused.
    QVERIFY(choose(*window_, QStringLiteral("tape speed"), QStringLiteral("DOUBLE")));
    QVERIFY(press_render(*window_));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("error|Error|Even drones need names..."));
    QVERIFY(files().isEmpty());
    // The switches were copied in before the name was looked at.
    QCOMPARE(window_->params()[PatchKey::tape_speed_switch], Value("DOUBLE"));
}

void MainWindowTest::return_in_name_field_does_nothing() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The name is a usable one, so a render started by Return would leave a file or a box to be
    // noticed.
    filename_entry(*window_)->setText(QStringLiteral("drone"));
    QTest::keyClick(filename_entry(*window_), Qt::Key_Return);
    QVERIFY(dialogs_.boxes.empty());
    QVERIFY(files().isEmpty());
}

void MainWindowTest::render_writes_the_file_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("file");
    QTest::newRow("blanks around the name") << "  drone  " << "drone.wav";
    QTest::newRow(".wav kept") << "drone.wav" << "drone.wav";
    // The ending is compared with its case, so ".WAV" is taken as part of the name and ".wav" is
    // added after it.
    QTest::newRow("upper-case .WAV is no .wav") << "drone.WAV" << "drone.WAV.wav";
}

void MainWindowTest::render_writes_the_file() {
    QFETCH(QString, field);
    QFETCH(QString, file);
    short_patch();
    filename_entry(*window_)->setText(field);

    QVERIFY(press_render(*window_));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
    QCOMPARE(files(), QStringList{file});
    QCOMPARE(filename_entry(*window_)->text(), field);  // the field keeps what was typed
    // The switch moved just before the press reached the render: one channel at 22050 per second.
    QFile wav(file);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // These 28 bytes reach just to the end of the sample rate in a WAV file: the channel count is
    // at byte 22 and the rate at bytes 24 to 27. Both places hold only if the format chunk comes
    // first, which the check at byte 12 makes sure of.
    const QByteArray header = wav.read(28);
    QCOMPARE(header.mid(12, 4), QByteArray("fmt "));
    QCOMPARE(qFromLittleEndian<quint16>(header.constData() + 22), quint16{1});
    QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 24), quint32{22050});
    // The default bit-crush label writes 32-bit float samples: four bytes for each of them.
    QVERIFY(wav.size() > 22050 * 60 * 4);
    // Lets go of the file before the next render replaces it, which some platforms refuse while it
    // is open.
    wav.close();

    // The same name again replaces the file without a question.
    QVERIFY(press_render(*window_));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
    QCOMPARE(files(), QStringList{file});
}

void MainWindowTest::render_into_missing_folder_fails() {
    short_patch();
    window_->sync_switches();  // the press copies the switches in; compare against that
    const ParamSet before = window_->params();
    filename_entry(*window_)->setText(QStringLiteral("no_such_folder/drone"));
    QVERIFY(press_render(*window_));
    // Checked before the box is read, so that a missing box fails the test here and does not index
    // an empty list.
    QCOMPARE(dialogs_.boxes.size(), std::size_t{1});
    QCOMPARE(dialogs_.boxes[0].title, QStringLiteral("Render failed"));
    QVERIFY2(dialogs_.boxes[0].text.contains(QStringLiteral(
                 "no_such_folder/drone.wav\": No such file or directory: the folder \"")),
             qPrintable(dialogs_.boxes[0].text));
    QVERIFY(dialogs_.boxes[0].text.endsWith(QStringLiteral("no_such_folder\" is missing.")));
    // The missing folder must not be created either, and files() would list it.
    QVERIFY(files().isEmpty());
    QVERIFY(window_->params() == before);
}

void MainWindowTest::cancelled_render_leaves_nothing() {
    // Long enough that the progress dialog comes up however many cores the render has (a piece
    // of thirty of the longest takes); Cancel is pressed as soon as it shows.
    type_into(rotary(*window_, PatchKey::duration_minutes), QStringLiteral("20"));
    // Twenty minutes at this rate are 20 * 60 * 96000 = 115,200,000 samples for one take, before
    // the piece multiplies them.
    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("96000")));
    // Stands in for a user filling in the piece dialog. It is queued before the menu action runs,
    // and the chain of 30 checked afterwards shows that the answer was taken.
    dialogs_.piece_answers.push_back([](const PieceTexts&, const PatchOffers&) {
        return std::optional<PieceTexts>(PieceTexts{QStringLiteral("30"), {}, QStringLiteral("10")});
    });
    menu_action(*window_, "Take", "Piece")->trigger();
    QCOMPARE(window_->piece().chain, 30);
    filename_entry(*window_)->setText(QStringLiteral("long"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

    bool dialog_seen = false;
    QTimer watch;
    // Runs on the event loop while press_render is still busy, which is why the timer is started
    // before the press. The flag is set ahead of the clicks, so later ticks do nothing and Cancel
    // is pressed only once.
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* progress = window_->findChild<QProgressDialog*>();
        if (!progress || !progress->isVisible() || dialog_seen) return;
        dialog_seen = true;
        // A second press while a render runs starts nothing (it would end in a box of its own).
        QTest::mouseClick(render_button(*window_), Qt::LeftButton);
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    });
    watch.start(20);
    QVERIFY(press_render(*window_));
    watch.stop();

    // Proves that the render was really under way when it was cancelled, so the empty folder below
    // is not the result of a render that never began.
    QVERIFY(dialog_seen);
    // Cancelling ends without a success or error box. The second press on the render button must
    // have left none either.
    QVERIFY(dialogs_.boxes.empty());
    QVERIFY(files().isEmpty());
}

int run_main_window_tests(int argc, char** argv) {
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "main_window_test.moc"
