#pragma once

#include <QPushButton>

namespace quorvane::panel {

// A push button whose face is its palette's button colour exactly, edged as a raised panel (sunken
// while pressed), where the toolkit's style would paint a lighter gradient over it. Size, text,
// menu arrow and behaviour stay the style's own. The focus is marked by the style's frame, or,
// on a switch's button (outlined), by a line in the text's colour just inside the edges, which
// shows on the small face from across the panel.
class PanelButton : public QPushButton {
    Q_OBJECT
public:
    enum class Focus { framed, outlined };

    explicit PanelButton(const QString& text, QWidget* parent = nullptr,
                         Focus focus = Focus::framed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Focus focus_;
};

// Button role colours for a push button or an option menu's button and list.
void paint_button(QWidget& widget, const QColor& background, const QColor& text);

}  // namespace quorvane::panel
