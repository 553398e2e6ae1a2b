#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace quorvane::panel {

// Help > Quorvane Help (F1): a window of its own with the panel's gestures and menus, in the words
// of the README's section "The panel" (the build copies it in, so the two never differ), shown as
// the formatted text it is written as. Closing it only hides it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // The text shown, as written: Markdown.
    static QString source_text();
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_ = nullptr;
};

}  // namespace quorvane::panel
