#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace quorvane::panel {

// The window's heading: the text drawn twice in one font, first in the shadow colour 2 pixels
// lower, then in the heading colour. Only the letters are painted; whatever is behind the widget
// shows between them. The widget reserves `top_margin` pixels above the heading.
class ShadowHeading : public QWidget {
    Q_OBJECT
public:
    ShadowHeading(const QString& text, const QColor& letters, const QColor& shadow, int top_margin,
                  QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int shadow_drop = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor letters_;
    QColor shadow_;
    int top_margin_;
};

}  // namespace quorvane::panel
