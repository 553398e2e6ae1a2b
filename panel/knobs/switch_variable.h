#pragma once

#include <QObject>
#include <QString>

namespace quorvane::panel {

// The observable text behind one switch. It holds any text, also one that is no option of the
// switch bound to it, and exists whether or not a switch is bound.
class SwitchVariable : public QObject {
    Q_OBJECT
public:
    explicit SwitchVariable(QString text, QObject* parent = nullptr)
        : QObject(parent), text_(std::move(text)) {}

    const QString& text() const { return text_; }
    void set_text(const QString& text) {
        if (text == text_) return;
        text_ = text;
        emit changed(text_);
    }

signals:
    void changed(const QString& text);

private:
    QString text_;
};

}  // namespace quorvane::panel
