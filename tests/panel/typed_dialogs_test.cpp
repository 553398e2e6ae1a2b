// Ends… and Stereo… as a user meets them: every problem said at once beside its field, and every
// text of the dialog shown whole, at the size it opens at, made narrower and in a larger font.

#include "dialogs/ends_dialog.h"
#include "dialogs/piece_dialog.h"
#include "dialogs/stereo_dialog.h"
#include "dialogs/typed_ends.h"
#include "dialogs/typed_stereo.h"
#include "whole_texts.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quorvane::panel::testing {

class TypedDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void ends_dialog_says_every_problem_at_once_data();
    void ends_dialog_says_every_problem_at_once();
    void stereo_dialog_shows_its_problem_whole_data();
    void stereo_dialog_shows_its_problem_whole();
    void piece_dialog_shows_every_problem_whole();
};

namespace {

const TakeLength minute{60 * 22050, 22050};

// Types `text` over what a field holds, as a user does.
void retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The dialog as the user sees it, saved where QUORVANE_SCREENSHOT_DIR says (for a look under a
// real X server).
void save_screenshot(QDialog& dialog, const QString& name) {
    const QByteArray dir = qgetenv("QUORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(200);
    QString file = name;
    file.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char(','), QString());
    dialog.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + file + QStringLiteral(".png"));
}

// What keeps `dialog` from showing its texts whole, at the size it has now, at its narrowest and
// in a font half as large again; the size it had is put back.
QString cut_at_each_size(QDialog& dialog) {
    const auto settled = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return cut_text_in(dialog);
    };
    if (const QString cut = settled(); !cut.isEmpty()) return QStringLiteral("as opened: ") + cut;
    const QSize opened = dialog.size();
    dialog.resize(dialog.minimumWidth(), dialog.height());
    if (const QString cut = settled(); !cut.isEmpty()) return QStringLiteral("narrowest: ") + cut;
    dialog.resize(opened);
    QFont larger = dialog.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    dialog.setFont(larger);
    if (const QString cut = settled(); !cut.isEmpty()) return QStringLiteral("larger font: ") + cut;
    return {};
}

}  // namespace

void TypedDialogsTest::ends_dialog_says_every_problem_at_once_data() {
    // Typed into fade-in, fade-out and loop; what is said beside each (empty: nothing) for a take
    // of 60 s.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("a negative fade-in")
        << QStringList{"-3", "0", "0"}
        << QStringList{"the fade-in needs a time in seconds, 0 or more, not '-3'", "", ""};
    QTest::newRow("fades and loop together")
        << QStringList{"30", "30", "10"}
        << QStringList{"", "",
                       "the fade-in, fade-out and loop together (70 s) are longer than the take "
                       "(60 s)"};
    QTest::newRow("two that are no times")
        << QStringList{"-3", "soon", "0"}
        << QStringList{"the fade-in needs a time in seconds, 0 or more, not '-3'",
                       "the fade-out needs a time in seconds, 0 or more, not 'soon'", ""};
    QTest::newRow("each wrong its own way")
        << QStringList{"abc", "61", "90.5"}
        << QStringList{"the fade-in needs a time in seconds, 0 or more, not 'abc'",
                       "the fade-out (61 s) is longer than the take (60 s)",
                       "the loop (90.5 s) is longer than the take (60 s)"};
    // The others are too long together whatever the bad one becomes: said too, naming them.
    QTest::newRow("no time, and the others together too long")
        << QStringList{"-3", "40", "30"}
        << QStringList{"the fade-in needs a time in seconds, 0 or more, not '-3'", "",
                       "the fade-out and loop together (70 s) are longer than the take (60 s)"};
    QTest::newRow("one too long, the others together too")
        << QStringList{"40", "61", "30"}
        << QStringList{"", "the fade-out (61 s) is longer than the take (60 s)",
                       "the fade-in and loop together (70 s) are longer than the take (60 s)"};
    QTest::newRow("one too long, the others fit")
        << QStringList{"30", "61", "30"}
        << QStringList{"", "the fade-out (61 s) is longer than the take (60 s)", ""};
}

// OK (Return) with bad values says every problem at once beside its field, puts the focus in the
// first of those fields, and shows every text whole; a correction of each clears what was said
// of it, and the corrected ends are taken.
void TypedDialogsTest::ends_dialog_says_every_problem_at_once() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, says);
    EndsDialog dialog({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")},
                      [](const EndsTexts& t) { return read_typed_ends(t, minute); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const std::array<EndsField, 3> fields = {EndsField::fade_in, EndsField::fade_out,
                                             EndsField::loop};
    for (std::size_t i = 0; i < 3; ++i) retype(dialog.field(fields[i]), typed[qsizetype(i)]);
    const QSize before = dialog.size();
    QTest::keyClick(dialog.field(EndsField::loop), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.ends());
    std::optional<EndsField> first;
    for (std::size_t i = 0; i < 3; ++i) {
        const QString said = says[qsizetype(i)];
        QCOMPARE(dialog.problem(fields[i]), said);
        QCOMPARE(dialog.problem_label(fields[i])->isVisible(), !said.isEmpty());
        if (!said.isEmpty() && !first) first = fields[i];
    }
    QVERIFY(first);
    QTRY_VERIFY(dialog.field(*first)->hasFocus());
    QCOMPARE(dialog.field(*first)->selectedText(), typed[qsizetype(*first)]);
    QVERIFY(dialog.height() >= before.height());  // grown, never shrunk to cut a text
    save_screenshot(dialog, QStringLiteral("ends-") + QString::fromUtf8(QTest::currentDataTag()));
    const QString cut = cut_at_each_size(dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));

    // Corrected one by one: each correction clears only what was said of its own field.
    const QStringList good = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    for (std::size_t i = 0; i < 3; ++i) {
        if (says[qsizetype(i)].isEmpty()) continue;
        retype(dialog.field(fields[i]), good[qsizetype(i)]);
        QVERIFY(dialog.problem(fields[i]).isEmpty());
        QVERIFY(!dialog.problem_label(fields[i])->isVisible());
        for (std::size_t j = i + 1; j < 3; ++j)
            QCOMPARE(dialog.problem(fields[j]), says[qsizetype(j)]);
    }
    QTest::keyClick(dialog.field(EndsField::loop), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.ends());
    for (std::size_t i = 0; i < 3; ++i) {
        const double kept = typed[qsizetype(i)].toDouble();
        const double want = says[qsizetype(i)].isEmpty() ? kept : good[qsizetype(i)].toDouble();
        const TakeEnds& e = *dialog.ends();
        const double got = i == 0 ? e.fade_in_seconds : i == 1 ? e.fade_out_seconds : e.loop_seconds;
        QCOMPARE(got, want);
    }
}

void TypedDialogsTest::stereo_dialog_shows_its_problem_whole_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("too wide") << QStringLiteral("150");
    QTest::newRow("negative") << QStringLiteral("-1");
    QTest::newRow("words") << QStringLiteral("as wide as the room allows, please");
}

// The width's problem and the note under it are shown whole, the dialog grown to hold them.
void TypedDialogsTest::stereo_dialog_shows_its_problem_whole() {
    QFETCH(QString, typed);
    StereoDialog dialog(QStringLiteral("100"), read_typed_stereo_width);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    retype(dialog.field(), typed);
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.problem().isEmpty());
    QVERIFY(dialog.problem_label()->isVisible());
    save_screenshot(dialog, QStringLiteral("stereo-") + QString::fromUtf8(QTest::currentDataTag()));
    const QString cut = cut_at_each_size(dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.width());
}

// Every count and the join wrong at once, of a piece whose parts have long names: each problem
// shown whole beside its field, the focus in the first, every text whole at each size, and each
// part's name whole in its tooltip where it is shortened.
void TypedDialogsTest::piece_dialog_shows_every_problem_whole() {
    const QString long_name = QStringLiteral("a-card-whose-name-is-longer-than-any-row.patchcard.json");
    PieceTexts typed{QStringLiteral("0"), {}, QStringLiteral("in a while")};
    typed.then.push_back({QStringLiteral("Deep and still"), ParamSet(), QStringLiteral("10001")});
    typed.then.push_back({long_name, ParamSet(), QStringLiteral("two and a half")});
    PieceDialog dialog(typed, read_typed_piece, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize before = dialog.size();
    QTest::keyClick(dialog.join_field(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.piece());
    for (std::size_t part = 0; part < dialog.parts(); ++part) {
        QVERIFY(dialog.problem_label(part)->isVisible());
        QVERIFY2(dialog.problem(part).startsWith(QStringLiteral("the count needs a whole number")),
                 qPrintable(dialog.problem(part)));
    }
    QCOMPARE(dialog.join_problem(),
             QStringLiteral("the join needs a time in seconds above 0, not 'in a while'"));
    QTRY_VERIFY(dialog.count_field(0)->hasFocus());
    QVERIFY(dialog.height() >= before.height());
    bool named = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->toolTip() == long_name) named = label->text().contains(QChar(0x2026));
    QVERIFY(named);
    save_screenshot(dialog, QStringLiteral("piece-every-problem"));
    const QString cut = cut_at_each_size(dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
}

int run_typed_dialogs_tests(int argc, char** argv) {
    TypedDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace quorvane::panel::testing

#include "typed_dialogs_test.moc"
