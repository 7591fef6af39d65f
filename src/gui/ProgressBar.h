#pragma once

#include <QProgressBar>
#include <QString>

namespace padwright {

// A progress bar that shows its text exactly as set, and can take a new value without drawing it
// at once.
class ProgressBar final : public QProgressBar
{
public:
    explicit ProgressBar(QWidget* parent = nullptr)
        : QProgressBar(parent)
    {
    }

    // Sets the value, which is drawn when the window next processes its events. A conversion moves
    // the value many thousand times a second, and QProgressBar::setValue() draws every change
    // before it returns, which would take far longer than the conversion itself.
    void setValueLater(int value)
    {
        if (value == this->value())
            return;
        setUpdatesEnabled(false);
        setValue(value);
        setUpdatesEnabled(true); // asks for the drawing, to be done with the next events
    }

    // QProgressBar reads its text as a format in which "%p", "%v" and "%m" stand for numbers, and
    // has no escape for a literal "%": a file name such as "50%p.csv" would show as "5050.csv".
    void setText(const QString& text)
    {
        m_text = text;
        update();
    }
    QString text() const override { return m_text; }

private:
    QString m_text;
};

} // namespace padwright
