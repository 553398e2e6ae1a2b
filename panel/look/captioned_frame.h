#pragma once

#include <QString>
#include <QWidget>

namespace quorvane::panel {

// A group frame: a grooved border with its caption centred on the top edge, the groove broken
// where the caption stands. The groove's two shades are derived from the background colour.
class CaptionedFrame : public QWidget {
    Q_OBJECT
public:
    explicit CaptionedFrame(const QString& caption, QWidget* parent = nullptr);

    const QString& caption() const { return caption_; }

    static constexpr int border = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void update_margins();

    QString caption_;
};

}  // namespace quorvane::panel
