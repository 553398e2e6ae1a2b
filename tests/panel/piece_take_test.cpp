// Take > Piece…: the dialog, the piece in the panel's take and its history, what a load does to
// it, the line under the next seed, and the joins in the take view.

#include "analysis/take_picture.h"
#include "dialogs/piece_dialog.h"
#include "look/colours.h"
#include "patchcard/apply_card.h"
#include "patchcard/presets.h"
#include "prepare/prepared_take.h"
#include "render_job/render_runner.h"
#include "take_window/take_audition.h"
#include "take_window/take_view.h"
#include "window/main_window.h"
#include "fake_dialogs.h"
#include "window_helpers.h"
#include "work_folder.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace quorvane::panel::testing {

class PieceTakeTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void piece_dialog_data();
    void piece_dialog();
    void the_dialog_says_every_problem_beside_its_field();
    void the_dialog_adds_moves_and_removes_parts();
    void a_card_load_keeps_the_later_parts_and_a_take_brings_its_own();
    void the_piece_stands_under_the_next_seed_and_the_block_stays();
    void the_ends_are_checked_against_the_whole_piece();
    void the_take_view_marks_each_join();
    void a_render_marks_the_joins_its_take_has();
    void screenshots();

private:
    void short_patch();

    WorkFolder work_;
    FakeDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

namespace {

// The margin's text as typed: its no-break spaces plain.
QString plain(const QLabel* label) {
    return label->text().replace(QChar(0x00A0), QLatin1Char(' '));
}

// Two patches to offer, told apart by their base frequency.
PatchOffers two_offers() {
    const auto patch = [](const QString& name, std::int64_t hz) {
        ParamSet params;
        params.set(PatchKey::base_frequency, Value(hz));
        return PatchOffer{name, [name, params](QWidget*) {
                              return std::optional<PiecePatch>(PiecePatch{name, params});
                          }};
    };
    return {{patch(QStringLiteral("Low"), 40), patch(QStringLiteral("High"), 440)},
            {patch(QStringLiteral("Mine (yours)"), 300)},
            {}};
}

const QString count_text =
    QStringLiteral("the count needs a whole number of takes from 1 to 10000, not '%1'");

}  // namespace

void PieceTakeTest::init() {
    QVERIFY(work_.enter());
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(dialogs_);
    window_->fill_presets_menu(BUILD_PRESETS_DIR);
}

void PieceTakeTest::cleanup() {
    window_.reset();
    work_.leave();
}

void PieceTakeTest::short_patch() {
    type_into(rotary(*window_, PatchKey::duration_minutes), QStringLiteral("1"));
    QVERIFY(choose(*window_, QStringLiteral("sample rate"), QStringLiteral("22050")));
}

void PieceTakeTest::piece_dialog_data() {
    // The count of this patch's takes; the later parts, each the first preset with its count as
    // typed; the join. What is said beside which field ("0", "1": a part's count, "join"); the
    // line under the next seed once taken (after a correction to "2", no later part, "10").
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QStringList>("then");
    QTest::addColumn<QString>("join");
    QTest::addColumn<QStringList>("said");  // field=text, top to bottom
    QTest::addColumn<QString>("shown");
    QTest::newRow("two takes of this patch")
        << "2" << QStringList{} << "10" << QStringList{} << "Piece: 2 takes, joins of 10 s";
    QTest::newRow("a preset after, blanks around")
        << " 1 " << QStringList{"3"} << " 4.5 " << QStringList{} << "Piece: 4 takes, joins of 4.5 s";
    QTest::newRow("one take alone") << "1" << QStringList{} << "10" << QStringList{} << QString();
    QTest::newRow("every problem at once")
        << "0" << QStringList{"three"} << "0"
        << QStringList{"0=" + count_text.arg("0"), "1=" + count_text.arg("three"),
                       "join=the join needs a time in seconds above 0, not '0'"}
        << "Piece: 2 takes, joins of 10 s";
    QTest::newRow("too many together")
        << "6000" << QStringList{"3000", "2000"} << "10"
        << QStringList{"2=a piece holds at most 10000 takes, not 11000"}
        << "Piece: 2 takes, joins of 10 s";
    QTest::newRow("too many, a bad count left out")
        << "10001" << QStringList{"9000", "2000"} << "10"
        << QStringList{"0=" + count_text.arg("10001"),
                       "2=a piece holds at most 10000 takes, not 11000"}
        << "Piece: 2 takes, joins of 10 s";
}

// "Piece…" offers the piece there is and takes what is typed, checked as a piece is checked:
// every problem is said beside its field at once, no box, and the dialog waits for a correction.
// The piece stands under the next seed, goes into the take, and a change is one step to undo
// and redo.
void PieceTakeTest::piece_dialog() {
    QFETCH(QString, chain);
    QFETCH(QStringList, then);
    QFETCH(QString, join);
    QFETCH(QStringList, said);
    QFETCH(QString, shown);
    MainWindow& w = *window_;
    w.sync_switches();
    const ParamSet before = w.params();
    const QString undo_before = title_of(menu_action(w, "Edit", "Undo"));
    dialogs_.piece_answers.push_back([&](const PieceTexts&, const PatchOffers& offers) {
        PieceTexts typed{chain, {}, join};
        for (const QString& count : then) {
            const std::optional<PiecePatch> patch = offers.presets.at(0).read(nullptr);
            typed.then.push_back({patch->name, patch->params, count});
        }
        return std::optional<PieceTexts>(typed);
    });
    if (!said.isEmpty())
        dialogs_.piece_answers.push_back([](const PieceTexts&, const PatchOffers&) {
            return std::optional<PieceTexts>(PieceTexts{"2", {}, "10"});  // corrected
        });
    menu_action(w, "Take", "Piece")->trigger();
    QVERIFY(dialogs_.piece_answers.empty());  // the correction was asked in the same dialog
    QCOMPARE(dialogs_.last_piece_offered->chain, QStringLiteral("1"));
    QCOMPARE(dialogs_.last_piece_offered->join, QStringLiteral("10"));
    QStringList problems;
    for (const PieceProblem& p : dialogs_.piece_problems)
        problems << (p.part ? QString::number(*p.part) : QStringLiteral("join")) + "=" + p.text;
    QCOMPARE(problems, said);
    QCOMPARE(dialogs_.boxes.size(), std::size_t{0});

    const QString label = plain(next_seed_label(w));
    if (shown.isEmpty()) {
        QVERIFY(w.piece().single());
        QVERIFY2(!label.contains(QStringLiteral("Piece")), qPrintable(label));
        QCOMPARE(title_of(menu_action(w, "Edit", "Undo")), undo_before);  // nothing changed
        return;
    }
    QVERIFY2(label.endsWith(QLatin1Char('\n') + shown), qPrintable(label));
    const TakePiece piece = w.piece();
    QVERIFY(!piece.single());
    // A later part holds the preset's patch as a load of it makes it.
    const std::vector<patchcard::Preset> presets = patchcard::list_presets(BUILD_PRESETS_DIR);
    if (said.isEmpty() && !then.isEmpty()) {
        const patchcard::AppliedCard card =
            patchcard::apply_card_file(ParamSet(), presets.front().path.string());
        QVERIFY(piece.then.at(0).params ==
                patchcard::with_switch_texts(card.params, card.switch_texts));
    }

    // Offered again as taken, its later parts by name; undone and redone as one step.
    dialogs_.piece_answers.push_back(
        [](const PieceTexts&, const PatchOffers&) { return std::optional<PieceTexts>(); });
    menu_action(w, "Take", "Piece")->trigger();
    const PieceTexts again = *dialogs_.last_piece_offered;
    QCOMPARE(again.chain, said.isEmpty() ? chain.trimmed() : QStringLiteral("2"));
    QCOMPARE(again.then.size(), piece.then.size());
    for (const PiecePartText& part : again.then)
        QCOMPARE(part.name, QString::fromStdString(patchcard::preset_title(presets.front().name)));
    QCOMPARE(title_of(menu_action(w, "Edit", "Undo")), QStringLiteral("Undo change piece"));
    menu_action(w, "Edit", "Undo")->trigger();
    QVERIFY(w.piece().single());
    QVERIFY(!plain(next_seed_label(w)).contains(QStringLiteral("Piece")));
    QVERIFY(before == w.params());
    menu_action(w, "Edit", "Redo")->trigger();
    QVERIFY(w.piece() == piece);
    QVERIFY(plain(next_seed_label(w)).endsWith(shown));
}

// The dialog itself: OK with bad values keeps it open and says every problem at once, each
// under its own field in the field's column; the first of those fields gets the focus; an edit
// clears its message, and OK with good values takes the piece and closes it.
void PieceTakeTest::the_dialog_says_every_problem_beside_its_field() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    PieceTexts current{QStringLiteral("1"), {}, QStringLiteral("10")};
    current.then.push_back({QStringLiteral("Low"), ParamSet(), QStringLiteral("2")});
    PieceDialog dialog(current, read_typed_piece, two_offers(), window_.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.parts(), std::size_t{2});
    QCOMPARE(dialog.count_field(1)->text(), QStringLiteral("2"));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);

    dialog.count_field(1)->setText(QStringLiteral("-1"));
    dialog.join_field()->setText(QStringLiteral("soon"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.piece());
    QVERIFY(dialog.problem(0).isEmpty());
    QCOMPARE(dialog.problem(1), count_text.arg("-1"));
    QCOMPARE(dialog.join_problem(),
             QStringLiteral("the join needs a time in seconds above 0, not 'soon'"));
    QTRY_VERIFY(dialog.count_field(1)->hasFocus());
    QCOMPARE(dialog.count_field(1)->selectedText(), QStringLiteral("-1"));
    for (const auto& [field, said] :
         {std::pair{static_cast<QWidget*>(dialog.count_field(1)), dialog.problem_label(1)},
          std::pair{static_cast<QWidget*>(dialog.join_field()), dialog.join_problem_label()}}) {
        QVERIFY(said->isVisible());
        const QRect f(field->mapTo(&dialog, QPoint()), field->size());
        const QRect s(said->mapTo(&dialog, QPoint()), said->size());
        QVERIFY(s.top() >= f.bottom());
        QCOMPARE(s.left(), f.left());
    }
    QVERIFY(!dialog.problem_label(0)->isVisible());

    QTest::keyClicks(dialog.count_field(1), QStringLiteral("3"));
    QVERIFY(dialog.problem(1).isEmpty());
    QVERIFY(!dialog.problem_label(1)->isVisible());
    QVERIFY(!dialog.join_problem().isEmpty());  // not its field
    dialog.join_field()->selectAll();
    QTest::keyClicks(dialog.join_field(), QStringLiteral("2.5"));
    QVERIFY(dialog.join_problem().isEmpty());
    QTest::keyClick(dialog.join_field(), Qt::Key_Return);  // the default button, as OK
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    TakePiece expected;
    expected.then.push_back({ParamSet(), 3});
    expected.join_seconds = 2.5;
    QVERIFY(dialog.piece()->piece == expected);
    QCOMPARE(dialog.piece()->names, std::vector<QString>{QStringLiteral("Low")});

    // Cancelled: nothing taken, whatever was typed.
    PieceDialog again(current, read_typed_piece, two_offers(), window_.get());
    again.count_field(0)->setText(QStringLiteral("5"));
    again.reject();
    QVERIFY(!again.piece());
}

// Parts come from the Add Part menu (the presets, then the user's own), go last with one take,
// and move and go with their buttons: the panel's own patch stays first, and the buttons a part
// cannot use are off.
void PieceTakeTest::the_dialog_adds_moves_and_removes_parts() {
    PieceDialog dialog({QStringLiteral("2"), {}, QStringLiteral("10")}, read_typed_piece,
                       two_offers(), window_.get());
    QStringList offered;
    for (const QAction* a : dialog.add_button()->menu()->actions())
        if (!a->isSeparator()) offered << a->text();
    QCOMPARE(offered, (QStringList{"Low", "High", "Mine (yours)"}));
    const auto add = [&](int i) { dialog.add_button()->menu()->actions()[i]->trigger(); };
    add(0);
    add(1);
    add(3);  // past the separator
    QCOMPARE(dialog.parts(), std::size_t{4});
    QCOMPARE(dialog.count_field(3)->text(), QStringLiteral("1"));
    dialog.count_field(1)->setText(QStringLiteral("5"));
    const auto names = [&] {
        QStringList out;
        for (const PiecePartText& part : dialog.texts().then) out << part.name + ":" + part.count;
        return out;
    };
    QCOMPARE(names(), (QStringList{"Low:5", "High:1", "Mine (yours):1"}));
    QVERIFY(!dialog.up_button(1)->isEnabled());
    QVERIFY(!dialog.down_button(3)->isEnabled());
    QVERIFY(dialog.down_button(1)->isEnabled() && dialog.up_button(3)->isEnabled());

    dialog.up_button(3)->click();
    QCOMPARE(names(), (QStringList{"Low:5", "Mine (yours):1", "High:1"}));
    dialog.down_button(1)->click();
    QCOMPARE(names(), (QStringList{"Mine (yours):1", "Low:5", "High:1"}));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int tall = dialog.height();
    dialog.remove_button(2)->click();
    QCOMPARE(names(), (QStringList{"Mine (yours):1", "High:1"}));
    QVERIFY(dialog.height() < tall);  // no gap where the part was
    QCOMPARE(dialog.texts().chain, QStringLiteral("2"));
    QVERIFY(!dialog.down_button(2)->isEnabled());

    dialog.accept();
    QVERIFY(dialog.piece());
    const TakePiece& piece = dialog.piece()->piece;
    QCOMPARE(piece.takes(), std::int64_t{4});
    QCOMPARE(piece.then.at(0).params[PatchKey::base_frequency], Value(300));
    QCOMPARE(piece.then.at(1).params[PatchKey::base_frequency], Value(440));
}

// A card holds one patch: loading one (a preset too) replaces the piece's first part, and the
// later parts stay, as the ends and the width do. A take holds its whole recipe: a take of one
// makes the next renders one take again. Each load is one step that undo takes back whole.
void PieceTakeTest::a_card_load_keeps_the_later_parts_and_a_take_brings_its_own() {
    MainWindow& w = *window_;
    short_patch();
    filename_entry(w)->setText(QStringLiteral("alone"));
    QVERIFY(press_render(w));
    dialogs_.boxes.clear();

    dialogs_.piece_answers.push_back([](const PieceTexts&, const PatchOffers& offers) {
        const std::optional<PiecePatch> patch = offers.presets.at(1).read(nullptr);
        return std::optional<PieceTexts>(
            PieceTexts{"2", {{patch->name, patch->params, "3"}}, "5"});
    });
    menu_action(w, "Take", "Piece")->trigger();
    const TakePiece piece = w.piece();
    QCOMPARE(piece.takes(), std::int64_t{5});

    QFile card(QStringLiteral("card.patchcard.json"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write(R"({"base_frequency": 220, "duration_minutes": 1, "sample_rate_switch": "22050"})");
    card.close();
    w.load_patch_card_file(QStringLiteral("card.patchcard.json"));
    QCOMPARE(dialogs_.single_box(),
             QStringLiteral("info|Patch Card|Patch card loaded.\n\nIt is the first part of the "
                            "piece (5 takes, joins of 5 s); the later parts stay as they are."));
    QCOMPARE(w.params()[PatchKey::base_frequency], Value(220));
    QVERIFY(w.piece() == piece);
    QVERIFY(plain(next_seed_label(w)).endsWith(QStringLiteral("\nPiece: 5 takes, joins of 5 s")));

    w.load_patch_card_file(QStringLiteral("alone.wav"));
    QVERIFY2(dialogs_.single_box().endsWith(
                 QStringLiteral("\n\nThe take stands alone, and so do the next renders: Edit > "
                                "Undo brings the piece back.")),
             "the load's message says the piece went");
    QVERIFY(w.piece().single());
    QVERIFY(!plain(next_seed_label(w)).contains(QStringLiteral("Piece")));
    menu_action(w, "Edit", "Undo")->trigger();  // the take's load
    QVERIFY(w.piece() == piece);
    QCOMPARE(w.params()[PatchKey::base_frequency], Value(220));
    menu_action(w, "Edit", "Undo")->trigger();  // the card's
    QVERIFY(w.piece() == piece);
    QVERIFY(!(w.params()[PatchKey::base_frequency] == Value(220)));
    menu_action(w, "Edit", "Undo")->trigger();  // the piece
    QVERIFY(w.piece().single());
}

// The piece has a line of its own under the next seed, after the ends and the width, shown
// whole in the margin; the block keeps its size and its place at each screen size.
void PieceTakeTest::the_piece_stands_under_the_next_seed_and_the_block_stays() {
    MainWindow& w = *window_;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const auto rect_of = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size());
    };
    std::vector<QRect> alone;
    const std::vector<QSize> sizes = {QSize(1280, 800), QSize(1200, 720), QSize(1100, 680)};
    for (const QSize size : sizes) {
        w.resize(size);
        QTRY_COMPARE(w.size(), size);
        alone.push_back(rect_of(centre(w)));
    }
    dialogs_.ends_answers.push_back({QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("0")});
    menu_action(w, "Take", "Ends")->trigger();
    dialogs_.stereo_answers.push_back(QStringLiteral("100"));
    menu_action(w, "Take", "Stereo")->trigger();
    dialogs_.piece_answers.push_back([](const PieceTexts&, const PatchOffers&) {
        return std::optional<PieceTexts>(PieceTexts{"12", {}, "7.5"});
    });
    menu_action(w, "Take", "Piece")->trigger();
    const QString whole = QStringLiteral("Next seed: %1\nEnds: fade-in 5 s, fade-out 5 s\n"
                                         "Stereo 100 %\nPiece: 12 takes, joins of 7.5 s")
                              .arg(w.next_seed());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        w.resize(sizes[i]);
        QTRY_COMPARE(w.size(), sizes[i]);
        QCOMPARE(rect_of(centre(w)), alone[i]);
        const QRect label = rect_of(next_seed_label(w));
        QVERIFY(w.rect().contains(label));
        QVERIFY(!label.intersects(alone[i]));
        const QString problem = margin_text_problem(*next_seed_label(w), whole);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

// The ends shape the piece as a whole: "Ends…" takes fades as long as all its takes together.
void PieceTakeTest::the_ends_are_checked_against_the_whole_piece() {
    MainWindow& w = *window_;
    short_patch();
    QFile card(QStringLiteral("minute.patchcard.json"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write(R"({"base_frequency": 110, "duration_minutes": 1, "sample_rate_switch": "22050"})");
    card.close();
    // Two takes of a minute, then one of the card's, chosen as a file.
    dialogs_.open_answers.push_back(QDir::current().filePath(QStringLiteral("minute.patchcard.json")));
    dialogs_.piece_answers.push_back([](const PieceTexts&, const PatchOffers& offers) {
        const std::optional<PiecePatch> patch = offers.file.read(nullptr);
        if (!patch) return std::optional<PieceTexts>();
        return std::optional<PieceTexts>(PieceTexts{"2", {{patch->name, patch->params, "1"}}, "5"});
    });
    menu_action(w, "Take", "Piece")->trigger();
    QCOMPARE(w.piece().takes(), std::int64_t{3});
    QCOMPARE(w.piece().then.at(0).params[PatchKey::base_frequency], Value(110));
    QVERIFY(dialogs_.last_open->filters.front().pattern.contains(QStringLiteral("*.wav")));

    dialogs_.ends_answers.push_back({QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("0")});
    menu_action(w, "Take", "Ends")->trigger();
    QVERIFY(dialogs_.ends_problems.empty());
    QCOMPARE(w.take_ends().fade_in_seconds, 100.0);
    dialogs_.ends_answers.push_back({QStringLiteral("0"), QStringLiteral("181"), QStringLiteral("0")});
    menu_action(w, "Take", "Ends")->trigger();
    QCOMPARE(dialogs_.ends_problems.size(), std::size_t{1});
    QCOMPARE(dialogs_.ends_problems[0].text,
             QStringLiteral("the fade-out (181 s) is longer than the take (180 s)"));

    // A part's file that is no card is said so, and no part is added.
    QFile junk(QStringLiteral("junk.patchcard.json"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a card");
    junk.close();
    dialogs_.open_answers.push_back(QDir::current().filePath(QStringLiteral("junk.patchcard.json")));
    dialogs_.piece_answers.push_back([](const PieceTexts& shown, const PatchOffers& offers) {
        if (offers.file.read(nullptr)) return std::optional<PieceTexts>(shown);
        return std::optional<PieceTexts>();
    });
    menu_action(w, "Take", "Piece")->trigger();
    QVERIFY(dialogs_.single_box().startsWith(
        QStringLiteral("error|Patch Card|Could not load patch card.\n\n")));
    QCOMPARE(w.piece().takes(), std::int64_t{3});
}

// A thin mark at each take of a piece after the first, where it begins, across the waveform
// and the pitch; none for a take alone, and none while there is no take.
void PieceTakeTest::the_take_view_marks_each_join() {
    TakePicture picture;
    TakeView view(picture);
    view.resize(900, 320);
    view.set_take_starts({0, 30000});
    QVERIFY(view.join_columns().empty());  // no take yet

    ParamSet params;
    params.set(PatchKey::duration_minutes, 1);
    params.set(PatchKey::sample_rate_switch, "1000");
    RenderRunner runner(*window_);
    std::optional<RenderOutcome> outcome;
    connect(&runner, &RenderRunner::finished, this, [&](const RenderOutcome& o) { outcome = o; });
    runner.start(Take{params, 3}, "view.wav", picture.render_sink());
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!picture.snapshot().pitch_hz.empty(), 10000);
    view.refresh();

    const QColor ink = colour(join_ink);
    const auto inked_rows = [&](const QImage& image, int x) {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == ink) ++rows;
        return rows;
    };
    view.set_take_starts({0, 30000});
    const int middle = view.join_columns().at(0);
    for (const std::vector<std::int64_t>& starts :
         {std::vector<std::int64_t>{0, 15000, 45000}, std::vector<std::int64_t>{0},
          std::vector<std::int64_t>{}}) {
        view.set_take_starts(starts);
        const std::vector<int> columns = view.join_columns();
        QCOMPARE(columns.size(), starts.empty() ? std::size_t{0} : starts.size() - 1);
        const QImage image = view.grab().toImage();
        int inked = 0;
        for (int x = 0; x < image.width(); ++x) inked += inked_rows(image, x) > 0;
        QCOMPARE(inked, static_cast<int>(columns.size()));
        for (const int x : columns) QVERIFY(inked_rows(image, x) > image.height() / 2);
        if (columns.size() == 2) {
            // A quarter and three quarters of the way along the lanes, about their middle.
            QVERIFY(std::abs(columns[0] + columns[1] - 2 * middle) <= 1);
            QVERIFY(std::abs(middle - image.width() / 2) < 40);
        }
    }
}

// A render of the panel marks the joins of the take it made, as its preparation says where its
// takes begin.
void PieceTakeTest::a_render_marks_the_joins_its_take_has() {
    MainWindow& w = *window_;
    short_patch();
    dialogs_.piece_answers.push_back([](const PieceTexts&, const PatchOffers&) {
        return std::optional<PieceTexts>(PieceTexts{"3", {}, "5"});
    });
    menu_action(w, "Take", "Piece")->trigger();
    dialogs_.seed_answers.push_back(QStringLiteral("11"));
    menu_action(w, "Take", "Set Seed")->trigger();
    w.sync_switches();
    const Take take{w.params(), 11, w.take_ends(), w.stereo_width(), w.piece()};
    const std::vector<std::int64_t> starts = prepare_take(take).take_starts();

    TakeAudition& a = *audition(w);
    a.take_view()->set_take_starts({0, 1, 2, 3, 4});  // what an earlier take had
    filename_entry(w)->setText(QStringLiteral("piece"));
    QVERIFY(press_render(w));
    QCOMPARE(dialogs_.single_box(), QStringLiteral("info|Rendered!|Your Will Is Manifest!"));
    QTRY_VERIFY_WITH_TIMEOUT(!a.picture().snapshot().pitch_hz.empty(), 10000);
    a.take_view()->resize(900, 320);
    a.take_view()->refresh();
    QTRY_COMPARE(a.take_view()->join_columns().size(), starts.size() - 1);
}

// The dialog and the panel with a piece as the user sees them, saved where
// QUORVANE_SCREENSHOT_DIR says (for a look under a real X server).
void PieceTakeTest::screenshots() {
    const QString dir = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("saves screenshots only where QUORVANE_SCREENSHOT_DIR names a folder");
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    PieceTexts current{QStringLiteral("2"), {}, QStringLiteral("10")};
    current.then.push_back({QStringLiteral("Deep and still"), ParamSet(), QStringLiteral("3")});
    current.then.push_back(
        {QStringLiteral("a-very-long-card-name-of-a-drone.patchcard.json"), ParamSet(),
         QStringLiteral("0")});
    PieceDialog dialog(current, read_typed_piece, two_offers(), window_.get());
    dialog.join_field()->setText(QStringLiteral("-2"));
    dialog.accept();  // shown with what it says of a count and a join
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(200);
    dialog.grab().save(dir + QStringLiteral("/piece-dialog.png"));

    // The take view with the marks of a piece of three takes (a take of a minute, its joins
    // set by hand: the engine's piece is not needed to see them).
    TakePicture picture;
    TakeView view(picture);
    view.resize(900, 320);
    ParamSet params;
    params.set(PatchKey::duration_minutes, 1);
    params.set(PatchKey::sample_rate_switch, "22050");
    RenderRunner runner(*window_);
    std::optional<RenderOutcome> outcome;
    connect(&runner, &RenderRunner::finished, this, [&](const RenderOutcome& o) { outcome = o; });
    runner.start(Take{params, 5}, "marks.wav", picture.render_sink());
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!picture.snapshot().pitch_hz.empty(), 10000);
    view.refresh();
    view.set_take_starts({0, 20 * 22050, 40 * 22050});
    view.grab().save(dir + QStringLiteral("/take-view-joins.png"));
}

int run_piece_take_tests(int argc, char** argv) {
    PieceTakeTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "piece_take_test.moc"
