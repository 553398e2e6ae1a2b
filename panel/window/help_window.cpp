#include "help_window.h"

#include "panel_help_text.h"

#include <QTextBrowser>
#include <QVBoxLayout>

namespace quorvane::panel {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("help_window"));
    setWindowTitle(QStringLiteral("The Quorvane: Help"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(this);
    browser_->setOpenLinks(false);  // the program's own text: nothing to follow
    browser_->setMarkdown(source_text());
    column->addWidget(browser_);
    // About 90 characters a line, and a good part of the text at once.
    const QFontMetrics metrics = browser_->fontMetrics();
    resize(metrics.averageCharWidth() * 100, metrics.lineSpacing() * 34);
}

QString HelpWindow::source_text() {
    return QString::fromUtf8(panel_help_markdown.data(),
                             static_cast<qsizetype>(panel_help_markdown.size()));
}

}  // namespace quorvane::panel
