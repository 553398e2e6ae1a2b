#pragma once

#include <QObject>
#include <QString>

namespace quorvane::panel {

// The observable text behind one switch. It holds any text, also one that is no option of the
// switch bound to it, and exists whether or not a switch is bound.
class SwitchVariable : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString value READ text WRITE set_text NOTIFY valueChanged)
public:
    explicit SwitchVariable(QString text, QObject* parent = nullptr)
        : QObject(parent), text_(std::move(text)) {}

    const QString& text() const { return text_; }
    void set_text(const QString& text) {
        if (text == text_) return;
        text_ = text;
        emit valueChanged(text_);
    }

signals:
    // Once for every change of the text; not when the same text is set again.
    void valueChanged(const QString& text);

private:
    QString text_;
};

}  // namespace quorvane::panel
