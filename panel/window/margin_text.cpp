#include "margin_text.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QStringList>

namespace quorvane::panel {
namespace {

constexpr QChar no_break_space(0x00A0);
constexpr QChar no_break_hyphen(0x2011);

// The fact on one line when it fits, else as it is, free to wrap at its spaces.
QString whole_where_it_fits(const QString& fact, const QFontMetrics& metrics, int width) {
    QString whole = fact;
    whole.replace(QLatin1Char(' '), no_break_space).replace(QLatin1Char('-'), no_break_hyphen);
    return metrics.horizontalAdvance(whole) <= width ? whole : fact;
}

QString facts_kept_whole(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList facts = text.split(QStringLiteral(", "));
    for (QString& fact : facts) {
        // The colon's space stays a place to wrap: "take.wav:" above its facts.
        const qsizetype colon = fact.indexOf(QStringLiteral(": "));
        if (colon < 0) {
            fact = whole_where_it_fits(fact, metrics, width);
        } else {
            fact = whole_where_it_fits(fact.left(colon + 1), metrics, width) + QLatin1Char(' ') +
                   whole_where_it_fits(fact.mid(colon + 2), metrics, width);
        }
    }
    return facts.join(QStringLiteral(", "));
}

// The space between a number and the unit after it, non-breaking.
QString units_kept_with_numbers(const QString& text) {
    static const QRegularExpression number_and_unit(QStringLiteral(
        "(\\d) (s|ms|%|Hz|kHz|dB|dBFS|LUFS|LU|bits?|minutes?)(?=$|[\\s,.;:)])"));
    QString kept = text;
    return kept.replace(number_and_unit,
                        QStringLiteral("\\1") + no_break_space + QStringLiteral("\\2"));
}

}  // namespace

MarginText fit_margin_text(const QString& text, const QFontMetrics& metrics, int width,
                           bool keep_facts_whole) {
    MarginText fitted;
    const QString kept = units_kept_with_numbers(text);
    const QString laid = keep_facts_whole ? facts_kept_whole(kept, metrics, width) : kept;
    // Rebuilt word by word, each followed by the space or line break that ended it.
    qsizetype start = 0;
    while (start <= laid.size()) {
        qsizetype end = start;
        while (end < laid.size() && laid[end] != QLatin1Char(' ') && laid[end] != QLatin1Char('\n'))
            ++end;
        const QString word = laid.mid(start, end - start);
        if (metrics.horizontalAdvance(word) > width) {
            fitted.text += metrics.elidedText(word, Qt::ElideMiddle, width);
            fitted.shortened = true;
        } else {
            fitted.text += word;
        }
        if (end < laid.size()) fitted.text += laid[end];
        start = end + 1;
    }
    return fitted;
}

}  // namespace quorvane::panel
