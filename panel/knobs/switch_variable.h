#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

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
    void set_text(const QString& text) { set(text, 0); }
    // As set_text, for a key step of the switch's key burst `burst` (controls::KeyBurst): the
    // changes of one burst make one undo step.
    void step_to(const QString& text, std::uint64_t burst) { set(text, burst); }
    // The key burst the latest change came from; 0 when it came from anything else.
    std::uint64_t burst() const { return burst_; }

signals:
    // Once for every change of the text; not when the same text is set again.
    void valueChanged(const QString& text);

private:
    void set(const QString& text, std::uint64_t burst) {
        if (text == text_) return;
        text_ = text;
        burst_ = burst;
        emit valueChanged(text_);
    }

    QString text_;
    std::uint64_t burst_ = 0;
};

}  // namespace quorvane::panel
